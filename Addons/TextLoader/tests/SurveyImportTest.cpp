/*
 * Tests ImportSurveyPoints against a real survey layer (style, table with Номер, Высота and
 * Примечание) that AddSurveyLayer builds in SetUp. The map objects are wrapped in TObjectsSpy so a
 * test can see how objects and rows were grouped into batches (Brackets, RowsInBrackets) and how
 * often rows were written (RowCalls). Import feeds a text through MakeSurveyInput in cp1251 and
 * targets the style, its layer and the table, with Номер as the name field and a chosen value
 * field. Objects and Row then read the results back through the session store.
 */
#include "Addons/TextLoader/SurveyImport.h"
#include "Addons/TextLoader/tests/ObjectsSpy.h"
#include "Addons/TextLoader/tests/SurveyLayer.h"
#include "Host/Model/tests/HostTestFixture.h"
#include "TmLib/Transformer.h"

#include <fstream>
#include <sstream>

namespace {

class SurveyImportTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        const TSurveyLayer survey = AddSurveyLayer(*FDatabase, FMap);
        FPoints = survey.Layer;
        FPoint = survey.Style;
        FTable = survey.Table;
        FSpy = MakeComObject<TObjectsSpy>(FObjects);
    }

    // The target sends each point's name to Номер and the value given by the reader to valueField,
    // for example Примечание for PTS notes or Высота for RPT elevations.
    TSurveyImportResult Import(TSurveyKind kind, const std::string& text, const char* valueField) {
        const auto input =
            MakeSurveyInput(kind, std::make_unique<std::istringstream>(text), TCodePage::cp1251);
        TSurveyTarget target{FPoint, StyleLayer(TM2GISDatabase(FDatabase), FPoint), FTable, "Номер",
                             valueField};
        TProgress progress;
        return ImportSurveyPoints(*input, kind, target,
                                  TM2MapObjects(TComPtr<IM2MapObjects>(FSpy.Get())), progress);
    }
    std::vector<TKey> Objects() {
        return FSession->Store().LayerObjects(*ParseId(TIdKind::ikLayer, FPoints.Get()));
    }
    // "name value" of the object's row.
    std::string Row(TKey object) {
        const TSemRows rows =
            FSession->Store().ObjectRows(*ParseId(TIdKind::ikTable, FTable.Get()), object);
        // A missing or duplicate row shows up in the compared string, for example "rows: 0",
        // rather than as an index error.
        if (rows.Rows.size() != 1) return "rows: " + std::to_string(rows.Rows.size());
        std::string text;
        // Strings are joined as they are and doubles go through FormatGeneral. Anything else, such
        // as an unfilled column, becomes "-", so "P249 - note 249" is Номер, an empty Высота, then
        // Примечание.
        for (const TSqlValue& v : rows.Rows[0])
            text += (text.empty() ? "" : " ") +
                    (std::holds_alternative<std::string>(v) ? std::get<std::string>(v)
                     : std::holds_alternative<double>(v)    ? FormatGeneral(std::get<double>(v))
                                                            : std::string("-"));
        return text;
    }

    TM2ID FPoints{}, FPoint{}, FTable{};
    TComPtr<TObjectsSpy> FSpy;
};

TEST_F(SurveyImportTest, TwoHundredFiftyPointsGoInBatchesOfAHundredWithTheirRows) {
    std::string pts;
    for (int i = 0; i < 250; ++i)
        pts += "P" + std::to_string(i) + "," + std::to_string(i) + ",0,note " + std::to_string(i) +
               "\r\n";
    // 250 lines in batches of 100 give 100, 100 and a remainder of 50, and each batch's rows land
    // in the same bracket as its objects.
    const TSurveyImportResult r = Import(TSurveyKind::skPts, pts, "Примечание");
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.Objects, 250);
    EXPECT_EQ(FSpy->Brackets, (std::vector<int>{100, 100, 50}));
    EXPECT_EQ(FSpy->RowsInBrackets, (std::vector<int>{100, 100, 50}));
    const std::vector<TKey> objects = Objects();
    ASSERT_EQ(objects.size(), 250u);
    EXPECT_EQ(Row(objects[249]), "P249 - note 249");
}

TEST_F(SurveyImportTest, ElevationsAreRealsAndAConversionErrorKeepsThePendingBatch) {
    const std::string rpt = "STN     S,_,1\r\nXYZ     1,2,3.5\r\nXYZ     4,5,6\r\nXYZ     7,x,9\r\n"
                            "XYZ     10,11,12\r\n";
    const TSurveyImportResult r = Import(TSurveyKind::skRpt, rpt, "Высота");
    EXPECT_EQ(r.Error, "Строка 4: \"x\" не является вещественным числом");
    EXPECT_EQ(r.Objects, 2);
    const std::vector<TKey> objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(Row(objects[0]), "S1 3.5 -");
    EXPECT_EQ(Row(objects[1]), "S1 6 -");
}

// With kNoID as the table and empty field names, points still get geometry, but no row call
// reaches the map objects.
TEST_F(SurveyImportTest, WithoutATableOnlyGeometry) {
    const auto input = MakeSurveyInput(
        TSurveyKind::skPts, std::make_unique<std::istringstream>("A,1,2\r\n"), TCodePage::cp1251);
    TProgress progress;
    const TSurveyImportResult r =
        ImportSurveyPoints(*input, TSurveyKind::skPts, {FPoint, FPoints, kNoID, "", ""},
                           TM2MapObjects(TComPtr<IM2MapObjects>(FSpy.Get())), progress);
    EXPECT_EQ(r.Objects, 1);
    EXPECT_EQ(FSpy->RowCalls, 0);
}

// Each refusal passes every earlier check, for example an existing .pts file with no style gives
// the style message. This shows the checks run as style, empty path, existence, then file type.
TEST_F(SurveyImportTest, ChoicesAreCheckedInOrder) {
    const std::filesystem::path pts = FFolder / "a.pts", txt = FFolder / "a.txt";
    std::ofstream(pts) << "A,1,2\n";
    std::ofstream(txt) << "A,1,2\n";
    const auto refusal = [](const TM2ID& style, const std::filesystem::path& file) {
        try {
            CheckSurveyChoices(style, file);
        } catch (const Exception& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(refusal(kNoID, pts), "Стиль не задан");
    EXPECT_EQ(refusal(FPoint, ""), "Импортируемый файл не задан");
    EXPECT_EQ(refusal(FPoint, FFolder / "none.pts"), "Файл не существует");
    EXPECT_EQ(refusal(FPoint, txt), "Неизвестный тип файла");
    EXPECT_EQ(refusal(FPoint, pts), "accepted");
}

} // namespace
