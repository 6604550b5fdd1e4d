/*
 * Builds the transformation chain. Each item holds its numbers, writes and parses them as text,
 * and reports every edit to the chain that owns it. The chain owns its items and counts update
 * brackets. It fires FOnChange on an unbracketed change, or when the outermost bracket closes
 * after a change. Loading reads the "<"…">" text item by item through NewItem and ReadUpTo, all
 * inside one bracket, and saving writes each item's letter and parameters. Numbers go through
 * std::to_chars, so the text never depends on the locale.
 */
#include "TmLib/Transformer.h"

#include "Platform/Exceptions.h"
#include "TmLib/AngleText.h"
#include "TmLib/Parsers.h"

#include <charconv>
#include <sstream>

namespace {

// Parameters longer than this are not a chain we wrote; the bound keeps a
// damaged settings text from being swallowed whole.
constexpr size_t kMaxParamsLength = 256;

// "%f": six decimals, a point whatever the locale.
std::string FormatFixed(double value) {
    char text[400];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    // If the conversion fails, the general 15-digit form is written instead.
    return ec == std::errc() ? std::string(text, end) : FormatGeneral(value);
}

[[noreturn]] void ConversionError() {
    throw EConvertError("Ошибка конвертации");
}

// Each letter yields an item with neutral values: no shift, unit scale or zero angle. SetParams
// then overwrites them.
std::unique_ptr<TTransformItem> NewItem(std::string_view letter) {
    if (letter == "T") return std::make_unique<TTransformTranslationItem>();
    if (letter == "S") return std::make_unique<TTransformScalingItem>();
    if (letter == "R") return std::make_unique<TTransformRotationItem>();
    ConversionError();
}

// The bytes up to `stop`, which is consumed; the end of the stream first is
// an error, as is a text longer than any we write.
std::string ReadUpTo(std::istream& stream, char stop) {
    std::string text;
    for (;;) {
        const int ch = stream.get();
        if (ch == std::char_traits<char>::eof()) ConversionError();
        if (ch == stop) return text;
        // A text that reaches 256 characters without the stop byte is rejected on the next byte,
        // so a damaged stream is not read to its end.
        if (text.size() >= kMaxParamsLength) ConversionError();
        text += char(ch);
    }
}

} // namespace

std::string FormatGeneral(double value) {
    char text[64];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    // If the conversion fails, the result is an empty text.
    return std::string(text, ec == std::errc() ? end : text);
}

// ------------------------------------------------------------------ items

void TTransformItem::Changed() {
    // An item outside any chain changes without any notification.
    if (FOwner) FOwner->Changed();
}

void TTransformPairItem::SetX(double value) {
    FX = value;
    Changed();
}

void TTransformPairItem::SetY(double value) {
    FY = value;
    Changed();
}

std::string TTransformPairItem::GetParams() const {
    return FormatGeneral(FX) + " " + FormatGeneral(FY);
}

void TTransformPairItem::SetParams(std::string_view text) {
    std::string x, y;
    SplitFirst(text, " ", x, y);
    // Both numbers are parsed before either field is assigned, so a parse that throws leaves X and
    // Y as they were and announces nothing.
    const double newX = StrToRealAnySep(x), newY = StrToRealAnySep(y);
    FX = newX;
    FY = newY;
    Changed();
}

std::string TTransformPairItem::PairCaption(const char* format) const {
    // The format holds two "%f"; the numbers are formatted without the locale.
    std::string caption(format);
    // Each find locates the first "%f" still left, so X fills the first one and Y the second.
    for (const double value : {FX, FY})
        caption.replace(caption.find("%f"), 2, FormatFixed(value));
    return caption;
}

std::unique_ptr<TTransformItem> TTransformTranslationItem::Clone() const {
    return std::make_unique<TTransformTranslationItem>(FX, FY);
}

std::string TTransformTranslationItem::GetCaption() const {
    return PairCaption("Смещение: по X = %f; по Y = %f");
}

std::unique_ptr<TTransformItem> TTransformScalingItem::Clone() const {
    return std::make_unique<TTransformScalingItem>(FX, FY);
}

std::string TTransformScalingItem::GetCaption() const {
    return PairCaption("Увел./Сжатие: по X = %f; по Y = %f");
}

void TTransformRotationItem::SetAngle(double value) {
    FAngle = value;
    Changed();
}

std::unique_ptr<TTransformItem> TTransformRotationItem::Clone() const {
    return std::make_unique<TTransformRotationItem>(FAngle);
}

std::string TTransformRotationItem::GetCaption() const {
    return "Поворот: Угол = " + AngleToStr(FAngle);
}

std::string TTransformRotationItem::GetParams() const {
    return FormatGeneral(FAngle);
}

void TTransformRotationItem::SetParams(std::string_view text) {
    // FAngle is assigned only after the parse returns, so a throwing parse leaves it unchanged.
    FAngle = StrToRealAnySep(text);
    Changed();
}

// ------------------------------------------------------------------ chain

TTransformData::~TTransformData() {
    for (const auto& item : FItems)
        item->FOwner = nullptr;
}

void TTransformData::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw Exception("Индекс элемента трансформации вне списка: " + std::to_string(index));
}

TTransformItem& TTransformData::Items(int index) const {
    CheckIndex(index);
    return *FItems[size_t(index)];
}

int TTransformData::Add(std::unique_ptr<TTransformItem> item) {
    // The owner is set first, so that later edits of the item through SetX, SetAngle or SetParams
    // reach this chain's Changed.
    item->FOwner = this;
    FItems.push_back(std::move(item));
    Changed();
    return Count() - 1;
}

std::unique_ptr<TTransformItem> TTransformData::Extract(int index) {
    CheckIndex(index);
    std::unique_ptr<TTransformItem> item = std::move(FItems[size_t(index)]);
    FItems.erase(FItems.begin() + index);
    // The owner is cleared so that edits of the returned item no longer notify this chain.
    item->FOwner = nullptr;
    Changed();
    return item;
}

void TTransformData::Exchange(int i, int j) {
    // An equal pair returns before the index checks and announces nothing.
    if (i == j) return;
    CheckIndex(i);
    CheckIndex(j);
    std::swap(FItems[size_t(i)], FItems[size_t(j)]);
    Changed();
}

void TTransformData::Clear() {
    // The bracket turns the deletion of many items into one change event, which EndUpdate fires
    // only if at least one item was deleted.
    BeginUpdate();
    while (Count() > 0)
        Delete(Count() - 1);
    EndUpdate();
}

void TTransformData::BeginUpdate() {
    // Only the outermost bracket starts afresh: a nested one must not forget a
    // change made before it.
    if (FUpdateCount++ == 0) FChangePending = false;
}

void TTransformData::EndUpdate() {
    if (FUpdateCount <= 0) throw Exception("TTransformData::EndUpdate без BeginUpdate");
    // OnChange fires only if a change was recorded since the outermost BeginUpdate.
    if (--FUpdateCount == 0 && FChangePending && FOnChange) FOnChange();
}

void TTransformData::Changed() {
    // The change is recorded even while notification is suppressed, so that the closing EndUpdate
    // knows to fire.
    FChangePending = true;
    if (FUpdateCount == 0 && FOnChange) FOnChange();
}

void TTransformData::BuildMatrix(TAffineMatrix& matrix) const {
    matrix.Identity();
    for (const auto& item : FItems)
        item->ApplyTo(matrix);
}

void TTransformData::LoadFromStream(std::istream& stream) {
    // Clear and every Add fall inside this bracket, so a load fires one change. The catch closes
    // the bracket before rethrowing, so a failed load also fires once if anything was cleared or
    // added.
    BeginUpdate();
    try {
        Clear();
        if (stream.get() != '<')
            throw EConvertError("Ошибка при считывании трансформации. Ожидается \"<\"");
        for (;;) {
            // Peeking lets ">" end the chain without being consumed as an item letter.
            const int ch = stream.peek();
            if (ch == std::char_traits<char>::eof()) ConversionError();
            if (ch == '>') {
                stream.get();
                break;
            }
            // For "<T(100 200)>", the text up to "(" is "T" once blanks are trimmed, and the text
            // up to ")" is "100 200".
            std::unique_ptr<TTransformItem> item = NewItem(TrimBlanks(ReadUpTo(stream, '(')));
            item->SetParams(ReadUpTo(stream, ')'));
            Add(std::move(item));
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TTransformData::SaveToStream(std::ostream& stream) const {
    stream << '<';
    for (const auto& item : FItems)
        stream << item->TypeLetter() << '(' << item->GetParams() << ')';
    stream << '>';
}

std::string TTransformData::SaveToString() const {
    std::ostringstream text;
    SaveToStream(text);
    return text.str();
}

void TTransformData::LoadFromString(std::string_view text) {
    // The text is copied into the stream's own string, so the view need not outlive the call.
    std::istringstream stream{std::string(text)};
    LoadFromStream(stream);
}
