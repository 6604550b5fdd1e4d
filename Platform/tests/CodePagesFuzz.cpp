// libFuzzer harness of the code pages. The first byte picks a code page, the
// second the size of a fixed string field (1..256 bytes); the rest is the text,
// taken both as single-byte text and as (possibly broken) UTF-8. The
// conversions throw nothing for these code pages, so every broken property
// aborts with its name: the fuzzer and the replay test report it alike, and
// AddressSanitizer reports a write or read past a field.

#include "Platform/CodePages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr TCodePage kSingleByte[] = {TCodePage::cp1250, TCodePage::cp1251, TCodePage::cp1252,
                                     TCodePage::cp866};

void Check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "CodePagesFuzz: broken: %s\n", property);
    std::abort();
}

bool IsValidUtf8(std::string_view text) {
    return ToUtf8(text, TCodePage::cpUtf8) == text;
}

// Every byte of every code page has a character (an undefined one is the C1
// control of its value), so any bytes come back unchanged.
void CheckBytesRoundTrip(std::string_view bytes) {
    for (TCodePage cp : kSingleByte) {
        const std::string utf8 = ToUtf8(bytes, cp);
        Check(IsValidUtf8(utf8), "bytes decode to valid UTF-8");
        Check(Utf8Length(utf8) == bytes.size(), "one character per byte");
        Check(FromUtf8(utf8, cp) == bytes, "bytes -> UTF-8 -> the same bytes");
    }
    Check(OemToAnsi(bytes) == Utf8ToAnsi(OemToUtf8(bytes)), "OEM -> ANSI as through UTF-8");
    Check(AnsiToOem(bytes) == Utf8ToOem(AnsiToUtf8(bytes)), "ANSI -> OEM as through UTF-8");
}

// Broken UTF-8 costs one "?" per broken byte, the same as its U+FFFD would.
void CheckEncode(std::string_view utf8, TCodePage cp) {
    const std::string valid = ToUtf8(utf8, TCodePage::cpUtf8);
    Check(IsValidUtf8(valid), "validation yields valid UTF-8");
    Check(Utf8Length(valid) == Utf8Length(utf8), "validation keeps the character count");
    const std::string bytes = FromUtf8(utf8, cp);
    Check(bytes.size() == Utf8Length(utf8), "one byte per character");
    Check(FromUtf8(valid, cp) == bytes, "broken bytes encode as their U+FFFD");
}

void CheckCase(std::string_view utf8) {
    const std::string upper = Utf8UpperCase(utf8), lower = Utf8LowerCase(utf8);
    Check(upper.size() == utf8.size() && lower.size() == utf8.size(), "case keeps the byte size");
    Check(Utf8Length(upper) == Utf8Length(utf8), "case keeps the character count");
    Check(SameText(utf8, upper) && SameText(utf8, lower), "text is the same text in any case");
    const std::string_view a = utf8.substr(0, utf8.size() / 2), b = utf8.substr(utf8.size() / 2);
    Check(AnsiCompareText(a, b) == -AnsiCompareText(b, a), "comparison is antisymmetric");
}

// The field is a heap block of exactly its size, so AddressSanitizer sees any
// byte written or read past it; it starts dirty to show the zero fill.
void CheckFixedField(std::string_view utf8, size_t fieldSize) {
    const auto field = std::make_unique<uint8_t[]>(fieldSize);
    std::fill_n(field.get(), fieldSize, uint8_t(0xA5));
    SetFixedString(field.get(), fieldSize, utf8);
    const size_t capacity = std::min<size_t>(fieldSize - 1, 255);
    const size_t length = std::min(Utf8Length(utf8), capacity);
    Check(field[0] == length, "the length byte counts the characters that fit");
    for (size_t i = 1 + length; i < fieldSize; ++i)
        Check(field[i] == 0, "the rest of the field is zero");
    const std::string stored = GetFixedString(field.get(), fieldSize);
    Check(stored == AnsiToUtf8(Utf8ToAnsi(Utf8Left(utf8, capacity))),
          "the field reads back its first characters");

    // A damaged record: whatever bytes, the read stays inside the field.
    std::copy_n(utf8.begin(), std::min(utf8.size(), fieldSize), field.get());
    Check(Utf8Length(GetFixedString(field.get(), fieldSize)) <= capacity,
          "a damaged field reads no more than it holds");
}

template <size_t N>
void CheckTypedField(std::string_view utf8) {
    const auto field = std::make_unique<TFixedString<N>>();
    field->Set(utf8);
    Check(field->Length() == std::min(Utf8Length(utf8), N - 1), "typed field length");
    Check(Utf8Length(field->Get()) == field->Length(), "typed field reads its length");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const TCodePage cp = kSingleByte[data[0] % 4];
    const size_t fieldSize = size_t(data[1]) + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    CheckBytesRoundTrip(text);
    CheckEncode(text, cp);
    CheckCase(text);
    CheckFixedField(text, fieldSize);
    CheckTypedField<1>(text);
    CheckTypedField<2>(text);
    CheckTypedField<32>(text);
    CheckTypedField<256>(text);
    return 0;
}
