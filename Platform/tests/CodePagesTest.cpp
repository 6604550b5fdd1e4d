/*
 * Unit tests of the conversions between UTF-8 and the single-byte pages 1250, 1251, 1252 and 866.
 * They also cover character counting, case mapping, case-insensitive comparison, the
 * length-prefixed fixed string fields and code-page detection. The upper half of each table is
 * checked against glibc's iconv, and every byte value must survive a round trip. Broken UTF-8 is
 * expected to cost one replacement per broken byte.
 */
#include "Platform/CodePages.h"

#include "Platform/Exceptions.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each alphabet holds 33 letters of two UTF-8 bytes each, so letter i is substr(2 * i, 2);
// CutsToCapacityInCharacters relies on this.
const std::string kUpperAlphabet = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
const std::string kLowerAlphabet = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя";

// Pairs a code page with the name glibc's iconv knows it by, for the comparison against iconv.
struct TCodePageCase {
    TCodePage Cp;
    const char* IconvName;
};

const TCodePageCase kCodePages[] = {{TCodePage::cp1250, "CP1250"},
                                    {TCodePage::cp1251, "CP1251"},
                                    {TCodePage::cp1252, "CP1252"},
                                    {TCodePage::cp866, "CP866"}};

// Writes bytes as numbers, so values above 0x7F and zeros need no escapes in literals.
std::string Bytes(std::initializer_list<uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// glibc's own conversion of one byte, or nothing where it rejects the byte.
std::optional<std::string> IconvToUtf8(const char* codePage, uint8_t byte) {
    // Opens a fresh converter for each byte, so no state carries over from one byte to the next. A
    // page missing from the system's iconv throws, rather than letting the test pass having
    // compared nothing.
    iconv_t cd = iconv_open("UTF-8", codePage);
    if (cd == iconv_t(-1)) throw std::runtime_error(std::string("iconv lacks ") + codePage);
    char in[1] = {char(byte)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1, outLeft = sizeof out;
    // iconv returns size_t(-1) for a byte the page does not define; the output is the span from
    // out to outPtr.
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return std::string(out, outPtr);
}

TEST(CodePages, RussianAlphabetRoundTripsThroughAnsiAndOem) {
    const std::string text = kUpperAlphabet + kLowerAlphabet;
    for (TCodePage cp : {TCodePage::cp1251, TCodePage::cp866}) {
        const std::string bytes = FromUtf8(text, cp);
        // 66 bytes is 33 upper plus 33 lower letters at one byte each, and no '?' means none was
        // missing from the page.
        EXPECT_EQ(bytes.size(), 66u);
        EXPECT_EQ(bytes.find('?'), std::string::npos);
        EXPECT_EQ(ToUtf8(bytes, cp), text);
    }
}

TEST(CodePages, LettersTakeTheirWindowsBytes) {
    struct TCase {
        const char* Letter;
        uint8_t Ansi, Oem;
    };
    // The ANSI byte is the one for page 1251 and the OEM byte the one for 866; each pair is
    // checked in both directions.
    const TCase cases[] = {{"А", 0xC0, 0x80}, {"я", 0xFF, 0xEF}, {"Ё", 0xA8, 0xF0},
                           {"ё", 0xB8, 0xF1}, {"р", 0xF0, 0xE0}, {"№", 0xB9, 0xFC}};
    for (const TCase& c : cases) {
        EXPECT_EQ(Utf8ToAnsi(c.Letter), Bytes({c.Ansi})) << c.Letter;
        EXPECT_EQ(Utf8ToOem(c.Letter), Bytes({c.Oem})) << c.Letter;
        EXPECT_EQ(AnsiToUtf8(Bytes({c.Ansi})), c.Letter);
        EXPECT_EQ(OemToUtf8(Bytes({c.Oem})), c.Letter);
    }
}

// XML text keeps what the code page lacks as references, and nothing else.
TEST(CodePages, AnsiXmlKeepsMissingCharactersAsReferences) {
    // A character the page holds is stored as its byte, and one it lacks becomes a decimal
    // reference to its code point: ñ is U+00F1, so "&#241;". A literal '?' stays as it is, and a
    // broken byte becomes a plain '?'.
    const struct {
        const char* Utf8;
        std::string Xml;
    } cases[] = {
        {"<a n=\"Я\"/>", "<a n=\"" + Bytes({0xDF}) + "\"/>"},
        {"Peña", "Pe&#241;a"},
        {"a?b", "a?b"},
        {"x\xFFy", "x?y"}, // a broken byte is no character to keep
        {"\xF0\x9F\x97\xBA", "&#128506;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToAnsiXml(c.Utf8), c.Xml) << c.Utf8;
}

TEST(CodePages, UpperHalfAgreesWithIconv) {
    for (const TCodePageCase& page : kCodePages) {
        int compared = 0;
        // Only bytes iconv accepts are compared. Bytes it rejects are undefined in the page and
        // are covered by EveryByteRoundTrips.
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::optional<std::string> expected = IconvToUtf8(page.IconvName, uint8_t(b));
            if (!expected) continue;
            EXPECT_EQ(ToUtf8(Bytes({uint8_t(b)}), page.Cp), *expected)
                << page.IconvName << " byte " << b;
            ++compared;
        }
        // 123 of the 128 upper bytes must be compared, so iconv rejecting more than 5 in one page
        // fails instead of silently shrinking the check.
        EXPECT_GE(compared, 123) << page.IconvName;
    }
}

// Undefined bytes too (0x98 in 1251, 0x81 in 1252 and 1250) come back unchanged.
TEST(CodePages, EveryByteRoundTrips) {
    // All 256 values, zero included.
    std::string all;
    for (int b = 0; b <= 0xFF; ++b)
        all.push_back(char(b));
    for (const TCodePageCase& page : kCodePages)
        EXPECT_EQ(FromUtf8(ToUtf8(all, page.Cp), page.Cp), all) << page.IconvName;
    // An undefined byte decodes to the C1 control of its own value: 0x98 becomes U+0098, which is
    // C2 98 in UTF-8.
    EXPECT_EQ(AnsiToUtf8("\x98"), "\xC2\x98");
}

TEST(CodePages, WhatTheTargetCannotHoldBecomesQuestionMarks) {
    struct TCase {
        std::string_view Utf8;
        TCodePage Cp;
        std::string Expected;
    };
    // Broken input costs one '?' per byte, not per sequence: the overlong form and the surrogate
    // each give three, and the euro cut to two bytes gives two. The last case holds only
    // characters page 1250 has, so it has no '?'.
    const TCase cases[] = {
        {"a€b", TCodePage::cp866, "a?b"},
        {"Жук", TCodePage::cp1252, "???"},
        {"😀", TCodePage::cp1251, "?"},
        {"x\xFFy", TCodePage::cp1251, "x?y"},
        {"\xD0Z", TCodePage::cp1251, "?Z"},                             // sequence cut short
        {"\xE0\x81\x81", TCodePage::cp1251, "???"},                     // overlong "A"
        {"\xED\xA0\x80", TCodePage::cp1251, "???"},                     // surrogate
        {std::string_view("\xE2\x82\xAC", 2), TCodePage::cp1252, "??"}, // euro cut by the end
        {"Łódź €", TCodePage::cp1250, Bytes({0xA3, 0xF3, 'd', 0x9F, ' ', 0x80})},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FromUtf8(c.Utf8, c.Cp), c.Expected) << c.Utf8;
}

TEST(CodePages, OemAndAnsiRecodeDirectly) {
    const std::string text = "Ёлка, №5: Привет!";
    // Recoding directly between OEM and ANSI must give the same bytes as going through UTF-8.
    EXPECT_EQ(OemToAnsi(Utf8ToOem(text)), Utf8ToAnsi(text));
    EXPECT_EQ(AnsiToOem(Utf8ToAnsi(text)), Utf8ToOem(text));
    // Box drawing exists only in 866, the euro only in 1251.
    EXPECT_EQ(OemToAnsi("\xB3\xC4\x80"), "??\xC0");
    EXPECT_EQ(AnsiToOem("\x88\xC0"), "?\x80");
}

TEST(CodePages, UnknownCodePageIsRejected) {
    // A value outside the supported code pages throws EConvertError in both directions instead of
    // guessing a table.
    EXPECT_THROW(ToUtf8("a", TCodePage(437)), EConvertError);
    EXPECT_THROW(FromUtf8("a", TCodePage(437)), EConvertError);
}

TEST(CodePages, LengthAndLeftCountCharacters) {
    struct TCase {
        std::string Utf8;
        size_t Length;
        size_t Chars;
        std::string Left;
    };
    // The last one: a broken byte is a character of its own.
    const TCase cases[] = {{"", 0, 3, ""},
                           {"Жук", 3, 2, "Жу"},
                           {"a€😀b", 4, 3, "a€😀"},
                           {"abc", 3, 10, "abc"},
                           {"\xD0xy", 3, 1, "\xD0"}};
    for (const TCase& c : cases) {
        EXPECT_EQ(Utf8Length(c.Utf8), c.Length) << c.Utf8;
        EXPECT_EQ(Utf8Left(c.Utf8, c.Chars), c.Left) << c.Utf8;
    }
}

TEST(CodePages, CaseMapsCoverLatinAndCyrillic) {
    struct TCase {
        std::string Lower, Upper;
    };
    const TCase cases[] = {
        {kLowerAlphabet, kUpperAlphabet},
        {"software 1.0", "SOFTWARE 1.0"},
        {"àéñþ", "ÀÉÑÞ"},
        {"ђѓєѕіїјљњћќўџѐѝ", "ЂЃЄЅІЇЈЉЊЋЌЎЏЀЍ"},
    };
    // Each pair is checked in both directions, so a mapping that works one way only fails.
    for (const TCase& c : cases) {
        EXPECT_EQ(Utf8UpperCase(c.Lower), c.Upper);
        EXPECT_EQ(Utf8LowerCase(c.Upper), c.Lower);
    }
    // No single-letter partner, not a letter, outside the ranges, or broken.
    const std::string unchanged = "ßÿ×÷µ€ѢѣΩω\xFF";
    // The string must come back byte for byte in both directions, so none of its characters may be
    // mapped.
    EXPECT_EQ(Utf8UpperCase(unchanged), unchanged);
    EXPECT_EQ(Utf8LowerCase(unchanged), unchanged);
}

TEST(CodePages, SameTextIgnoresCase) {
    const std::pair<std::string, std::string> same[] = {{"Слой", "СЛОЙ"},
                                                        {"ёлка", "ЁЛКА"},
                                                        {"Software", "SOFTWARE"},
                                                        {"Дом 5a", "дОМ 5A"},
                                                        {"", ""}};
    for (const auto& [a, b] : same) {
        EXPECT_TRUE(SameText(a, b)) << a << " / " << b;
        // SameText and a zero AnsiCompareText must agree on every pair.
        EXPECT_EQ(AnsiCompareText(a, b), 0) << a << " / " << b;
    }
    // Ё and Е are distinct letters here. Two different broken bytes are not the same text either,
    // even though each would validate to U+FFFD.
    EXPECT_FALSE(SameText("ёлка", "елка"));
    EXPECT_FALSE(SameText("\xFF", "\xFE"));
}

TEST(CodePages, CompareTextOrdersByUpperCaseCodePoints) {
    struct TCase {
        std::string A, B;
    };
    // Each A sorts before its B, whatever the case.
    const TCase cases[] = {
        {"абв", "АБГ"}, {"Сло", "слой"}, {"ant", "ZEBRA"}, {"z", "а"}, {"Ёж", "еж"}, {"a", "_"},
    };
    for (const TCase& c : cases) {
        EXPECT_LT(AnsiCompareText(c.A, c.B), 0) << c.A << " < " << c.B;
        // Both argument orders are checked, so a comparison that returns the same sign both ways
        // fails.
        EXPECT_GT(AnsiCompareText(c.B, c.A), 0) << c.B << " > " << c.A;
    }
}

TEST(FixedString, CutsToCapacityInCharacters) {
    struct TCase {
        size_t FieldSize, Letters, Kept;
    };
    // Capacity is fieldSize - 1 characters after the length byte: 40 letters into 32 bytes keep
    // 31, 70 into 64 keep 63, and 40 into 64 keep all 40.
    const TCase cases[] = {{32, 40, 31}, {64, 70, 63}, {64, 40, 40}};
    for (const TCase& c : cases) {
        std::string text;
        for (size_t i = 0; i < c.Letters; ++i)
            text += kUpperAlphabet.substr(2 * (i % 33), 2); // every letter is two bytes
        std::vector<uint8_t> field(c.FieldSize, 0xAA);
        SetFixedString(field.data(), c.FieldSize, text);
        EXPECT_EQ(field[0], c.Kept);
        const std::string kept = GetFixedString(field.data(), c.FieldSize);
        // Each letter is stored as one byte but reads back as two UTF-8 bytes, hence twice the
        // kept count.
        EXPECT_EQ(kept.size(), 2 * c.Kept);
        EXPECT_EQ(kept, Utf8Left(text, c.Kept));
    }
}

TEST(FixedString, ShortTextIsZeroFilled) {
    TFixedString<8> field;
    // The 0xAA fill shows that Set clears every byte after the text rather than leaving the old
    // contents.
    std::fill(std::begin(field.Bytes), std::end(field.Bytes), 0xAA);
    field.Set("Дом");
    const std::vector<uint8_t> expected = {3, 0xC4, 0xEE, 0xEC, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(std::begin(field.Bytes), std::end(field.Bytes)), expected);
    EXPECT_EQ(field.Length(), 3);
    EXPECT_EQ(field.Get(), "Дом");
}

TEST(FixedString, DamagedLengthIsClamped) {
    TFixedString<6> field;
    field.Set("Слой!");
    // A length byte of 200 is clamped to the field's capacity, N - 1 = 5. Read through a 4-byte
    // size, the same bytes give only 3 characters.
    field.Bytes[0] = 200;
    EXPECT_EQ(field.Length(), 5);
    EXPECT_EQ(field.Get(), "Слой!");
    EXPECT_EQ(GetFixedString(field.Bytes, 4), "Сло");
}

} // namespace

namespace {

TEST(CodePagesUtf8, KeepsValidTextAndMarksEachBrokenByte) {
    const std::string text = "Жук ✓ €";
    // Valid text passes through the UTF-8 page unchanged, and each broken byte becomes U+FFFD (EF
    // BF BD).
    EXPECT_EQ(ToUtf8(text, TCodePage::cpUtf8), text);
    EXPECT_EQ(ToUtf8("a\xFF"
                     "b\xD0",
                     TCodePage::cpUtf8),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    // Neither byte of an overlong form is accepted, so it yields two replacements, not one.
    EXPECT_EQ(FromUtf8("\xC0\xAF", TCodePage::cpUtf8), "\xEF\xBF\xBD\xEF\xBF\xBD")
        << "an overlong form is two broken bytes";
}

TEST(CodePagesDetect, ValidUtf8BeyondAsciiIsUtf8AndAnythingElse1251) {
    const std::string ansi = FromUtf8("репер ЮГ", TCodePage::cp1251);
    struct TCase {
        std::string Bytes;
        std::optional<TCodePage> Told;
        std::string Read; // the text as read in what was told, 1251 when nothing
    };
    // Pure ASCII, including the empty text, gives no verdict. Valid UTF-8 with anything beyond
    // ASCII, a leading BOM included, is UTF-8. Any invalid sequence makes the whole text 1251, so
    // a mix reads its UTF-8 part as 1251 letters.
    const TCase cases[] = {
        {"", std::nullopt, ""},
        {"P1;10.5;20\r\n", std::nullopt, "P1;10.5;20\r\n"},
        {"репер ЮГ", TCodePage::cpUtf8, "репер ЮГ"},
        {ansi, TCodePage::cp1251, "репер ЮГ"},
        {"\xEF\xBB\xBFX;Y", TCodePage::cpUtf8, "\xEF\xBB\xBFX;Y"},
        {"Mont-Blanc 4808 м, ✓ 🏔", TCodePage::cpUtf8, "Mont-Blanc 4808 м, ✓ 🏔"},
        {"репер " + ansi, TCodePage::cp1251, "СЂРµРїРµСЂ репер ЮГ"},
        {"\xC0\xAF", TCodePage::cp1251, "АЇ"},           // overlong "/"
        {"\xED\xA0\x80", TCodePage::cp1251, "н\u00A0Ђ"}, // a surrogate
        {"ok \xD0", TCodePage::cp1251, "ok Р"},          // cut short at the end
        {"\xF4\x90\x80\x80", TCodePage::cp1251, "фђЂЂ"}, // beyond U+10FFFF
    };
    for (const TCase& c : cases) {
        const std::optional<TCodePage> told = DetectCodePage(c.Bytes);
        EXPECT_EQ(told, c.Told) << c.Bytes;
        EXPECT_EQ(ToUtf8(c.Bytes, told.value_or(kAnsiCodePage)), c.Read) << c.Bytes;
    }
}

TEST(CodePagesDetect, PiecesAddUpToTheVerdictOnTheWhole) {
    const std::string ansi = FromUtf8("репер", TCodePage::cp1251);
    const std::vector<std::vector<std::string>> texts = {
        {"a", "b"}, {"a", "репер", "b"}, {"репер", "a", ansi}, {ansi, "репер"}, {"a", ansi, "b"},
    };
    for (const std::vector<std::string>& pieces : texts) {
        std::optional<TCodePage> told;
        std::string whole;
        // Each piece is judged together with the verdict so far. For "репер", "a", then a 1251
        // piece, the verdict goes from UTF-8 to 1251 and must match the verdict on the joined
        // text.
        for (const std::string& piece : pieces) {
            told = DetectCodePage(piece, told);
            whole += piece + "\n";
        }
        EXPECT_EQ(told, DetectCodePage(whole)) << whole;
    }
}

} // namespace
