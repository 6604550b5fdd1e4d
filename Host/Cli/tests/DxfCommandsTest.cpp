/*
 * Runs terrim dxf info on small drawings written into the fixture's folder and checks the printed
 * report: layers, styles, attributes, encoding, hatch styles, curve tolerance and, with --import,
 * what an import would make. Each test writes its DXF text with Write, calls Run and matches
 * substrings of FOut or FErr. Status 0 is a finished report, 1 a file that could not be read or a
 * stopped pass, and 2 a usage mistake or missing file. The last test bypasses Run and calls
 * RunDxfInfo with a TProgress subclass that raises SIGINT part way through a pass.
 */
#include "Host/Cli/tests/CliTestFixture.h"

#include "Host/Cli/DxfCommands.h"
#include "Host/Cli/TerminalProgress.h"

#include <gtest/gtest.h>

#include <csignal>
#include <tuple>

namespace {

class DxfCommandsTest : public CliTest {};

// A layer name in code page 1251 on disk; a block with an attribute.
constexpr const char* kPlan =
    "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\nAC1009\r\n9\r\n$EXTMIN\r\n10\r\n0\r\n"
    "20\r\n0\r\n9\r\n$EXTMAX\r\n10\r\n20\r\n20\r\n10\r\n0\r\nENDSEC\r\n"
    "0\r\nSECTION\r\n2\r\nBLOCKS\r\n0\r\nBLOCK\r\n2\r\nTREE\r\n0\r\nCIRCLE\r\n10\r\n0\r\n20\r\n0\r"
    "\n"
    "40\r\n1\r\n0\r\nATTDEF\r\n2\r\nAGE\r\n3\r\nAge\r\n1\r\n10\r\n70\r\n1\r\n0\r\nENDBLK\r\n"
    "0\r\nENDSEC\r\n0\r\nSECTION\r\n2\r\nENTITIES\r\n"
    "0\r\nINSERT\r\n8\r\n\xd1\xe0\xe4\r\n2\r\nTREE\r\n10\r\n5\r\n20\r\n5\r\n"
    "0\r\nLINE\r\n8\r\n\xd1\xe0\xe4\r\n6\r\nDASHED\r\n62\r\n3\r\n10\r\n0\r\n20\r\n0\r\n11\r\n8\r\n"
    "21\r\n2\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n";

// more.dxf has no HEADER, so its version is "(none)", and the layers of both files are listed
// together. The import's bounds come from the shapes and not from the header's $EXTMAX of (20,
// 10): the line ends at (8, 2), and the circle of radius 1 inserted at (5, 5) reaches (6, 6), so
// the union is (0, 0) - (8, 6). AGE is used 0 times because the INSERT carries no ATTRIB.
TEST_F(DxfCommandsTest, InfoShowsTheModelAndWithImportWhatTheImportMakes) {
    const std::string plan = Write("plan.dxf", kPlan);
    const std::string more =
        Write("more.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\nWells\n10\n1\n20\n1\n0\nENDSEC\n");
    ASSERT_EQ(Run({"dxf", "info", plan, more, "--import"}), 0) << FErr.str();
    ExpectOut({"plan.dxf\n  version AC1009\n  encoding no $DWGCODEPAGE: code page 1251\n"
               "  extents (0, 0) - (20, 10)",
               "more.dxf\n  version (none)", "layers: 2\n  Сад\n",
               "DASHED  (colour 3, scale 0, used 1)", "AGE  \"Age\" INTEGER, used 0",
               "DXF_BLOCK_NAME  \"DXF_BLOCK_NAME\" CHAR(5), used 1",
               "  Wells\n    shape styles: 1\n      Point  (used 1)",
               "handled entities: 3\n  INSERT 1\n  LINE 1\n  POINT 1\n",
               "import: 3 objects, 3 shapes, 6 contour commands", "bounds (0, 0) - (8, 6)"});
    EXPECT_TRUE(FErr.str().empty());
}

// An ellipse takes more arcs under a finer tolerance; a tolerance that is not
// a positive number is a usage mistake.
TEST_F(DxfCommandsTest, ToleranceSetsHowCloselyCurvesAreDrawn) {
    // An ellipse of semi-axes 100 and 10, from the major axis end (100, 0) and the ratio 0.1.
    const std::string ellipse = Write("e.dxf", "0\nSECTION\n2\nENTITIES\n0\nELLIPSE\n10\n0\n20\n0\n"
                                               "11\n100\n21\n0\n40\n0.1\n0\nENDSEC\n");
    // Reads the number after "1 shapes, " (10 characters, hence at + 10); std::stoi stops at the
    // space before the next word. A missing line gives -1 so that the comparisons below fail.
    const auto commands = [&](const char* tolerance) {
        FOut.str("");
        EXPECT_EQ(Run({"dxf", "info", ellipse, "--import", "--tolerance", tolerance}), 0);
        const std::string out = FOut.str();
        const size_t at = out.find("1 shapes, ");
        return at == std::string::npos ? -1 : std::stoi(out.substr(at + 10));
    };
    // "0,001" with a comma is read as a decimal number, like "0.1".
    EXPECT_LT(commands("0.1"), commands("0,001"));
    // FOut holds whichever run was evaluated last; both list the ellipse as the one handled
    // entity.
    EXPECT_NE(FOut.str().find("handled entities: 1\n  ELLIPSE 1\n"), std::string::npos);
    EXPECT_LT(commands("0,001"), commands("1e-6"));
    // Zero, a negative value and text are each refused as a usage mistake, without --import; a
    // missing value after --tolerance below is refused the same way.
    for (const char* bad : {"0", "-1", "x"})
        EXPECT_EQ(Run({"dxf", "info", ellipse, "--tolerance", bad}), 2) << bad;
    EXPECT_EQ(Run({"dxf", "info", ellipse, "--tolerance"}), 2);
}

// A hatch's style is named after its pattern and keyed by colour and
// pattern scale; its boundary paths are the parts of one shape.
TEST_F(DxfCommandsTest, InfoShowsHatchStylesAndCounts) {
    // Two boundary paths of three vertices each: the outer triangle (0, 0), (9, 0), (0, 9) sets
    // the bounds, and the inner one inside it adds its commands to the same shape.
    const std::string hatch =
        Write("h.dxf", "0\nSECTION\n2\nENTITIES\n0\nHATCH\n62\n3\n2\nANSI31\n91\n2\n92\n2\n93\n3\n"
                       "10\n0\n20\n0\n10\n9\n20\n0\n10\n0\n20\n9\n92\n2\n93\n3\n10\n1\n20\n1\n"
                       "10\n2\n20\n1\n10\n1\n20\n2\n41\n2\n0\nENDSEC\n");
    ASSERT_EQ(Run({"dxf", "info", hatch, "--import"}), 0) << FErr.str();
    ExpectOut({"    hatch styles: 1\n      ANSI31  (colour 3, scale 2, used 1)\n",
               "handled entities: 1\n  HATCH 1\n",
               "import: 1 objects, 1 shapes, 8 contour commands", "bounds (0, 0) - (9, 9)"});
}

TEST_F(DxfCommandsTest, InfoSaysWhichEncodingItUsedAndWhy) {
    // Each call overwrites d.dxf, so every case reads only its own header.
    const auto drawing = [&](const char* acadVer, const char* dwgCodePage) {
        return Write("d.dxf", std::string("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n") + acadVer +
                                  "\n9\n$DWGCODEPAGE\n3\n" + dwgCodePage + "\n0\nENDSEC\n0\nEOF\n");
    };
    // From the cases: AC1021 gives UTF-8 whatever $DWGCODEPAGE says, an older version follows a
    // known $DWGCODEPAGE, --oem takes precedence over it, and an unknown page falls back to 1251.
    const std::tuple<const char*, const char*, bool, const char*> cases[] = {
        {"AC1021", "ANSI_1252", false, "encoding AC1021: UTF-8\n"},
        {"AC1015", "ANSI_1251", false, "encoding $DWGCODEPAGE ANSI_1251: code page 1251\n"},
        {"AC1015", "ANSI_1252", true, "encoding --oem: code page 866\n"},
        {"AC1015", "ANSI_932", false,
         "encoding $DWGCODEPAGE ANSI_932 (not one we know): code page 1251"}};
    for (const auto& [acadVer, dwgCodePage, oem, line] : cases) {
        std::vector<std::string> args{"dxf", "info", drawing(acadVer, dwgCodePage)};
        if (oem) args.push_back("--oem");
        ASSERT_EQ(Run(args), 0) << FErr.str();
        ExpectOut({line});
    }
}

TEST_F(DxfCommandsTest, BadFilesAndUsage) {
    const std::string bad =
        Write("bad.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n62\nred\n0\nENDSEC\n0\nEOF\n");
    EXPECT_EQ(Run({"dxf", "info", bad}), 1);
    EXPECT_NE(
        FErr.str().find("bad.dxf: Значение \"red\" группы 62 не является целым числом (строка 7)"),
        std::string::npos)
        << FErr.str();
    // A file that does not exist is status 2, not the 1 of an unreadable one.
    EXPECT_EQ(Run({"dxf", "info", (FFolder / "missing.dxf").string()}), 2);
    EXPECT_NE(FErr.str().find("missing.dxf"), std::string::npos);
    // An empty file fails as every unreadable one does.
    EXPECT_EQ(Run({"dxf", "info", Write("empty.dxf", "")}), 1);
    EXPECT_NE(FErr.str().find("empty.dxf: Файл пуст: это не файл DXF"), std::string::npos)
        << FErr.str();
    // With no file at all the usage text is printed.
    EXPECT_EQ(Run({"dxf", "info"}), 2);
    EXPECT_NE(FErr.str().find("terrim dxf info"), std::string::npos);
}

// The entity the end of the file cut is left out of both passes, and both
// say where the file ends.
TEST_F(DxfCommandsTest, InfoSaysWhereADrawingCutShortEnds) {
    const std::string cut = Write("cut.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n11\n1\n"
                                             "0\nLWPOLYLINE\n5\n2B\n90\n3\n10\n0\n20\n0\n");
    ASSERT_EQ(Run({"dxf", "info", cut, "--import"}), 0) << FErr.str();
    const std::string warning = "  warning: " + cut +
                                ": Файл обрывается внутри примитива LWPOLYLINE (дескриптор 2B): "
                                "он пропущен (строка 9)\n";
    ExpectOut({"handled entities: 1\n  LINE 1\n", "import: 1 objects, 1 shapes"});
    const std::string out = FOut.str();
    EXPECT_NE(out.find(warning), std::string::npos) << out;
    // Searching again from "import:" shows the import pass repeats the warning after the read pass
    // gave it.
    EXPECT_NE(out.find(warning, out.find("import:")), std::string::npos) << out;
}

// Ctrl+C as the user presses it part way through a pass: once the pass has
// read past `at` bytes of the stage named `stage`.
class TInterruptAfter : public TProgress {
public:
    TInterruptAfter(std::string stage, int64_t at)
        : TProgress(std::chrono::milliseconds(0)), FStage(std::move(stage)), FAt(at) {}

protected:
    void Changed() override {
        // StopRequested keeps this to one SIGINT: once the stop is requested, later updates no
        // longer raise.
        if (Text() == FStage && Done() > FAt && !StopRequested()) std::raise(SIGINT);
    }

private:
    std::string FStage;
    int64_t FAt;
};

TEST_F(DxfCommandsTest, CtrlCStopsInfoWithStatusOneAndSaysWhatItWasDoing) {
    const std::string plan = Write("plan.dxf", kPlan);
    // The byte offset of the ENTITIES section in kPlan, so that the interrupt comes after the
    // header and blocks.
    const int64_t entities = int64_t(std::string(kPlan).find("ENTITIES"));
    for (const char* stage : {"Чтение чертежа", "Импорт объектов"}) {
        SCOPED_TRACE(stage);
        TInterruptAfter progress(stage, entities);
        // Tied to progress for the loop body, so that the raised SIGINT is expected to become a
        // stop request on it.
        const TStopOnInterrupt stopOnCtrlC(progress);
        FOut.str("");
        FErr.str("");
        // The import pass is on here, since the import stage is one of those interrupted.
        EXPECT_EQ(RunDxfInfo({plan}, true, false, FOut, FErr, progress), 1);
        EXPECT_EQ(FErr.str().find("terrim: " + plan + ": " + kStoppedByUser + " (" + stage + ", "),
                  0u)
            << FErr.str();
        // Nothing of the stopped pass is shown: the import's line only when it ran whole.
        EXPECT_EQ(FOut.str().find("import:"), std::string::npos);
        // The layer list appears only when the read pass finished, that is when the stop came in
        // the import stage.
        EXPECT_EQ(FOut.str().find("layers:") != std::string::npos,
                  std::string(stage) == "Импорт объектов");
    }
}

} // namespace
