// Every verb that reads or writes a map does over a database on a server what
// it does over a file: the same command over both ends alike and leaves the
// same objects and rows.

#include "Addons/DxfBridge/tests/DxfTestText.h"
#include "Addons/ShapeLoader/tests/ShapeFixtures.h"
#include "Host/Cli/tests/CliTestFixture.h"
#include "Host/Store/GisStore.h"
#include "Host/Store/tests/PgTestServer.h"
#include "Platform/CodePages.h"
#include "TmLib/Transformer.h"

#include <shapefil.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ServerCommandsTest : public CliTest {
protected:
    // The demonstration map in a file and on the server.
    void SetUp() override {
        // Each test gets a new database on the shared test server. The same demo verb fills both
        // it and the file, so the two start equal.
        CliTest::SetUp();
        FFile = (FFolder / "demo.tgis").string();
        FServer = TPgTestServer::Shared().NewDatabase();
        for (const std::string& db : {FFile, FServer})
            ASSERT_EQ(Run({"db", "demo", db}), 0) << FErr.str();
    }

    // Every object of every layer in order: its layer, its shapes and its
    // rows, one line each. Keys are left out: a server gives up the keys of
    // a rolled-back insert, a file gives them again.
    std::vector<std::string> Contents(const std::string& db) {
        // Lines follow the store order of maps, layers and objects, so the comparison also checks
        // that both ends keep their objects in the same order.
        auto store = TGisStore::Open(db);
        std::vector<std::string> lines;
        for (const TKey map : store->Maps(store->Project().AreaKey))
            for (const TKey layer : store->Layers(map))
                for (const TKey object : store->LayerObjects(layer))
                    lines.push_back(store->Layer(layer).Name + ": " + Shapes(*store, object) +
                                    Rows(*store, layer, object));
        return lines;
    }
    static std::string Shapes(TGisStore& store, TKey object) {
        std::string text;
        for (const TStoredShape& shape : store.ObjectShapes(object)) {
            // Each shape is written as its style name followed by each command's type and
            // coordinates. FormatGeneral turns the numbers into text on both ends.
            text += store.Style(shape.StyleKey).Name + "(";
            for (const TStoredCommand& c : shape.Commands)
                text += std::to_string(static_cast<int>(c.Type)) + " " + FormatGeneral(c.X) + " " +
                        FormatGeneral(c.Y) + ";";
            text += ")";
        }
        return text;
    }
    static std::string Rows(TGisStore& store, TKey layer, TKey object) {
        std::string text;
        // Every row of every table of the layer that belongs to the object is appended, with
        // values separated by spaces.
        for (const TKey table : store.Tables(layer))
            for (const std::vector<TSqlValue>& row : store.ObjectRows(table, object).Rows)
                for (const TSqlValue& v : row)
                    text += " " + ValueText(v);
        return text;
    }
    // Null shows as "-" and binary values as a fixed placeholder, so no bytes of a blob enter the
    // comparison.
    static std::string ValueText(const TSqlValue& v) {
        if (const auto* s = std::get_if<std::string>(&v)) return *s;
        if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
        if (const auto* d = std::get_if<double>(&v)) return FormatGeneral(*d);
        return std::holds_alternative<std::monostate>(v) ? "-" : "<bytes>";
    }

    // The first line that differs, rather than a thousand that do not.
    void ExpectSameContents(const char* verb) {
        // Sizes are compared first. If one list is a prefix of the other, only that size check
        // fails; otherwise mismatch finds the first differing pair and reports only it.
        const std::vector<std::string> file = Contents(FFile), server = Contents(FServer);
        EXPECT_EQ(server.size(), file.size()) << "after " << verb;
        const auto differ = std::mismatch(file.begin(), file.end(), server.begin(), server.end());
        if (differ.first != file.end() && differ.second != server.end()) {
            EXPECT_EQ(*differ.second, *differ.first) << "after " << verb;
        }
    }

    std::string FFile, FServer;
};

const char* const kMif =
    "Version 300\r\nCharset \"WindowsCyrillic\"\r\nDelimiter \",\"\r\n"
    "CoordSys NonEarth Units \"m\"\r\nColumns 2\r\n  \xc8\xec\xff Char(20)\r\n"
    "  Area Decimal(10,2)\r\nData\r\n"
    "Point 1 2\r\n  Symbol (35,0,12)\r\n"
    "Region 1\r\n 3\r\n0 0\r\n4 0\r\n0 9\r\n  Pen (1,2,0)\r\n  Brush (2,255)\r\n";

const char* const kPlan =
    "0 SECTION|2 HEADER|9 $ACADVER|1 AC1021|0 ENDSEC|0 SECTION|2 BLOCKS|0 BLOCK|2 WELL|10 0|20 0|"
    "0 ATTDEF|2 NUM|1 0|70 1|0 CIRCLE|10 0|20 0|40 1|0 ENDBLK|0 ENDSEC|0 SECTION|2 ENTITIES|"
    "0 LINE|8 Дороги|10 0|20 0|11 10|21 0|0 ARC|8 Дороги|10 5|20 5|40 2|50 0|51 135|"
    "0 INSERT|8 Колодцы|2 WELL|10 5|20 5|66 1|0 ATTRIB|2 NUM|1 17|70 1|0 SEQEND|"
    "0 ENDSEC|0 EOF";

TEST_F(ServerCommandsTest, EveryVerbLeavesTheSameMapOverAServerAsOverAFile) {
    // Inputs for every import verb: a MIF pair, a shapefile with one line and one null shape, a
    // DXF plan, a semicolon-separated table whose second row has x as its X, and a point list.
    Write("parcels.mif", kMif);
    Write("parcels.mid", "\"\xd1\xe5\xe2\xe5\xf0\",1.5\r\n\"b\",2\r\n");
    const std::filesystem::path shp = FFolder / "roads.shp";
    WriteShapes(shp, SHPT_ARC, {{SHPT_ARC, {{{0, 0}, {10, 0}}}}, {SHPT_NULL, {}}});
    WriteTable(shp, {{"ID", 'N', 5, 0}, {"NAME", 'C', 20, 0}}, {{"1", "Arbat"}, {"2", "-"}}, "");
    Write("plan.dxf", Dxf(kPlan, "\r\n"));
    Write("points.txt", "Номер;X;Y;Вид;Примечание\n1;10,5;20;репер;у дороги\n2;x;21;репер;\n");
    Write("a.pts", "T1,100.5,200,репер 1\r\nT2,101,201,\r\n");
    const auto at = [&](const char* name) { return (FFolder / name).string(); };
    // The database, and a file for what the verb writes.
    using TArgs =
        std::function<std::vector<std::string>(const std::string& db, const std::string& out)>;
    struct TCase {
        const char* Verb;
        TArgs Args;
        int Status;
    };
    // Each case builds the same command for either end. out is a per-end base path for verbs that
    // write a file.
    const TCase cases[] = {
        {"mif",
         [&](auto db, auto) {
             return std::vector<std::string>{"mif", "import", db, at("parcels.mif")};
         },
         0},
        {"shp",
         [&](auto db, auto) {
             return std::vector<std::string>{"shp", "import", db, shp.string()};
         },
         0},
        {"dxf",
         [&](auto db, auto) {
             return std::vector<std::string>{"dxf", "import", db, at("plan.dxf")};
         },
         0},
        {"text",
         [&](auto db, auto) {
             // The text import is expected to exit 1 on both ends, and the two ends must still
             // agree on output and contents.
             return std::vector<std::string>{"text",
                                             "import",
                                             db,
                                             at("points.txt"),
                                             "--map",
                                             "Кадастровый план",
                                             "--layer",
                                             "Пункты съёмки",
                                             "--delimiter",
                                             ";",
                                             "--captions",
                                             "--x",
                                             "X",
                                             "--y",
                                             "Y",
                                             "--style",
                                             "Пункт",
                                             "--field",
                                             "Номер=Пункты.Номер",
                                             "--encoding",
                                             "utf-8"};
         },
         1},
        {"survey",
         [&](auto db, auto) {
             return std::vector<std::string>{"survey",  "import", db,           at("a.pts"),
                                             "--style", "Пункт",  "--encoding", "utf-8"};
         },
         0},
        {"labels",
         [&](auto db, auto) {
             return std::vector<std::string>{"labels",
                                             "place",
                                             db,
                                             "--layer",
                                             "Участки",
                                             "--base-style",
                                             "Граница участка",
                                             "--label-style",
                                             "Подпись участка",
                                             "--scale",
                                             "1000",
                                             "--indent-x",
                                             "4",
                                             "--indent-y",
                                             "4",
                                             "--length",
                                             "20"};
         },
         0},
        {"check",
         [&](auto db, auto) {
             return std::vector<std::string>{"check", db};
         },
         0},
        {"render",
         [&](auto db, auto out) {
             return std::vector<std::string>{"render", db, out + ".png"};
         },
         0},
        {"export",
         [&](auto db, auto out) {
             return std::vector<std::string>{"db", "export", db, out + ".gpkg"};
         },
         0},
    };
    // Each verb runs first on the file, then on the server. All cases share the same two databases
    // in order, so each later verb works on what the earlier ones stored.
    for (const TCase& c : cases) {
        std::string outputs[2];
        for (int i = 0; i < 2; ++i) {
            const std::string& db = i == 0 ? FFile : FServer;
            const std::string out = at(i == 0 ? "file" : "server");
            EXPECT_EQ(Run(c.Args(db, out)), c.Status) << c.Verb << " over " << db << "\n"
                                                      << FErr.str();
            outputs[i] = FOut.str();
            // Database and output names differ between the two ends, so each is replaced by NAME
            // before the outputs are compared.
            for (const std::string& name : {db, out})
                for (std::size_t p; (p = outputs[i].find(name)) != std::string::npos;)
                    outputs[i].replace(p, name.size(), "NAME");
        }
        EXPECT_EQ(outputs[1], outputs[0]) << c.Verb;
        ExpectSameContents(c.Verb);
    }
    // After every verb has run, the server database must still pass its check.
    EXPECT_EQ(Run({"db", "check", FServer}), 0) << FOut.str();
}

// Two operators import into one server database at once, each into layers
// of its own: both imports succeed whole.
TEST_F(ServerCommandsTest, TwoProcessesImportIntoOneDatabaseAtOnce) {
    // Each shapefile holds 1500 points, with x running up from 0 and y cycling through 0 to 6,
    // plus a one-column table numbering them.
    constexpr int kPoints = 1500;
    std::vector<std::string> files;
    for (const char* name : {"east", "west"}) {
        std::vector<TShapeSpec> points;
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < kPoints; ++i) {
            points.push_back({SHPT_POINT, {{{double(i), double(i % 7)}}}});
            rows.push_back({std::to_string(i)});
        }
        const std::filesystem::path shp = FFolder / (std::string(name) + ".shp");
        WriteShapes(shp, SHPT_POINT, points);
        WriteTable(shp, {{"N", 'N', 6, 0}}, rows, "");
        files.push_back(shp.string());
    }
    std::vector<pid_t> children;
    for (const std::string& file : files) {
        // Each import runs in a forked child that writes its output and errors to files beside its
        // shapefile. _exit ends the child with the verb's status, without returning into the test
        // body or running exit handlers.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::ofstream out(file + ".out"), err(file + ".err");
            const int status = RunTerrim({"shp", "import", FServer, file}, out, err);
            out.close();
            err.close();
            ::_exit(status);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = -1;
        ::waitpid(child, &status, 0);
        // Both children must exit normally with status 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (const std::string& file : files) {
        // Neither child may have written an error; when one did, its output is printed with it.
        std::ifstream err(file + ".err");
        const std::string errors((std::istreambuf_iterator<char>(err)), {});
        std::ifstream out(file + ".out");
        EXPECT_EQ(errors, "") << file << ":\n"
                              << std::string((std::istreambuf_iterator<char>(out)), {});
    }
    // Layers are looked up as east and west, and each must hold every one of its points. The
    // server database must also pass its integrity check.
    auto store = TGisStore::Open(FServer);
    std::map<std::string, std::int64_t> imported;
    for (const TKey map : store->Maps(store->Project().AreaKey))
        for (const TKey layer : store->Layers(map))
            imported[store->Layer(layer).Name] = store->ObjectCount(layer);
    EXPECT_EQ(imported["east"], kPoints);
    EXPECT_EQ(imported["west"], kPoints);
    EXPECT_TRUE(store->CheckIntegrity().empty());
}

} // namespace
