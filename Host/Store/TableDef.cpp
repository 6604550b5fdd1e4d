/*
 * Parses the CREATE TABLE texts that add-ons hand over into a table definition, and maps a type
 * text to a host data type with its size and precision. A small scanner walks the text from left
 * to right and skips blanks before each token. ParseTableDef drives it through the keywords, the
 * table name and the field list, and ReadField reads each field's name and type. FieldFromType
 * then scans the rebuilt type text again with a fresh scanner. Scanner errors carry the 1-based
 * character position; name clashes and key-name fields are raised without one.
 */
#include "Host/Store/TableDef.h"

#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace {

// One spelling of a type and the code it stands for; several spellings may share a code.
struct TTypeName {
    std::string_view Text;
    THostDataType DataType;
};

// KnownType compares whole words returned by Word and ignores case, so "INT" never matches the
// start of "INTEGER" and "varchar" finds VARCHAR.
constexpr TTypeName kTypes[] = {
    {"CHAR", kdtString},       {"VARCHAR", kdtString},    {"MEMO", kdtMemo},
    {"SMALLINT", kdtSmallInt}, {"INTEGER", kdtInteger},   {"INT", kdtInteger},
    {"FLOAT", kdtFloat},       {"DOUBLE", kdtFloat},      {"REAL", kdtFloat},
    {"DECIMAL", kdtBcd},       {"NUMERIC", kdtBcd},       {"BCD", kdtBcd},
    {"CURRENCY", kdtCurrency}, {"MONEY", kdtCurrency},    {"DATE", kdtDate},
    {"TIME", kdtTime},         {"DATETIME", kdtDateTime}, {"TIMESTAMP", kdtDateTime},
    {"BOOLEAN", kdtBoolean},   {"LOGICAL", kdtBoolean},   {"BYTES", kdtBytes},
    {"VARBYTES", kdtVarBytes}, {"BLOB", kdtBlob},         {"GRAPHIC", kdtGraphic},
};

// A character string field without a size holds one character, as in SQL.
constexpr int kDefaultCharSize = 1;

// FPos only moves forward. Every token reader skips blanks first, so callers never handle
// whitespace themselves.
class TScanner {
public:
    explicit TScanner(std::string_view text) : FText(text) {}

    void SkipBlanks() {
        // The cast to unsigned char keeps bytes of 0x80 and above, such as UTF-8 letters, from
        // reaching isspace as negative values, which the C library does not accept.
        while (FPos < FText.size() && std::isspace(static_cast<unsigned char>(FText[FPos])))
            ++FPos;
    }
    // Consumes trailing blanks, so "(...)   " still counts as the end.
    bool AtEnd() {
        SkipBlanks();
        return FPos >= FText.size();
    }
    // The position moves only on a match, so a failed Accept can be followed by another attempt.
    bool Accept(char c) {
        SkipBlanks();
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }
    void Expect(char c, const char* what) {
        if (!Accept(c)) Fail(std::string("ожидается ") + what);
    }
    // Word characters are letters, digits, '_', '$' and any byte of 0x80 or above, so UTF-8
    // Cyrillic names read as one word. With no word character ahead it returns "" and leaves the
    // position where it was.
    std::string Word() {
        SkipBlanks();
        const std::size_t start = FPos;
        while (FPos < FText.size() &&
               (std::isalnum(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '_' ||
                FText[FPos] == '$' || static_cast<unsigned char>(FText[FPos]) >= 0x80))
            ++FPos;
        return std::string(FText.substr(start, FPos - start));
    }
    // A quoted name ends at a single quote, and a doubled quote inside it stands for one: "a""b"
    // reads as a"b. A quoted "" yields an empty name, which ParseTableDef and CheckFieldName
    // reject themselves.
    std::string Identifier(const char* what) {
        SkipBlanks();
        if (!Accept('"')) {
            std::string word = Word();
            if (word.empty()) Fail(std::string("ожидается ") + what);
            return word;
        }
        std::string name;
        for (;;) {
            if (FPos >= FText.size()) Fail("не закрыта кавычка имени");
            const char c = FText[FPos++];
            if (c != '"') {
                name += c;
            } else if (FPos < FText.size() && FText[FPos] == '"') {
                name += '"';
                ++FPos;
            } else {
                return name;
            }
        }
    }
    // from_chars accepts an optional '-' but no '+'. Missing digits, overflow of int or a negative
    // value all fail, so a size is never below 0.
    int Number() {
        SkipBlanks();
        int value = 0;
        const auto [end, error] =
            std::from_chars(FText.data() + FPos, FText.data() + FText.size(), value);
        if (error != std::errc() || value < 0) Fail("ожидается размер");
        // Moves past exactly the digits parsed.
        FPos = static_cast<std::size_t>(end - FText.data());
        return value;
    }
    // The text itself is not shown: the user sees this message, and the text
    // is SQL an add-on made.
    [[noreturn]] void Fail(const std::string& what) const {
        // The position is 1-based and points where scanning stopped, for example the character
        // after a bad type.
        throw Exception("описание таблицы, знак " + std::to_string(FPos + 1) + ": " + what);
    }

private:
    std::string_view FText;
    std::size_t FPos = 0;
};

// A linear scan of kTypes that returns nothing for a word it does not know.
std::optional<THostDataType> KnownType(std::string_view word) {
    for (const TTypeName& type : kTypes)
        if (SameText(type.Text, word)) return type.DataType;
    return std::nullopt;
}

// Rebuilds the type text from its parsed parts, so blanks go and numbers are re-rendered: "CHAR (
// 020 )" becomes "CHAR(20)". The word keeps the case the text gave it. FieldFromType then
// validates the rebuilt text, and its message is raised again through Fail so that it carries this
// scanner's position.
TFieldDef ReadField(TScanner& in) {
    std::string name = in.Identifier("имя поля");
    const std::string type = in.Word();
    if (type.empty()) in.Fail("ожидается тип поля " + name);
    std::string typeText = type;
    if (in.Accept('(')) {
        typeText += "(" + std::to_string(in.Number());
        if (in.Accept(',')) typeText += "," + std::to_string(in.Number());
        in.Expect(')', "\")\" после размера");
        typeText += ")";
    }
    try {
        return FieldFromType(std::move(name), typeText);
    } catch (const Exception& e) {
        in.Fail(e.what());
    }
}

// Names compare without case, so "Len" after "LEN" is a repeat. Only fields accepted so far are
// checked, so the second of two equal names is the one refused.
void CheckFieldName(const TTableDef& table, const std::string& name, TScanner& in) {
    if (name.empty()) in.Fail("пустое имя поля");
    const std::string named = "поле \"" + name + "\" таблицы \"" + table.TableName + "\" ";
    if (IsKeyFieldName(name)) throw Exception(named + "носит имя ключевого поля");
    for (const TFieldDef& field : table.Fields)
        if (SameText(field.Name, name)) throw Exception(named + "описано дважды");
}

} // namespace

// Case is ignored, so "id" and "SimId" are key names too.
bool IsKeyFieldName(std::string_view name) {
    return SameText(name, "ID") || SameText(name, "SIMID");
}

// TypeText keeps the text exactly as passed. "DECIMAL(10,2)" gives Size 10 and Precision 2,
// "CHAR(12)" gives Size 12, a bare "VARCHAR" gives Size kDefaultCharSize, and non-string types
// without parentheses keep 0.
TFieldDef FieldFromType(std::string name, std::string_view typeText) {
    TScanner in(typeText);
    const std::string word = in.Word();
    const std::optional<THostDataType> type = KnownType(word);
    if (!type) throw Exception("неизвестный тип поля " + std::string(typeText));
    TFieldDef field{std::move(name), std::string(typeText), *type, 0, 0};
    if (in.Accept('(')) {
        field.Size = in.Number();
        if (in.Accept(',')) field.Precision = in.Number();
        in.Expect(')', "\")\"");
    } else if (*type == kdtString && !SameText(word, "TEXT")) {
        field.Size = kDefaultCharSize;
    }
    // Anything after the type, as in "INTEGER X", is an unknown type as well.
    if (!in.AtEnd()) throw Exception("неизвестный тип поля " + std::string(typeText));
    return field;
}

// The || short-circuits, so a text that does not start with CREATE never has its second word read.
// The trailing ';' is optional.
TTableDef ParseTableDef(std::string_view text) {
    TScanner in(text);
    if (!SameText(in.Word(), "CREATE") || !SameText(in.Word(), "TABLE"))
        in.Fail("ожидается CREATE TABLE");
    TTableDef table;
    table.TableName = in.Identifier("имя таблицы");
    if (table.TableName.empty()) in.Fail("пустое имя таблицы");
    in.Expect('(', "\"(\" перед полями");
    // "()" is an empty field list and is accepted.
    if (!in.Accept(')')) {
        do {
            TFieldDef field = ReadField(in);
            CheckFieldName(table, field.Name, in);
            table.Fields.push_back(std::move(field));
        } while (in.Accept(','));
        in.Expect(')', "\",\" или \")\" после поля");
    }
    in.Accept(';');
    if (!in.AtEnd()) in.Fail("лишний текст после списка полей");
    return table;
}
