/*
 * Tests of the "text import" and "survey import" verbs against a fresh demonstration database.
 * Each test creates the database with Demo, writes input files into the fixture folder, runs the
 * verb through Run, and then checks three things: the exit status, the output or error stream, and
 * the survey layer's objects read back directly with Points. In these tests, 0 means everything
 * was imported, 1 means some lines failed or the file was unusable, and 2 means a mistake was
 * refused before anything was written. Several tests finish with "db check" to show that the
 * database stays consistent after partial or failed imports.
 */
#include "Host/Cli/TextCommands.h"
#include "Host/Cli/tests/CliTestFixture.h"
#include "Host/Store/GisStore.h"
#include "Platform/CodePages.h"
#include "TmLib/Parsers.h"
#include "TmLib/Transformer.h"

namespace {

// The commands against the demonstration database, whose point layer
// "Пункты съёмки" has the style "Пункт" and the table "Пункты" (Номер,
// Высота, Примечание).
class TextCommandsTest : public CliTest {
protected:
    // Creates the demonstration database at a fixed path in the fixture folder through the "db
    // demo" verb. A failure here is only an EXPECT, so the test goes on and its later checks
    // report what went wrong.
    std::string Demo() {
        const std::string db = (FFolder / "demo.tgis").string();
        EXPECT_EQ(Run({"db", "demo", db}), 0) << FErr.str();
        return db;
    }
    // "x y: row values" of every object of the survey layer.
    std::vector<std::string> Points(const std::string& db) {
        // Opens the file directly rather than through a verb, so the check sees only what the
        // import actually committed.
        auto store = TGisStore::Open(db);
        std::vector<std::string> lines;
        // Walks every layer of every map in the project's area and keeps only the survey layer,
        // matched by name.
        for (const TKey map : store->Maps(store->Project().AreaKey))
            for (const TKey layer : store->Layers(map)) {
                if (store->Layer(layer).Name != "Пункты съёмки") continue;
                for (const TKey object : store->LayerObjects(layer)) {
                    const TStoredShapes shapes = store->ObjectShapes(object);
                    // Only the first command of the first shape is read, because these are point
                    // objects. at() throws when an object has no shape or no command, which fails
                    // the test.
                    const TStoredCommand& c = shapes.at(0).Commands.at(0);
                    // Coordinates go through FormatGeneral, so the "10,5" written in a file shows
                    // up here as "10.5".
                    std::string line = FormatGeneral(c.X) + " " + FormatGeneral(c.Y) + ":";
                    // Appends the values of every row of every table of the layer that belongs to
                    // the object. Strings appear as they are and doubles through FormatGeneral;
                    // any other alternative, NULL included, shows as "-".
                    for (const TKey table : store->Tables(layer))
                        for (const auto& row : store->ObjectRows(table, object).Rows)
                            for (const TSqlValue& v : row)
                                line += " " + (std::holds_alternative<std::string>(v)
                                                   ? std::get<std::string>(v)
                                               : std::holds_alternative<double>(v)
                                                   ? FormatGeneral(std::get<double>(v))
                                                   : std::string("-"));
                    lines.push_back(line);
                }
            }
        return lines;
    }
    // Passes when the fragment appears anywhere in the error stream, not only at its start.
    void ExpectErr(const char* part) {
        EXPECT_NE(FErr.str().find(part), std::string::npos) << part << "\n" << FErr.str();
    }
};

using TLines = std::vector<std::string>;

TEST_F(TextCommandsTest, TextLinesBecomePointsWithLineErrorsListed) {
    const std::string db = Demo();
    // FromUtf8 turns the text into code page 1251, so the import has to work out the encoding by
    // itself; it reports it as windows-1251.
    const std::string txt = Write("points.txt", FromUtf8("Номер;X;Y;Вид;Примечание\r\n"
                                                         "1;10,5;20;репер;у дороги\r\n"
                                                         "2;x;21;репер;\r\n"
                                                         "3;12;22;колышек;\r\n"
                                                         "4;13;23;репер;угол\r\n",
                                                         TCodePage::cp1251));
    // Only rows whose "Вид" column is "репер" get a style. The columns Номер and Примечание go
    // into the table fields of the same name, and Высота is left unset. Status 1 shows that some
    // lines failed while others were still imported.
    EXPECT_EQ(Run({"text",
                   "import",
                   db,
                   txt,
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
                   "--classify",
                   "Вид",
                   "--style",
                   "репер=Пункт",
                   "--field",
                   "Номер=Пункты.Номер",
                   "--field",
                   "Примечание=Пункты.Примечание"}),
              1)
        << FErr.str();
    ExpectOut({"encoding windows-1251", "строка 3: \"x\" не является вещественным числом",
               "строк без стиля: 1", "Процесс завершен. Импортировано 2 объектов."});
    // Высота was not mapped, so it shows "-" between the number and the note.
    EXPECT_EQ(Points(db), (TLines{"10.5 20: 1 - у дороги", "13 23: 4 - угол"}));
    // The database must still pass its check after a partial import.
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
}

// UTF-8 files, as Linux writes them, name no encoding: their bytes tell.
TEST_F(TextCommandsTest, Utf8FilesAreReadAsUtf8WithoutBeingTold) {
    const std::string db = Demo();
    // Raw UTF-8 with Cyrillic text and no --encoding option; the import must recognise the
    // encoding from the bytes.
    const std::string txt = Write("utf8.txt", "Номер;X;Y;Вид\r\nЮГ;10,5;20;репер\r\n");
    ASSERT_EQ(Run({"text",        "import",        db,
                   txt,           "--map",         "Кадастровый план",
                   "--layer",     "Пункты съёмки", "--delimiter",
                   ";",           "--captions",    "--x",
                   "X",           "--y",           "Y",
                   "--classify",  "Вид",           "--style",
                   "репер=Пункт", "--field",       "Номер=Пункты.Номер"}),
              0)
        << FErr.str();
    ExpectOut({"encoding UTF-8"});
    // Builds a survey file of seven header lines followed by one record line carrying a name, X, Y
    // and a value.
    std::string sdr;
    for (int i = 0; i < 7; ++i)
        sdr += "header\r\n";
    sdr += "08KI        ЮГ            5000          6000           150.5\r\n";
    // With only --style given, the record's name goes into Номер and its value into Высота, as the
    // second expected line shows.
    ASSERT_EQ(Run({"survey", "import", db, Write("utf8.sdr", sdr), "--style", "Пункт"}), 0)
        << FErr.str();
    ExpectOut({"encoding UTF-8"});
    // Both objects sit in the same layer: the text line with no value, and the survey record with
    // 150.5.
    EXPECT_EQ(Points(db), (TLines{"10.5 20: ЮГ - -", "5000 6000: ЮГ 150.5 -"}));
}

TEST_F(TextCommandsTest, TabbedTextWithNumberedColumnsIntoOneStyle) {
    const std::string db = Demo();
    // Tab-separated with no caption line. The columns are then named "Поле n" counting from 0, so
    // "Поле 1" is the second value (100) and "Поле 2" the third (200).
    const std::string txt = Write("points.txt", "7\t100\t200\n8\t101.5\t201\n");
    ASSERT_EQ(Run({"text", "import", db, txt, "--map", "Кадастровый план", "--layer",
                   "Пункты съёмки", "--x", "Поле 1", "--y", "Поле 2", "--style", "Пункт"}),
              0)
        << FErr.str();
    // No --field is given, so no values follow the colon.
    EXPECT_EQ(Points(db), (TLines{"100 200:", "101.5 201:"}));
}

// Every case adds its own options to the same base, must exit with 2 and print its message, and
// the final check shows that no attempt wrote an object.
TEST_F(TextCommandsTest, UsageMistakesStopBeforeAnythingIsWritten) {
    const std::string db = Demo();
    const std::string txt = Write("points.txt", "X;Y\n1;2\n");
    const std::vector<std::string> base = {
        "text",          "import",      db,  txt,         "--map", "Кадастровый план", "--layer",
        "Пункты съёмки", "--delimiter", ";", "--captions"};
    struct TCase {
        std::vector<std::string> Extra;
        const char* Error;
    };
    // The cases are: a missing --y; an unknown column, where the message lists the columns that do
    // exist; a table field the layer lacks; and a --style value that no line holds in the classify
    // column (X holds only "1").
    const TCase cases[] = {
        {{"--x", "X", "--style", "Пункт"}, "--y is required"},
        {{"--x", "Z", "--y", "Y", "--style", "Пункт"},
         "no column \"Z\"; the columns are \"X\", \"Y\""},
        {{"--x", "X", "--y", "Y", "--style", "Пункт", "--field", "X=Пункты.Цвет"},
         "no field \"Пункты.Цвет\""},
        {{"--x", "X", "--y", "Y", "--classify", "X", "--style", "7=Пункт"},
         "no line has the value \"7\""},
    };
    for (const TCase& c : cases) {
        // Each case starts from a fresh copy of the base, so options from one case never carry
        // into the next.
        std::vector<std::string> args = base;
        args.insert(args.end(), c.Extra.begin(), c.Extra.end());
        EXPECT_EQ(Run(args), 2) << c.Error;
        ExpectErr(c.Error);
    }
    EXPECT_TRUE(Points(db).empty());
}

TEST_F(TextCommandsTest, SurveyFilesIntoTheDefaultFields) {
    const std::string db = Demo();
    // A comma-separated .pts file with a name, X, Y and note on each line. Its name and note go to
    // the default table Пункты, as the first output line reports.
    const std::string pts = Write("a.pts", "T1,100.5,200,репер 1\r\nT2,101,201,\r\n");
    // An empty note (the T2 line) is stored as an empty string, not NULL, which is why the
    // expected line ends in "- " rather than "- -".
    ASSERT_EQ(Run({"survey", "import", db, pts, "--style", "Пункт", "--encoding", "utf-8"}), 0)
        << FErr.str();
    ExpectOut({"table \"Пункты\" (\"Номер\", \"Примечание\")",
               "Процесс завершен. Импортировано 2 объектов."});
    std::string sdr;
    for (int i = 0; i < 7; ++i)
        sdr += "header\r\n";
    sdr += "08KI        S1            5000          6000           150.5\r\n";
    // The extension is in capitals and is still taken as a survey file.
    const std::string sdrFile = Write("b.SDR", sdr);
    ASSERT_EQ(Run({"survey", "import", db, sdrFile, "--style", "Пункт"}), 0) << FErr.str();
    // A report file whose third line holds a non-numeric Y. --name-field and --value-field send
    // the name to Примечание and the value to Высота instead of the defaults.
    const std::string rpt =
        Write("c.rpt", "STN     A,_,1\r\nXYZ     7,8,9.25\r\nXYZ     7,y,9\r\n");
    EXPECT_EQ(Run({"survey", "import", db, rpt, "--style", "Пункт", "--table", "Пункты",
                   "--name-field", "Примечание", "--value-field", "Высота"}),
              1);
    ExpectErr("Строка 3: \"y\" не является вещественным числом");
    // The report contributes one object, "7 8", with its value 9.25 and the name "A1" in
    // Примечание; its bad line is skipped and the import exits with 1.
    EXPECT_EQ(Points(db), (TLines{"100.5 200: T1 - репер 1", "101 201: T2 - ",
                                  "5000 6000: S1 150.5 -", "7 8: - 9.25 A1"}));
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
    // A .txt extension is not a survey type, so the verb refuses it with status 2.
    EXPECT_EQ(Run({"survey", "import", db, Write("d.txt", "A,1,2\n"), "--style", "Пункт"}), 2);
    ExpectErr("Неизвестный тип файла");
}

// Files that are not what the verbs read end in a clear message, never a
// crash, and leave nothing half-written.
TEST_F(TextCommandsTest, BadFilesEndInAClearMessage) {
    // The same database receives every case, so the final empty-layer check and "db check" cover
    // all the failed imports together.
    const std::string db = Demo();
    std::string binary;
    // 3000 bytes of varied values, none of which form meaningful text lines.
    for (int i = 0; i < 3000; ++i)
        binary += char((i * 7919) % 256);
    struct TCase {
        std::string Verb;
        std::string File;
        std::string Bytes;
        int Status;
        const char* Message;
    };
    // Each case lists the verb, the file name, its contents, the expected exit status and a
    // fragment looked for in the output. An empty survey file is not an error (status 0), while an
    // empty text file is (status 1). Too-long lines are kMaxLineLength plus one.
    const TCase cases[] = {
        {"text", "empty.txt", "", 1, "файл пуст"},
        {"text", "long.txt", std::string(kMaxLineLength + 1, '1'), 1, "строка 1: Слишком длинная"},
        {"text", "binary.txt", binary, 1, "Процесс завершен. Импортировано 0 объектов."},
        {"survey", "empty.sdr", "", 0, "Импортировано 0 объектов."},
        {"survey", "binary.pts", binary, 1, "Строка 1: "},
        {"survey", "long.rpt", std::string(kMaxLineLength + 1, 'S'), 1,
         "Строка 1: Слишком длинная"},
    };
    for (const TCase& c : cases) {
        const std::string file = Write(c.File.c_str(), c.Bytes);
        // The text verb takes "Поле 0" for both X and Y so the command is valid whatever the file
        // holds. The survey verb chooses its reader by the extension.
        const std::vector<std::string> args =
            c.Verb == "text"
                ? std::vector<std::string>{"text",    "import",        db,
                                           file,      "--map",         "Кадастровый план",
                                           "--layer", "Пункты съёмки", "--x",
                                           "Поле 0",  "--y",           "Поле 0",
                                           "--style", "Пункт"}
                : std::vector<std::string>{"survey", "import", db, file, "--style", "Пункт"};
        EXPECT_EQ(Run(args), c.Status) << c.File << "\n" << FErr.str();
        // The fragment is searched in stdout and stderr together, because the summary lines go to
        // stdout and the line errors to stderr.
        EXPECT_NE((FOut.str() + FErr.str()).find(c.Message), std::string::npos)
            << c.File << "\n"
            << FOut.str() << FErr.str();
    }
    EXPECT_TRUE(Points(db).empty());
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
}

} // namespace
