#include "Addons/DxfBridge/ACAD13.h"
#include "Addons/DxfBridge/tests/DxfTestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <regex>
#include <sstream>
#include <tuple>

namespace {

std::string Fixture(const char* name) {
    const char* folder = std::getenv("TERRIM_TEST_FIXTURES");
    std::ifstream file(std::filesystem::path(folder ? folder : "fixtures") / name,
                       std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::string Entities(std::string_view groups) {
    return Dxf("0 SECTION|2 ENTITIES|" + std::string(groups) + "|0 ENDSEC|0 EOF");
}

// A number as the tests write it: rounded to 1e-9, no negative zero.
std::string Num(double value) {
    double r = std::round(value * 1e9) / 1e9;
    if (r == 0) r = 0;
    std::ostringstream text;
    text << r;
    return text.str();
}

std::string ContourText(const TContour& contour) {
    std::string text;
    for (int i = 0; i < contour.GetCommandCount(); ++i) {
        const TContourCommand c = contour.GetCom(i);
        const std::string p = Num(c.Point.x) + "," + Num(c.Point.y);
        static const char* const kNames[] = {"M ", "L ", "A ", "CL", "CA "};
        text += (text.empty() ? "" : " ") + std::string(kNames[c.CommandType]);
        if (c.CommandType <= ctArcTo) text += p;
        if (c.CommandType == ctArcTo) text += " ";
        if (c.CommandType == ctArcTo || c.CommandType == ctCloseByArc) text += Num(c.Convexity);
    }
    return text;
}

struct TRecorded {
    std::string Layer;
    std::vector<std::string> Shapes;                    // contour texts
    std::vector<std::string> Styles;                    // layer style names, one per shape
    std::vector<std::vector<TContourCommand>> Commands; // one list per shape
    std::vector<std::string> Bounds;                    // one per shape, to 1e-6
    std::map<std::string, std::string> Values;
};

// Records what the import hands over, as the import dialog would take it.
class TRecordingClient : public TDxfImportClient {
public:
    void ObjectRead(TDxfReader&, TDxfImportObject& object) override {
        TRecorded r;
        r.Layer = object.LayerRef->Name();
        for (const TDxfImportShape& shape : object.Shapes) {
            r.Shapes.push_back(ContourText(*shape.Contour));
            r.Styles.push_back(shape.Style->Name);
            TDRect b;
            shape.Contour->GetBounds(b);
            const auto n = [](double v) { return Num(std::round(v * 1e6) / 1e6); };
            r.Bounds.push_back(n(b.x1) + "," + n(b.y1) + " " + n(b.x2) + "," + n(b.y2));
            auto& commands = r.Commands.emplace_back();
            for (int i = 0; i < shape.Contour->GetCommandCount(); ++i)
                commands.push_back(shape.Contour->GetCom(i));
        }
        for (const TDxfImportAttr& attr : object.Attrs)
            r.Values[attr.Def->Name] = attr.Value;
        Objects.push_back(std::move(r));
    }
    void ErrorFound(const std::string& message) override { Errors.push_back(message); }

    std::vector<TRecorded> Objects;
    std::vector<std::string> Errors;
};

// The scan pass, then the import pass, as the import dialog calls them.
struct TRun {
    TDxfFile File;
    TRecordingClient Client;
    std::string Error;
};

std::unique_ptr<TRun> ReadDxf(const std::string& bytes, bool oem = false, bool import = true,
                              double tolerance = kDxfCurveTolerance) {
    auto run = std::make_unique<TRun>();
    std::istringstream stream(bytes);
    try {
        TDxfReader reader(stream, 4096);
        reader.SetOemToAnsi(oem);
        run->File.Clear();
        run->File.Read(reader);
        if (!import) return run;
        reader.SeekGroup(run->File.EntitiesPosition());
        run->File.Import(reader, 0, run->Client, "ENDSEC", nullptr, tolerance);
    } catch (const EDxfError& e) {
        run->Error = e.what();
    }
    return run;
}

std::vector<std::string> AllShapes(const TRun& run) {
    std::vector<std::string> shapes;
    for (const TRecorded& o : run.Client.Objects)
        shapes.insert(shapes.end(), o.Shapes.begin(), o.Shapes.end());
    return shapes;
}

std::vector<std::string> StyleNames(const TDxfLayerStyleList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.Item(i).Name);
    return names;
}

using TStrings = std::vector<std::string>;

// ---------------------------------------------------------------- reading layer

TEST(DxfReader, EveryLineEndReadsTheSameGroups) {
    std::string lf = Entities("0 LINE|8 0|10 1|20 2|11 3|21 4");
    lf.replace(lf.find("\n10\n"), 4, "\n 10 \n"); // a code line with blanks around it
    for (const char* eol : {"\r\n", "\n", "\n\r", "\r"}) {
        std::string text;
        for (const char c : lf)
            text += c == '\n' ? std::string(eol) : std::string(1, c);
        const auto run = ReadDxf(text);
        SCOPED_TRACE(testing::PrintToString(std::string(eol)));
        EXPECT_EQ(run->Error, "");
        EXPECT_EQ(AllShapes(*run), TStrings{"M 1,2 L 3,4"});
    }
}

TEST(DxfReader, GroupListReadsNumbersColoursAndMerges) {
    TDxfGroupList list;
    list.Add(10, "0.5");
    list.Add(20, "0,5");
    list.Add(62, "-5");
    EXPECT_EQ(list.GetFloat(10, 0, 0), 0.5);
    EXPECT_EQ(list.GetFloat(20, 0, 0), 0.5);
    EXPECT_EQ(list.GetFloat(30, 0, 7), 7);
    EXPECT_EQ(list.GetColor(62, 256), 5);

    const auto groups = [](std::initializer_list<std::pair<int, const char*>> items) {
        TDxfGroupList l;
        for (const auto& [code, value] : items)
            l.Add(code, value);
        return l;
    };
    const auto text = [](const TDxfGroupList& l) {
        std::string t;
        for (int i = 0; i < l.Count(); ++i)
            t += std::to_string(l.Item(i).Code) + "=" + std::string(l.Item(i).Value) + " ";
        return t;
    };
    TDxfGroupList base = groups({{2, "X"}, {10, "5"}, {20, "6"}});
    base.Merge(groups({{2, "A"}, {10, "1"}, {10, "2"}}));
    EXPECT_EQ(text(base), "2=A 10=2 20=6 ");
    TDxfGroupList one = groups({{10, "5"}});
    one.Merge(groups({{10, "1"}, {10, "2"}}));
    EXPECT_EQ(text(one), "10=1 10=2 ");
}

TEST(DxfReader, ExtrusionMinusZMirrorsOnlyOcsPoints) {
    TDxfGroupList list;
    for (const auto& [code, value] : {std::pair{10, "3"}, {20, "4"}, {210, "0"}, {230, "-1"}})
        list.Add(code, value);
    EXPECT_EQ(list.GetPoint(0, 0, true).x, -3);
    EXPECT_EQ(list.GetPoint(0, 0, false).x, 3);
    EXPECT_EQ(list.OcsAngle(1.5), -1.5);
}

TEST(DxfReader, SeekToABlockAndBackLeavesTheReaderOnTheSameGroup) {
    const std::string bytes = Fixture("blocks.dxf");
    std::istringstream stream(bytes);
    TDxfReader reader(stream, 64); // a small buffer: the seeks cross refills
    TDxfFile file;
    file.Read(reader);
    reader.SeekGroup(file.EntitiesPosition());
    reader.Next();
    const TDxfPosition here = reader.GroupPosition();
    const std::string value(reader.Value());
    ASSERT_NE(file.FindBlock("outer"), nullptr);
    reader.SeekGroup(file.FindBlock("outer")->EntityPosition);
    EXPECT_TRUE(reader.IsGroup(0, "INSERT"));
    reader.SeekGroup(here);
    EXPECT_EQ(reader.Value(), value);
    EXPECT_EQ(reader.Line(), here.Line);
}

TEST(DxfReader, DecodeText) {
    constexpr TCodePage ansi = kAnsiCodePage, utf8 = TCodePage::cpUtf8, dos = TCodePage::cp866;
    const std::tuple<const char*, TCodePage, const char*> cases[] = {
        {"%%c20", ansi, "d20"},
        {"%%d", ansi, "°"},
        {"%%d", dos, "°"},
        {"%%P0.5", utf8, "±0.5"},
        {"%%123", ansi, "{"},
        {"%%0379", ansi, "{"},
        {"%%233", ansi, "й"},
        {"%%233", TCodePage::cp1252, "é"},
        {"%%233", utf8, "é"},
        {"a%%ob%%Uc", ansi, "abc"},
        {"%%%", ansi, "%"},
        {"end%%", ansi, "end"},
        {"\\U+0416", TCodePage::cp1252, "Ж"},
        {"\\U+4E2D", ansi, "中"},
        {"\\U+D83D\\U+DE00!", ansi, "😀!"},
        {"\\U+DE00\\U+D83D", ansi, "\uFFFD\uFFFD"},
        {"\\U+04", ansi, "\\U+04"},
        {"\\U+0041BC", ansi, "ABC"},
        {"\\M+18140 \\P line", ansi, "\\M+18140 \\P line"}};
    for (const auto& [text, codePage, decoded] : cases)
        EXPECT_EQ(DecodeText(text, codePage), decoded) << text;
    EXPECT_THROW(DecodeText("%%99999999999"), EConvertError);
}

TEST(DxfReader, MTextPlain) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\\fArial|b1|i0;Жирный}\\Pвторая \\H2.5x;строка", "Жирный\nвторая строка"},
        {"\\S1/2;", "1/2"},
        {"\\S3^4; in", "3/4 in"},
        {"\\S5#8;", "5/8"},
        {"a\\\\b\\{c\\}", "a\\b{c}"},
        {"\\LUnder\\l \\Oover\\o \\Kstrike\\k", "Under over strike"},
        {"\\C1;red \\c16711680;x \\W0.8;\\Q15;\\T1.1;\\A1;y", "red x y"},
        {"\\pxi-3,l3,t4;item\\Xnext\\Ncolumn", "item\nnext\ncolumn"},
        {"%%d\\P%%p1", "°\n±1"},
        {"a\\~b^Jc^Id", "a b\nc\td"},
        {"\\U+0416\\M+18140", "Ж\\M+18140"},
        {"tail\\H2.5", "tail"},
        {"end\\", "end\\"},
        {"}{", ""}};
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(MTextPlain(text), plain) << text;
    EXPECT_EQ(Utf8Length(MTextPlain(cases[0].first)), 20u);
}

TEST(DxfReader, AciPalette) {
    const std::pair<int32_t, uint32_t> cases[] = {
        {0, 0x000000},   {1, 0xFF0000},   {-1, 0xFF0000},  {7, 0x000000},  {30, 0xFF7F00},
        {161, 0x7F9FFF}, {255, 0xFFFFFF}, {256, 0x000000}, {257, 0xFF0000}};
    for (const auto& [color, rgb] : cases)
        EXPECT_EQ(AciToRgb(color), rgb) << color;
}

// Damaged input ends in our error naming the line, never a crash.
TEST(DxfReader, BadInputEndsInAnErrorWithItsLine) {
    const std::pair<std::string, const char*> cases[] = {
        {Entities("0 LINE|x10 1"), "Код группы \"x10\" не является целым числом (строка 7)"},
        {Entities("0 LINE|10 1|20 abc|11 0|21 0"),
         "Значение \"abc\" группы 20 не является числом (строка 9)"},
        {Entities("0 LWPOLYLINE|90 many|10 0|20 0"),
         "Значение \"many\" группы 90 не является целым числом (строка 7)"},
        {Entities("0 TEXT|10 0|20 0|1 %%99999999999"), "(строка 11)"},
        {std::string("AutoCAD Binary DXF\r\n\x1a\0\x01\x02", 25), "Двоичный DXF"},
        {Entities("0 LINE|99999999999 1"), "(строка 7)"}};
    for (const auto& [bytes, message] : cases) {
        const auto run = ReadDxf(bytes);
        EXPECT_NE(run->Error.find(message), std::string::npos) << run->Error;
    }
}

// Codes and integer values read as every other integer of our files: one
// sign at most.
TEST(DxfReader, IntegersTakeOneSignAsTheSharedParserDoes) {
    const std::pair<std::string, const char*> cases[] = {
        {Entities("0 LINE|+10 1|20 2|11 3|21 4|62 +5"), ""},
        {Entities("0 LINE|+-10 1"), "Код группы \"+-10\" не является целым числом (строка 7)"},
        {Entities("0 LWPOLYLINE|90 +-5|10 0|20 0"),
         "Значение \"+-5\" группы 90 не является целым числом (строка 7)"}};
    for (const auto& [bytes, message] : cases) {
        const auto run = ReadDxf(bytes);
        EXPECT_EQ(run->Error, message);
    }
    const auto line = ReadDxf(cases[0].first);
    EXPECT_EQ(AllShapes(*line), TStrings{"M 1,2 L 3,4"});
    TDxfGroupList colour;
    colour.Add(62, "+-5");
    EXPECT_THROW(colour.GetColor(62, 256), EDxfError);
}

// The end of a file cut short may have taken any group of the entity it
// was in, however whole it looks: that entity is left out of both passes,
// and both say where the file ends. A file without a section is no DXF.
TEST(DxfReader, ADrawingCutShortReadsUpToTheCutAndSaysWhere) {
    const std::string line = "0 SECTION|2 ENTITIES|0 LINE|5 1A|10 0|20 0|11 1|21 1|";
    const std::string square = "0 LWPOLYLINE|5 2B|90 3|70 1|10 0|20 0|10 5|20 0|10 5|20 5";
    const TStrings both = {"M 0,0 L 1,1", "M 0,0 L 5,0 L 5,5 CL"};
    const char* const cutSquare =
        "Файл обрывается внутри примитива LWPOLYLINE (дескриптор 2B): он пропущен (строка 17)";
    struct TCase {
        std::string Groups;
        const char* Error;
        TStrings Shapes;
        TStrings Warnings;
    };
    const TCase cases[] = {
        {line + square + "|0 ENDSEC|0 EOF", "", both, {}},
        {line + "0 LWPOLYLINE|5 2B|90 3|70 1|10 0|20 0", "", {"M 0,0 L 1,1"}, {cutSquare}},
        {line + square, "", {"M 0,0 L 1,1"}, {cutSquare}},
        {line + square + "|0 EOF",
         "",
         both,
         {"Файл обрывается в секции ENTITIES: нет ENDSEC (строка 37)"}},
        {line + square + "|0 ENDSEC", "", both, {"Файл обрывается: нет группы EOF (строка 38)"}},
        {"0 SECTION|2 HEADER|9 $ACADVER|1 AC1015",
         "",
         {},
         {"Файл обрывается в секции HEADER: нет ENDSEC (строка 8)"}},
        {"", "Файл пуст: это не файл DXF", {}, {}},
        {"999 written by hand|0 EOF", "В файле нет ни одной секции: это не файл DXF", {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Groups);
        const auto run = ReadDxf(Dxf(c.Groups));
        EXPECT_EQ(run->Error, c.Error);
        EXPECT_EQ(AllShapes(*run), c.Shapes);
        EXPECT_EQ(run->File.ScanWarnings(), c.Warnings);
        EXPECT_EQ(run->Client.Errors, c.Warnings);
        EXPECT_EQ(run->File.EntityCount(), int64_t(c.Shapes.size()));
    }

    // Every cut of a drawing with blocks and attributes before its EOF says
    // where the file ends, to the scan and to the import's client, or, when
    // it splits a code line, ends in our error naming that line.
    const std::string bytes = Fixture("blocks.dxf");
    const size_t eof = bytes.rfind("EOF");
    ASSERT_NE(eof, std::string::npos) << "blocks.dxf not found";
    int failed = 0;
    for (size_t size = 0; size < eof; ++size) {
        const auto cut = ReadDxf(bytes.substr(0, size));
        failed += !cut->Error.empty();
        if (!cut->Error.empty()) {
            EXPECT_TRUE(cut->Error.find("(строка ") != std::string::npos ||
                        cut->Error.find("не файл DXF") != std::string::npos)
                << cut->Error;
            continue;
        }
        ASSERT_FALSE(cut->File.ScanWarnings().empty()) << size;
        EXPECT_EQ(cut->File.ScanWarnings().back().find("Файл обрывается"), 0u) << size;
        ASSERT_FALSE(cut->Client.Errors.empty()) << size;
        EXPECT_EQ(cut->Client.Errors.back(), cut->File.ScanWarnings().back());
    }
    EXPECT_LT(failed, int(bytes.size()) / 2);
}

// ---------------------------------------------------------------- drawing model

TEST(DxfScan, LayersStylesAttributesAndCounts) {
    const auto run = ReadDxf(Fixture("all_entities.dxf"), false, false);
    ASSERT_EQ(run->Error, "");
    const TDxfFile& file = run->File;
    EXPECT_EQ(file.EntityCount(), 19); // a HATCH without paths too: it has its style
    EXPECT_EQ(Num(file.Extents.y1) + " " + Num(file.Extents.y2), "-1.5 50.5");
    EXPECT_EQ(Num(file.Limits.x2) + " " + Num(file.Limits.y2), "420 297");

    ASSERT_EQ(file.LayerRefs().Count(), 2); // "walls" is "Walls"
    const TDxfLayerRef& zero = file.LayerRefs().Item(0);
    const TDxfLayerRef& walls = file.LayerRefs().Item(1);
    EXPECT_EQ(walls.Name(), "Walls");
    // Colours 1 (own), 7 (layer 0); DASHED in colours 1, 2 and 3 (BYLAYER, layer off).
    EXPECT_EQ(StyleNames(zero.Styles(TDxfStyleKind::skLine)),
              (TStrings{"CONTINUOUS", "CONTINUOUS_1"}));
    EXPECT_EQ(StyleNames(walls.Styles(TDxfStyleKind::skLine)),
              (TStrings{"DASHED", "DASHED_1", "DASHED_2"}));
    EXPECT_EQ(walls.Styles(TDxfStyleKind::skLine).Item(2).Ref->Key.Color, 3);
    EXPECT_EQ(StyleNames(zero.Styles(TDxfStyleKind::skShape)), (TStrings{"Point", "TREE"}));
    EXPECT_EQ(StyleNames(zero.Styles(TDxfStyleKind::skMLine)), TStrings{"STANDARD"});
    EXPECT_EQ(StyleNames(zero.Styles(TDxfStyleKind::skHatch)), TStrings{kDxfNoName});
    EXPECT_EQ(StyleNames(zero.Styles(TDxfStyleKind::skText)), (TStrings{"STANDARD", "STANDARD_1"}));
    // The three DASHED styles share one table entry; nine line entities use colour 7.
    EXPECT_EQ(file.Refs(TDxfStyleKind::skLine).Count(), 5);
    EXPECT_EQ(file.Refs(TDxfStyleKind::skLine).Item(1).UseCount, 9);
    EXPECT_EQ(file.Refs(TDxfStyleKind::skLine).Item(2).Entry,
              file.Refs(TDxfStyleKind::skLine).Item(4).Entry);

    ASSERT_EQ(zero.AttrDefCount(), 2);
    EXPECT_EQ(zero.AttrDef(0).Name, "DXF_TEXT");
    EXPECT_EQ(zero.AttrDef(0).UseCount, 2); // TEXT and MTEXT
    EXPECT_EQ(zero.AttrDef(1).Name, "DXF_SHAPE_NAME");
}

// Repeats, interleavings and other spellings of one name all count on the
// style their name and key select.
TEST(DxfScan, StyleRequestsCountOnTheStyleTheirKeySelects) {
    TDxfTable table;
    TDxfTableItemRefList refs;
    TDxfLayerStyleList styles(table, refs, TDxfStyleKind::skText);
    const TDxfStyleKey red{1, 2, false, "NAME", {}};
    const TDxfStyleKey blue{5, 2, false, "NAME", {}};
    const TDxfStyleKey redOtherCase{1, 2, false, "name", {}};
    const std::pair<std::string, TDxfStyleKey> requests[] = {
        {"STANDARD", red}, {"STANDARD", red},  {"STANDARD", blue},        {"standard", red},
        {"ROMAN", red},    {"STANDARD", blue}, {"Standard", redOtherCase}};
    for (const auto& [name, key] : requests)
        styles.FindOrAdd(name, key);
    std::vector<std::string> counted;
    for (int i = 0; i < styles.Count(); ++i)
        counted.push_back(styles.Item(i).Name + " " + std::to_string(styles.Item(i).Ref->UseCount));
    EXPECT_EQ(counted, (TStrings{"STANDARD 4", "STANDARD_1 2", "ROMAN 1"}));
    EXPECT_EQ(refs.Count(), 3);
}

TEST(DxfScan, AttributeTypesFollowTheValuesSeen) {
    const std::pair<TStrings, const char*> cases[] = {
        {{"1", "2", "3"}, "INTEGER"},   {{"1", "1.5"}, "FLOAT"},
        {{"да", "НЕТ"}, "BOOLEAN"},     {{""}, "CHAR(10)"},
        {{"hello world!"}, "CHAR(13)"}, {{"2024-03-31", "1.2.1999"}, "DATE"},
        {{"12:30", "7:05:09"}, "TIME"}, {{"31.03.2024 12:30"}, "DATETIME"},
        {{"31.02.2024"}, "CHAR(11)"}};
    for (const auto& [values, type] : cases) {
        TDxfFile file;
        TDxfGroupList entity;
        TDxfLayerRef& layer = file.LayerRefFor(entity);
        for (const std::string& value : values)
            layer.RegisterAttrValue("F", value);
        EXPECT_EQ(layer.FindAttrDef("f")->SqlType(), type) << testing::PrintToString(values);
    }
}

TEST(DxfImport, EachEntityKindBecomesItsContours) {
    const auto run = ReadDxf(Fixture("all_entities.dxf"));
    ASSERT_EQ(run->Error, "");
    const TStrings expected = {"M 0,0 L 10,5",                 // LINE
                               "M 2,0 A 0,2 0.414214",         // ARC 0..90: a quarter circle
                               "M 4,5 A 6,5 1 CA 1",           // CIRCLE
                               "M 0,0 L 4,0 L 4,3 CA 1",       // POLYLINE closed, last bulge 1
                               "M 0,0 L 1,1 L 2,0",            // LWPOLYLINE
                               "M 0,0 A 2,0 1 CA 1",           // LWPOLYLINE with bulges, closed
                               "M 0,0 L 1,0 L 1,1 L 0,1 CL",   // TRACE: corners 10, 11, 13, 12
                               "M 0,0 L -1,0 L -1,1 L 0,1 CL", // SOLID on extrusion (0, 0, -1)
                               "M 0,0 L 1,0 L 1,1 L 0,1 CL",   // 3DFACE: never mirrored
                               "M 3,4",                        // POINT
                               "M 1,1 L 1,3.5", // TEXT: baseline as long as its height
                               "M 0,0 L 1,0",   // MTEXT: the same from its insertion point
                               "M 0,0 L 0,0 L 5,0 L 5,5", // MLINE
                               "M 7,7",                   // SHAPE
                               "M 0,0 L 1,0",
                               "M 0,0 L 1,0",
                               "M 0,0 L 1,0"}; // LINEs on Walls
    EXPECT_EQ(AllShapes(*run), expected);
    const std::vector<TRecorded>& objects = run->Client.Objects;
    ASSERT_EQ(objects.size(), expected.size());
    EXPECT_EQ(objects[9].Styles, TStrings{"Point"});
    EXPECT_EQ(objects[10].Values.at("DXF_TEXT"), "d20");
    EXPECT_EQ(objects[11].Values.at("DXF_TEXT"), "Note");
    EXPECT_EQ(objects[13].Values.at("DXF_SHAPE_NAME"), "TREE");
    EXPECT_EQ(objects[16].Layer, "Walls");
    EXPECT_EQ(objects[16].Styles, TStrings{"DASHED_2"});
}

TEST(DxfImport, BlocksAttributesAndNestedInserts) {
    const auto run = ReadDxf(Fixture("blocks.dxf"));
    ASSERT_EQ(run->Error, "");
    const std::vector<TRecorded>& objects = run->Client.Objects;
    ASSERT_EQ(objects.size(), 3u); // the INSERT of a missing block has no shape
    // Scale 2, rotation 90 at (10, 0): the block point (1, 0) lands at (10, 2).
    // The ATTRIB's position is already in drawing coordinates.
    EXPECT_EQ(objects[0].Shapes, (TStrings{"M 10,0 L 10,2", "M 9,1 L 10,1", "M 10,0 L 10,2",
                                           "M 10,0 L 10,2", "M 10,0 L 10,2"}));
    EXPECT_EQ(objects[0].Values,
              (std::map<std::string, std::string>{{"NUM", "12"},
                                                  {"NOTE", "twenty characters!!"},
                                                  {"DXF_BLOCK_NAME", "door"},
                                                  {"DXF_TEXT", "a"},
                                                  {"DXF_TEXT_1", "b"},
                                                  {"DXF_TEXT_2", "c"}}));
    EXPECT_EQ(objects[1].Values.at("DXF_TEXT"), "top");
    EXPECT_EQ(objects[1].Values.at("NUM"), "0"); // every object starts with the defaults
    EXPECT_EQ(objects[2].Shapes, (TStrings{"M 4,0 A 6,0 1 CA 1", "M 0,0 L 0,1"}));
    // Only the top-level INSERT names the object's block, not the one nested in it.
    EXPECT_EQ(objects[2].Values.at("DXF_BLOCK_NAME"), "OUTER");

    const TDxfFile& file = run->File;
    EXPECT_EQ(file.EntityCount(), 3);
    const TDxfLayerRef& layer = file.LayerRefs().Item(0);
    // A BYBLOCK colour inside the block takes the INSERT's colour 4.
    EXPECT_EQ(layer.Styles(TDxfStyleKind::skLine).Item(0).Ref->Key.Color, 4);
    const std::pair<const char*, const char*> defs[] = {
        // The ATTRIB value of 19 characters widens NOTE beyond its empty default.
        {"NUM", "INTEGER"},        {"NOTE", "CHAR(20)"},      {"DXF_TEXT", "CHAR(4)"},
        {"DXF_TEXT_1", "CHAR(2)"}, {"DXF_TEXT_2", "CHAR(2)"}, {"DXF_BLOCK_NAME", "CHAR(8)"}};
    ASSERT_EQ(layer.AttrDefCount(), int(std::size(defs)));
    for (int i = 0; i < layer.AttrDefCount(); ++i) {
        EXPECT_EQ(layer.AttrDef(i).Name, defs[i].first);
        EXPECT_EQ(layer.AttrDef(i).SqlType(), defs[i].second) << defs[i].first;
    }
    EXPECT_EQ(layer.AttrDef(0).Caption, "Номер");
}

TEST(DxfImport, ABlockInsertingItselfIsSkippedAndReported) {
    const auto run = ReadDxf(Fixture("self_insert.dxf"));
    ASSERT_EQ(run->Error, "");
    const std::vector<TRecorded>& objects = run->Client.Objects;
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].Shapes, TStrings{"M 0,0 L 1,0"});                  // SELF inserts SELF
    EXPECT_EQ(objects[1].Shapes, (TStrings{"M 0,0 L 0,1", "M 0,0 L 2,2"})); // A, B, A
    ASSERT_EQ(run->Client.Errors.size(), 2u);
    EXPECT_EQ(run->Client.Errors[0],
              "Блок \"self\" вставляет сам себя: вставка пропущена (строка 19)");
    EXPECT_NE(run->Client.Errors[1].find("\"A\""), std::string::npos);
    EXPECT_EQ(run->File.ScanWarnings(), run->Client.Errors);
}

// What the import says of the entity of that type and handle in `text`, the
// line counted here.
std::string Listed(const std::string& text, const std::string& type, const std::string& handle,
                   const std::string& reason) {
    const size_t at = text.find("\n" + Dxf("0 " + type + "|5 " + handle));
    const auto line = std::count(text.begin(), text.begin() + int64_t(at) + 1, '\n') + 1;
    return "Примитив " + type + " (дескриптор " + handle + ") пропущен: " + reason + " (строка " +
           std::to_string(line) + ")";
}

// Every entity that comes to nothing is listed with its handle and why: a
// kind the import does not draw, a circle or arc of radius 0, an arc of no
// sweep, an INSERT of a missing block; an entity of a block once however
// often the block is inserted. An invisible ATTDEF, a VIEWPORT and a SEQEND
// after an INSERT without attributes are no loss.
TEST(DxfImport, EntitiesThatDrawNothingAreListedWithHandleAndReason) {
    const std::string text =
        Dxf("0 SECTION|2 BLOCKS|0 BLOCK|2 LOGO|0 IMAGE|5 B1|10 0|20 0|0 ATTDEF|5 B2|2 N|70 1|"
            "0 LINE|5 B3|11 1|0 ENDBLK|0 ENDSEC|0 SECTION|2 ENTITIES|"
            "0 ARC|5 A1|10 3|20 3|40 0|50 0|51 90|0 CIRCLE|5 C1|10 3|20 3|40 0|"
            "0 ARC|5 A2|10 3|20 3|40 1|50 30|51 30|0 IMAGE|5 I1|10 0|20 0|0 WIPEOUT|5 W1|"
            "0 VIEWPORT|5 V1|0 INSERT|5 N1|2 LOGO|0 INSERT|5 N2|2 LOGO|10 5|0 SEQEND|5 S1|"
            "0 INSERT|5 M1|2 MISSING|"
            "0 LINE|11 1|0 ENDSEC|0 EOF");
    const auto run = ReadDxf(text);
    ASSERT_EQ(run->Error, "");
    EXPECT_EQ(AllShapes(*run), (TStrings{"M 0,0 L 1,0", "M 5,0 L 6,0", "M 0,0 L 1,0"}));
    const char* const notImported = "такие примитивы не импортируются";
    EXPECT_EQ(run->Client.Errors,
              (TStrings{Listed(text, "ARC", "A1", "радиус равен 0"),
                        Listed(text, "CIRCLE", "C1", "радиус равен 0"),
                        Listed(text, "ARC", "A2", "дуга нулевой длины"),
                        Listed(text, "IMAGE", "I1", notImported),
                        Listed(text, "WIPEOUT", "W1", notImported),
                        Listed(text, "IMAGE", "B1", notImported),
                        Listed(text, "INSERT", "M1", "блок \"MISSING\" не найден")}));
}

// An arc keeps its side of the chord however the drawing reflects it.
// Twenty blocks, each inserting the one before twice: one INSERT asks for
// three million block entities. Each pass spends one budget for the whole
// file, warns once naming the block it was expanding, keeps what it expanded
// and reads on past the INSERTs to the LINE after them.
TEST(DxfImport, DoublingNestedBlocksSpendOneBudgetPerPass) {
    for (const char* fixture :
         {"nested_blocks_doubling_one_insert.dxf", "nested_blocks_doubling_forty_inserts.dxf"}) {
        SCOPED_TRACE(fixture);
        const std::string bytes = Fixture(fixture);
        const auto run = ReadDxf(bytes);
        ASSERT_EQ(run->Error, "");
        const int64_t budget =
            kDxfBlockEntityFloor + kDxfBlockEntitiesPerByte * int64_t(bytes.size());
        ASSERT_EQ(run->File.ScanWarnings().size(), 1u);
        EXPECT_TRUE(
            std::regex_search(run->File.ScanWarnings()[0],
                              std::regex("^Блок \"B[0-9]+\": вставка прервана, развёрнуто " +
                                         std::to_string(budget) + " ")))
            << run->File.ScanWarnings()[0];
        EXPECT_EQ(run->Client.Errors, run->File.ScanWarnings());
        // The first INSERT and the LINE; the other INSERTs expand nothing.
        EXPECT_EQ(run->File.EntityCount(), 2);
        ASSERT_EQ(run->Client.Objects.size(), 2u);
        // Every third block entity of the walk is a LINE of B0.
        const auto lines = int64_t(run->Client.Objects[0].Shapes.size());
        EXPECT_GT(lines, budget / 4);
        EXPECT_LT(lines, budget / 2);
        EXPECT_EQ(run->Client.Objects[0].Shapes[0], "M 0,0 L 1,0");
        EXPECT_EQ(run->Client.Objects[1].Layer, "AFTER");
    }
}

// A block drawn away from the origin: its base point lands on the insertion
// point, at every level of nesting.
TEST(DxfImport, BlockBasePointLandsOnTheInsertionPoint) {
    const std::string blocks =
        "0 SECTION|2 BLOCKS|0 BLOCK|2 B|10 1|20 1|0 LINE|10 1|20 1|11 2|21 1|0 ENDBLK|"
        "0 BLOCK|2 OUTER|10 10|20 10|0 INSERT|2 B|10 10|20 10|0 ENDBLK|0 ENDSEC|"
        "0 SECTION|2 ENTITIES|";
    const std::pair<const char*, const char*> cases[] = {
        {"0 INSERT|2 B|10 100|20 50", "M 100,50 L 101,50"},
        {"0 INSERT|2 B|10 100|20 50|41 2|42 3|50 90", "M 100,50 L 100,52"},
        {"0 INSERT|2 OUTER|10 0|20 0|41 2|42 2", "M 0,0 L 2,0"}};
    for (const auto& [entities, shape] : cases) {
        const auto run = ReadDxf(Dxf(blocks + entities + "|0 ENDSEC|0 EOF"));
        EXPECT_EQ(AllShapes(*run), TStrings{shape}) << entities << run->Error;
    }
}

// Inside a block an entity on layer 0 draws in the colour and linetype of
// the layer of the INSERT placing it (also through a nested INSERT on layer
// 0); other layers keep their own, BYBLOCK takes the INSERT's colour.
TEST(DxfScan, LayerZeroInABlockTakesTheInsertsLayer) {
    const auto run = ReadDxf(
        Dxf("0 SECTION|2 TABLES|0 TABLE|2 LAYER|0 LAYER|2 0|62 7|6 CONTINUOUS|0 LAYER|2 RED|62 1|"
            "6 DASHED|0 LAYER|2 GREEN|62 3|6 CONTINUOUS|0 ENDTAB|0 ENDSEC|0 SECTION|2 BLOCKS|"
            "0 BLOCK|2 B|0 LINE|8 0|11 1|0 LINE|8 GREEN|11 1|0 LINE|8 0|62 0|11 1|0 ENDBLK|"
            "0 BLOCK|2 OUTER|0 INSERT|8 0|2 B|0 ENDBLK|0 ENDSEC|0 SECTION|2 ENTITIES|"
            "0 INSERT|8 RED|2 B|62 5|0 INSERT|8 RED|2 OUTER|0 ENDSEC|0 EOF"),
        false, false);
    ASSERT_EQ(run->Error, "");
    ASSERT_EQ(run->File.LayerRefs().Count(), 1);
    const TDxfLayerStyleList& styles = run->File.LayerRefs().Item(0).Styles(TDxfStyleKind::skLine);
    TStrings keys;
    for (int i = 0; i < styles.Count(); ++i)
        keys.push_back(styles.Item(i).Name + " " + std::to_string(styles.Item(i).Ref->Key.Color) +
                       " used " + std::to_string(styles.Item(i).Ref->UseCount));
    EXPECT_EQ(keys, (TStrings{"DASHED 1 used 3", "CONTINUOUS 3 used 2", "DASHED_1 5 used 1"}));
}

// An ARC from 270 to 269.99999427 degrees: its circle is rebuilt from chord
// and convexity to the radius and sweep drawn, where three points gave one
// 0.05 % too large. A mirroring insert turns an arc round.
TEST(DxfImport, ArcConvexityComesFromItsSweep) {
    const auto run = ReadDxf(Entities("0 ARC|10 3|20 4|40 10|50 270|51 269.99999427"));
    ASSERT_EQ(run->Client.Objects.size(), 1u);
    const std::vector<TContourCommand>& arc = run->Client.Objects[0].Commands[0];
    ASSERT_EQ(arc.size(), 2u);
    TArcGeometry g;
    ASSERT_TRUE(GetArcGeometry(arc[0].Point, arc[1].Point, arc[1].Convexity, g));
    EXPECT_NEAR(g.Radius, 10, 1e-7 * 10);
    EXPECT_NEAR(g.Sweep, (360 - 0.00000573) * std::numbers::pi / 180, 1e-12);
    EXPECT_NEAR(g.Center.x, 3, 1e-7);
    EXPECT_NEAR(g.Center.y, 4, 1e-7);

    const std::string block = "0 SECTION|2 BLOCKS|0 BLOCK|2 B|0 ARC|40 2|50 0|51 90|0 ENDBLK|"
                              "0 ENDSEC|0 SECTION|2 ENTITIES|";
    const std::pair<const char*, const char*> cases[] = {
        {"0 INSERT|2 B", "M 2,0 A 0,2 0.414214"},
        {"0 INSERT|2 B|41 -1", "M -2,0 A 0,2 -0.414214"},
        {"0 INSERT|2 B|41 -1|230 -1", "M 2,0 A 0,2 0.414214"},
        {"0 ARC|40 2|50 350|51 80", "M 1.96962,-0.347296 A 0.347296,1.96962 0.414214"},
        {"0 ARC|40 2|50 30|51 390", ""}};
    for (const auto& [entities, shape] : cases) {
        const auto arcs = ReadDxf(Dxf(block + entities + "|0 ENDSEC|0 EOF"));
        EXPECT_EQ(AllShapes(*arcs), shape[0] ? TStrings{shape} : TStrings{}) << entities;
    }
}

// A MINSERT of 3 columns by 4 rows: twelve objects, each with the INSERT's
// attribute values; the spacings turn with the insertion but do not scale.
// Nested in a block, the cells all go into the one top-level object.
TEST(DxfImport, MInsertArraysImportEveryCell) {
    const std::string blocks =
        "0 SECTION|2 BLOCKS|0 BLOCK|2 B|0 ATTDEF|2 NUM|1 0|70 1|0 LINE|11 1|0 ENDBLK|"
        "0 BLOCK|2 ROW|0 INSERT|2 B|70 2|44 5|0 ENDBLK|0 ENDSEC|0 SECTION|2 ENTITIES|";
    const auto grid =
        ReadDxf(Dxf(blocks + "0 INSERT|2 B|10 100|20 0|41 2|70 3|71 4|44 10|45 20|66 1|"
                             "0 ATTRIB|2 NUM|1 7|0 SEQEND|0 ENDSEC|0 EOF"));
    ASSERT_EQ(grid->Error, "");
    ASSERT_EQ(grid->Client.Objects.size(), 12u);
    TStrings expected;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            expected.push_back("M " + Num(100 + 10 * column) + "," + Num(20 * row) + " L " +
                               Num(102 + 10 * column) + "," + Num(20 * row));
    EXPECT_EQ(AllShapes(*grid), expected);
    for (const TRecorded& cell : grid->Client.Objects) {
        EXPECT_EQ(cell.Values.at("NUM"), "7");
        EXPECT_EQ(cell.Values.at("DXF_BLOCK_NAME"), "B");
    }
    EXPECT_EQ(grid->File.EntityCount(), 1);

    const auto turned = ReadDxf(Dxf(blocks + "0 INSERT|2 ROW|50 90|0 ENDSEC|0 EOF"));
    ASSERT_EQ(turned->Client.Objects.size(), 1u);
    EXPECT_EQ(turned->Client.Objects[0].Shapes, (TStrings{"M 0,0 L 0,1", "M 0,5 L 0,6"}));
}

// A TEXT aligned by 72 or 73 hangs on its alignment point 11/21, and its
// text style carries the alignment for the painter.
TEST(DxfImport, AlignedTextHangsOnItsAlignmentPoint) {
    const std::tuple<const char*, const char*, int, int> cases[] = {
        {"0 TEXT|10 1|20 1|11 5|21 6|40 2|1 a", "M 1,1 L 3,1", 0, 0},
        {"0 TEXT|10 1|20 1|11 5|21 6|72 1|40 2|1 a", "M 5,6 L 7,6", 1, 0},
        {"0 TEXT|10 1|20 1|11 5|21 6|73 2|40 2|50 90|1 a", "M 5,6 L 5,8", 0, 2},
        {"0 TEXT|10 1|20 1|72 2|73 3|40 2|1 a", "M 1,1 L 3,1", 2, 3}};
    for (const auto& [entities, shape, h, v] : cases) {
        const auto run = ReadDxf(Entities(entities));
        EXPECT_EQ(AllShapes(*run), TStrings{shape}) << entities;
        const TDxfStyleKey& key = run->File.Refs(TDxfStyleKind::skText).Item(0).Key;
        EXPECT_EQ(key.Align, (TDxfTextAlign{h, v})) << entities;
    }
    const auto two = ReadDxf(Entities("0 TEXT|1 a|0 TEXT|72 1|11 1|1 b"), false, false);
    EXPECT_EQ(StyleNames(two->File.LayerRefs().Item(0).Styles(TDxfStyleKind::skText)),
              (TStrings{"STANDARD", "STANDARD_1"}));
}

// Ellipses, and circles, arcs and bulges in a block scaled unequally, are
// arcs within the tolerance of the true curve: their extents are the
// curve's to the tolerance (checked to 1e-6 with a tolerance of 1e-9).
TEST(DxfImport, EllipsesAndUnequallyScaledArcsBecomeArcsWithinTheTolerance) {
    const std::string block =
        "0 SECTION|2 BLOCKS|0 BLOCK|2 C|0 CIRCLE|40 1|0 ENDBLK|0 BLOCK|2 A|0 ARC|40 1|50 0|"
        "51 90|0 ENDBLK|0 BLOCK|2 P|0 LWPOLYLINE|90 2|70 1|10 0|20 0|42 1|10 2|20 0|0 ENDBLK|"
        "0 ENDSEC|0 SECTION|2 ENTITIES|";
    struct TCase {
        const char* Entity;
        const char* Bounds;
        const char* Start;
        bool Closed;
    };
    const TCase cases[] = {
        {"0 ELLIPSE|10 10|20 5|11 4|21 0|40 0.5|41 0|42 6.283185307179586", "6,3 14,7", "14,5",
         true},
        {"0 ELLIPSE|10 10|20 5|11 0|21 4|40 0.5|41 1.5707963267948966|42 3.141592653589793",
         "8,1 10,5", "8,5", false},
        {"0 ELLIPSE|10 10|20 5|11 4|21 0|40 0.5|41 0|42 1.5707963267948966|230 -1", "10,3 14,5",
         "14,5", false},
        {"0 INSERT|2 C|41 2|42 1", "-2,-1 2,1", "2,0", true},
        {"0 INSERT|2 C|41 1|42 1", "-1,-1 1,1", "-1,0", true},
        {"0 INSERT|2 A|10 5|20 0|41 2|42 3", "5,0 7,3", "7,0", false},
        {"0 INSERT|2 A|41 -2|42 3", "-2,0 0,3", "-2,0", false},
        {"0 INSERT|2 P|41 1|42 3", "0,-3 2,0", "0,0", true},
        // A quarter of a circle of radius 2 as a rational quadratic SPLINE.
        {"0 SPLINE|71 2|40 0|40 0|40 0|40 1|40 1|40 1|10 2|20 0|10 2|20 2|10 0|20 2|41 1|"
         "41 0.7071067811865476|41 1",
         "0,0 2,2", "2,0", false},
        {"0 SPLINE|70 1|71 3|11 0|21 0|11 4|21 0|11 4|21 4|11 0|21 0",
         "0,-0.549431 4.48931,4.20662", "0,0", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Entity);
        std::istringstream stream(Dxf(block + c.Entity + "|0 ENDSEC|0 EOF"));
        TDxfReader reader(stream, 4096);
        TDxfFile file;
        file.Read(reader);
        reader.SeekGroup(file.EntitiesPosition());
        TRecordingClient client;
        file.Import(reader, 0, client, "ENDSEC", nullptr, 1e-9);
        ASSERT_EQ(client.Objects.size(), 1u);
        EXPECT_EQ(client.Objects[0].Bounds, TStrings{c.Bounds});
        EXPECT_EQ(client.Objects[0].Styles, TStrings{"CONTINUOUS"});
        const std::vector<TContourCommand>& commands = client.Objects[0].Commands[0];
        EXPECT_EQ(Num(commands[0].Point.x) + "," + Num(commands[0].Point.y), c.Start);
        const TCommandType last = commands.back().CommandType;
        EXPECT_EQ(last == ctCloseByArc || last == ctCloseByLine, c.Closed);
    }
}

// A DIMENSION is drawn by its geometry block, placed at 12/22, with the
// DIMENSION's colour for BYBLOCK; its text feeds DXF_TEXT.
TEST(DxfImport, DimensionsExpandTheirGeometryBlock) {
    const auto run = ReadDxf(
        Dxf("0 SECTION|2 BLOCKS|0 BLOCK|2 *D1|0 LINE|62 0|11 10|0 TEXT|10 4|20 1|40 2|1 10.00|"
            "0 ENDBLK|0 ENDSEC|0 SECTION|2 ENTITIES|0 DIMENSION|8 DIM|2 *D1|62 3|10 10|20 0|"
            "0 DIMENSION|8 DIM|2 *D1|12 5|22 5|0 DIMENSION|8 DIM|2 *MISSING|0 ENDSEC|0 EOF"));
    ASSERT_EQ(run->Error, "");
    ASSERT_EQ(run->Client.Objects.size(), 2u);
    EXPECT_EQ(run->Client.Objects[0].Shapes, (TStrings{"M 0,0 L 10,0", "M 4,1 L 6,1"}));
    EXPECT_EQ(run->Client.Objects[1].Shapes, (TStrings{"M 5,5 L 15,5", "M 9,6 L 11,6"}));
    EXPECT_EQ(run->Client.Objects[0].Values.at("DXF_TEXT"), "10.00");
    EXPECT_EQ(run->File.Refs(TDxfStyleKind::skLine).Item(0).Key.Color, 3);
    EXPECT_EQ(run->File.EntityCount(), 2);
}

// Where a point lies against a recorded shape, as the host would find it.
TPointRelation Relation(const std::vector<TContourCommand>& commands, const TDPoint& p) {
    TContour contour;
    for (const TContourCommand& c : commands)
        contour.AddCommand(c);
    return contour.ContainsPoint(p);
}

// Each HATCH is one area object whose parts are its boundary paths (polyline
// paths; lines, arcs clockwise and not, an elliptic arc; a spline), the outer
// boundary with its holes, in a style named after its pattern and told apart
// by colour. The elevation point and the seed points (10/20 outside the
// paths) are no vertices. Extents to 1e-6 with a tolerance of 1e-9.
TEST(DxfImport, HatchesBecomeOneAreaPerBoundarySet) {
    const auto run = ReadDxf(Fixture("hatches.dxf"), false, true, 1e-9);
    ASSERT_EQ(run->Error, "");
    using TPoints = std::vector<std::pair<TDPoint, TPointRelation>>;
    struct TCase {
        const char* Style;
        const char* Bounds;
        TPoints Points;
    };
    const TCase cases[] = {
        {"ANSI31", "2,2 12,12", {{{3, 3}, prInteriorPoint}, {{7, 7}, prNone}, {{13, 13}, prNone}}},
        {"SOLID",
         "-2,0 15,10",
         {{{14, 5}, prInteriorPoint},
          {{12, 1}, prInteriorPoint},
          {{-1.5, 5}, prInteriorPoint},
          {{5, 5}, prNone},
          {{14, 1}, prNone},
          {{-1.9, 8}, prNone}}},
        {"SOLID_1",
         "0,0 2,2",
         {{{1.3, 1.3}, prInteriorPoint}, {{0.1, 0.1}, prInteriorPoint}, {{1.5, 1.5}, prNone}}}};
    const std::vector<TRecorded>& objects = run->Client.Objects;
    ASSERT_EQ(objects.size(), std::size(cases));
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(objects[i].Shapes.size(), 1u);
        EXPECT_EQ(objects[i].Styles, TStrings{cases[i].Style});
        EXPECT_EQ(objects[i].Bounds, TStrings{cases[i].Bounds});
        for (const auto& [point, relation] : cases[i].Points)
            EXPECT_EQ(Relation(objects[i].Commands[0], point), relation)
                << point.x << "," << point.y;
    }
    EXPECT_EQ(objects[0].Shapes[0], "M 2,2 L 2,12 L 12,12 L 12,2 CL M 5,5 L 9,5 L 9,9 L 5,9 CL");
    // The clockwise half circle is one arc of convexity -1 and meets its
    // neighbours; the hole is the second part.
    EXPECT_EQ(objects[1].Shapes[0].rfind("M 0,10 L 10,10 A 10,0 -1 L 0,0 ", 0), 0u)
        << objects[1].Shapes[0];
    EXPECT_NE(objects[1].Shapes[0].find(" M 6,5 A 4,5 1 CA 1"), std::string::npos);
    const TDxfLayerRef& layer = run->File.LayerRefs().Item(0);
    EXPECT_EQ(StyleNames(layer.Styles(TDxfStyleKind::skHatch)),
              (TStrings{"ANSI31", "SOLID", "SOLID_1"}));
    EXPECT_EQ(run->File.EntityCounts().at("HATCH"), 3);
}

// Hatches inside blocks and under reflections, and counts that lie: a
// count of vertices, edges, knots or paths is never believed beyond what
// the groups hold.
TEST(DxfImport, HatchBoundariesUnderInsertsReflectionsAndHostileCounts) {
    const std::string block =
        "0 SECTION|2 BLOCKS|0 BLOCK|2 H|0 HATCH|2 SOLID|91 1|92 0|93 1|72 2|10 0|20 0|40 1|50 0|"
        "51 360|73 1|97 0|75 1|0 ENDBLK|0 ENDSEC|0 SECTION|2 ENTITIES|";
    struct TCase {
        const char* Entity;
        const char* Shape; // nullptr: the bounds tell
        const char* Bounds;
    };
    const TCase cases[] = {
        {"0 INSERT|2 H", "M 1,0 A -1,0 -1 CA -1", "-1,-1 1,1"},
        // A mirroring placement still gives a clockwise outer ring.
        {"0 INSERT|2 H|41 -1", "M -1,0 A 1,0 -1 CA -1", "-1,-1 1,1"},
        {"0 INSERT|2 H|41 2|42 1", nullptr, "-2,-1 2,1"},
        {"0 HATCH|2 SOLID|230 -1|91 1|92 2|72 1|73 1|93 2|10 0|20 0|42 1|10 2|20 0|42 1|97 0",
         "M 0,0 A -2,0 -1 CA -1", "-2,-1 0,1"},
        {"0 HATCH|2 SOLID|91 1|92 2|72 0|73 1|93 2000000000|10 0|20 0|10 1|20 0|10 1|20 1|97 0|"
         "75 1|98 1|10 9|20 9",
         "M 1,1 L 1,0 L 0,0 CL", "0,0 1,1"},
        {"0 HATCH|2 SOLID|91 2000000000|92 1|93 2000000000|72 1|10 0|20 0|11 1|21 0|72 1|10 1|"
         "20 0|11 0|21 1|97 0|75 1",
         "M 0,1 L 1,0 L 0,0 CL", "0,0 1,1"},
        {"0 HATCH|2 SOLID|91 1|92 1|93 1|72 4|94 3|95 2000000000|96 2000000000|10 0|20 0|10 1|"
         "20 1|97 0|75 1",
         "M 0,0 L 1,1 CL", "0,0 1,1"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Entity);
        const auto run = ReadDxf(Dxf(block + c.Entity + "|0 ENDSEC|0 EOF"), false, true, 1e-9);
        ASSERT_EQ(run->Error, "");
        ASSERT_EQ(run->Client.Objects.size(), 1u);
        if (c.Shape) {
            EXPECT_EQ(run->Client.Objects[0].Shapes, TStrings{c.Shape});
        }
        EXPECT_EQ(run->Client.Objects[0].Bounds, TStrings{c.Bounds});
    }
    const auto empty = ReadDxf(Entities("0 HATCH|2 SOLID|91 1|92 2|93 1|97 0|75 1"));
    EXPECT_TRUE(empty->Client.Objects.empty());
}

TEST(DxfImport, BulgesAndTheirSignUnderReflections) {
    const std::string block =
        "0 SECTION|2 BLOCKS|0 BLOCK|2 B|0 LWPOLYLINE|90 2|10 0|20 0|42 1|10 2|20 0|0 ENDBLK|"
        "0 ENDSEC|0 SECTION|2 ENTITIES|";
    const std::pair<std::string, const char*> cases[] = {
        {"0 INSERT|2 B|10 0|20 0", "M 0,0 A 2,0 1"},
        {"0 INSERT|2 B|10 0|20 0|41 -1", "M 0,0 A -2,0 -1"},
        {"0 INSERT|2 B|10 0|20 0|230 -1", "M 0,0 A -2,0 -1"},
        {"0 INSERT|2 B|10 0|20 0|41 -1|230 -1", "M 0,0 A 2,0 1"},
        {"0 LWPOLYLINE|90 2|10 0|20 0|42 0.5|10 2|20 0|230 -1", "M 0,0 A -2,0 -0.5"},
        {"0 POLYLINE|230 -1|0 VERTEX|10 0|20 0|42 1|0 VERTEX|10 2|20 0|0 SEQEND",
         "M 0,0 A -2,0 -1"},
        {"0 LWPOLYLINE|90 1000000|10 0|20 0|10 1|20 1", "M 0,0 L 1,1"}};
    for (const auto& [entities, shape] : cases) {
        const auto run = ReadDxf(Dxf(block + entities + "|0 ENDSEC|0 EOF"));
        EXPECT_EQ(AllShapes(*run), TStrings{shape}) << entities << run->Error;
    }
}

// An MTEXT takes a field name in both passes, so the TEXT after it feeds the
// field the scan made for it.
TEST(DxfImport, TextFieldNamesStayInStepAcrossAnMText) {
    const auto run = ReadDxf(Dxf("0 SECTION|2 BLOCKS|0 BLOCK|2 B|0 MTEXT|1 note|0 TEXT|40 1|1 12|"
                                 "0 ENDBLK|0 ENDSEC|0 SECTION|2 ENTITIES|0 INSERT|2 B|0 ENDSEC"));
    ASSERT_EQ(run->Client.Objects.size(), 1u);
    EXPECT_EQ(run->Client.Objects[0].Values.at("DXF_TEXT_1"), "12");
    EXPECT_EQ(run->File.LayerRefs().Item(0).FindAttrDef("DXF_TEXT_1")->SqlType(), "INTEGER");
}

// An MTEXT is drawn as a TEXT is, anchored at its insertion point, and stores
// its plain text, its chunks (3) before its end (1).
TEST(DxfImport, MTextIsDrawnAndStoredAsPlainText) {
    const auto run = ReadDxf(Dxf("0 SECTION|2 HEADER|9 $ACADVER|1 AC1021|0 ENDSEC|") +
                             Entities("0 MTEXT|10 2|20 3|40 2|71 5|3 {\\fArial;Жир|"
                                      "1 ный}\\Pвторая|0 MTEXT|10 1|20 1|11 0|21 1|1 up"));
    ASSERT_EQ(run->Error, "");
    EXPECT_EQ(AllShapes(*run), (TStrings{"M 2,3 L 4,3", "M 1,1 L 1,2"}));
    EXPECT_EQ(run->Client.Objects[0].Values.at("DXF_TEXT"), "Жирный\nвторая");
    EXPECT_EQ(run->File.Refs(TDxfStyleKind::skText).Item(0).Key.Align, (TDxfTextAlign{1, 2}));
    EXPECT_EQ(run->File.LayerRefs().Item(0).FindAttrDef("DXF_TEXT")->Size, 13);
}

TEST(DxfImport, UcsOriginShiftsEveryPoint) {
    const auto run = ReadDxf(Dxf("0 SECTION|2 HEADER|9 $UCSORG|10 5|20 5|30 0|0 ENDSEC|"
                                 "0 SECTION|2 ENTITIES|0 LINE|10 5|20 5|11 6|21 7|0 ENDSEC"));
    EXPECT_EQ(AllShapes(*run), TStrings{"M 0,0 L 1,2"});
}

TEST(DxfImport, DosDrawingReadWithOemToAnsi) {
    const auto run = ReadDxf(Fixture("cp866.dxf"), true);
    ASSERT_EQ(run->Error, "");
    ASSERT_EQ(run->Client.Objects.size(), 1u);
    EXPECT_EQ(run->Client.Objects[0].Layer, "Дороги");
    EXPECT_EQ(run->Client.Objects[0].Values.at("DXF_TEXT"), "Улица °");
    EXPECT_EQ(run->File.LayerRefs().Item(0).Groups.GetColor(62, 0), 5);
}

// ---------------------------------------------------------------- encodings

TEST(DxfEncoding, VersionCodePageAndTheOemSwitchChoose) {
    using enum TDxfEncodingSource;
    const std::tuple<const char*, const char*, bool, TCodePage, TDxfEncodingSource> cases[] = {
        {"AC1021", "ANSI_1252", false, TCodePage::cpUtf8, esVersion},
        {"AC1032", "", true, TCodePage::cpUtf8, esVersion},
        {"AC1018", "ANSI_1250", false, TCodePage::cp1250, esCodePage},
        {"AC1015", "ansi_1252", false, TCodePage::cp1252, esCodePage},
        {"AC1009", "ANSI_866", false, TCodePage::cp866, esCodePage},
        {"AC1009", "dos866", false, TCodePage::cp866, esCodePage},
        {"AC1015", "ANSI_1251", true, TCodePage::cp866, esOem},
        {"AC1015", "ANSI_932", false, TCodePage::cp1251, esDefault},
        {"", "", false, TCodePage::cp1251, esDefault},
        {"AC10x", "ANSI_1252", false, TCodePage::cp1252, esCodePage}};
    for (const auto& [version, codePage, oem, chosen, source] : cases) {
        const TDxfEncoding e = ChooseDxfEncoding(version, codePage, oem);
        EXPECT_EQ(e.CodePage, chosen) << version << " " << codePage << " " << oem;
        EXPECT_EQ(e.Source, source) << version << " " << codePage << " " << oem;
    }
}

// The layer's table entry (colour 3) is found under the entity's layer name:
// both were read after the header chose the code page.
TEST(DxfEncoding, EachDrawingReadsItsNamesAndTextsAsUtf8) {
    const std::tuple<const char*, bool, const char*, const char*> cases[] = {
        {"ac1021_utf8.dxf", false, "Границы", "Улица №5, 10°"},
        {"ac1021_utf8.dxf", true, "Границы", "Улица №5, 10°"},
        {"ac1015_ansi1251.dxf", false, "Границы", "Улица №5, 10°"},
        {"unicode_escapes.dxf", false, "Границы", "Улица №5, 10°"},
        {"unicode_escapes.dxf", true, "Границы", "Улица №5, 10°"},
        {"ac1009_ansi1252.dxf", false, "Façades", "Rue de l'Église, 10°"},
        // The user's switch wins over the header of an older drawing.
        {"ac1015_ansi1251.dxf", true, "├ЁрэшЎ√", "╙ышЎр ╣5, 10°"}};
    for (const auto& [fixture, oem, layer, text] : cases) {
        SCOPED_TRACE(std::string(fixture) + (oem ? " with OemToAnsi" : ""));
        const auto run = ReadDxf(Fixture(fixture), oem);
        ASSERT_EQ(run->Error, "");
        ASSERT_EQ(run->Client.Objects.size(), 1u);
        EXPECT_EQ(run->Client.Objects[0].Layer, layer);
        EXPECT_EQ(run->Client.Objects[0].Values.at("DXF_TEXT"), text);
        ASSERT_EQ(run->File.LayerRefs().Count(), 1);
        EXPECT_EQ(run->File.LayerRefs().Item(0).Groups.GetColor(62, 0), 3);
    }
}

TEST(DxfEncoding, HeaderTextsFollowTheCodePageNamedAfterThem) {
    const auto run = ReadDxf(Dxf("0 SECTION|2 HEADER|9 $ACADVER|1 AC1009|9 $PROJECTNAME|1 Caf\xe9|"
                                 "9 $DWGCODEPAGE|3 ANSI_1252|0 ENDSEC|0 EOF"));
    ASSERT_EQ(run->Error, "");
    EXPECT_EQ(run->File.HeaderVariable("$PROJECTNAME")->GetString(1, ""), "Café");
}

TEST(DxfEncoding, Utf8DrawingsTakeABomAndBrokenBytes) {
    const auto run = ReadDxf("\xEF\xBB\xBF" +
                             Dxf("0 SECTION|2 HEADER|9 $ACADVER|1 AC1024|0 ENDSEC|0 SECTION|"
                                 "2 ENTITIES|0 TEXT|8 a\xff|40 1|1 \xd0\xb6\xd0|0 ENDSEC|0 EOF"));
    ASSERT_EQ(run->Error, "");
    ASSERT_EQ(run->Client.Objects.size(), 1u);
    EXPECT_EQ(run->Client.Objects[0].Layer, "a\uFFFD");
    EXPECT_EQ(run->Client.Objects[0].Values.at("DXF_TEXT"), "ж\uFFFD");
}

// ---------------------------------------------------------------- progress and stop

// Asks for a stop once the pass reports more than `at` bytes read.
class TStopAfter : public TProgress {
public:
    explicit TStopAfter(int64_t at) : TProgress(std::chrono::milliseconds(0)), FAt(at) {}

protected:
    void Changed() override {
        if (Done() > FAt) RequestStop();
    }

private:
    int64_t FAt;
};

std::vector<std::string> LayerNames(const TDxfFile& file) {
    std::vector<std::string> names;
    for (int i = 0; i < file.LayerRefs().Count(); ++i)
        names.push_back(file.LayerRefs().Item(i).Name());
    return names;
}

// A stop asked for while the pass reads the third LINE's type ends the pass
// before that LINE: the two before it are kept, nothing after it is read.
TEST(DxfProgress, AStopEndsEachPassBeforeTheNextEntity) {
    const std::string bytes =
        Entities("0 LINE|8 L0|11 1|0 LINE|8 L1|11 1|0 LINE|8 L2|11 1|0 LINE|8 L3|11 1");
    const int64_t third = int64_t(bytes.find("0\nLINE\n8\nL2"));
    const int64_t never = int64_t(bytes.size());
    struct TCase {
        int64_t ScanStop, ImportStop;
        TStrings Layers, Imported;
    };
    const TCase cases[] = {
        {never, never, {"L0", "L1", "L2", "L3"}, {"L0", "L1", "L2", "L3"}},
        {third, never, {"L0", "L1"}, {"L0", "L1", "L2", "L3"}},
        {never, third, {"L0", "L1", "L2", "L3"}, {"L0", "L1"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.ScanStop == never ? "import stopped" : "scan stopped");
        std::istringstream stream(bytes);
        TDxfReader reader(stream, 4096);
        TDxfFile file;
        TStopAfter scanProgress(c.ScanStop), importProgress(c.ImportStop);
        EXPECT_EQ(file.Read(reader, &scanProgress), c.ScanStop == never);
        EXPECT_EQ(LayerNames(file), c.Layers);
        EXPECT_EQ(file.EntityCount(), int64_t(c.Layers.size()));
        TRecordingClient client;
        reader.SeekGroup(file.EntitiesPosition());
        EXPECT_EQ(file.Import(reader, 0, client, "ENDSEC", &importProgress), c.ImportStop == never);
        TStrings imported;
        for (const TRecorded& o : client.Objects)
            imported.push_back(o.Layer);
        EXPECT_EQ(imported, c.Imported);
    }
}

} // namespace
