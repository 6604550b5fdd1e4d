/*
 * Drives the labelling dialog against a host session. One test checks the starting state of every
 * control. One runs the dialog through the add-on's command with a turned and mirrored view. One
 * feeds it bad inputs in turn and checks that each is shown in a message box while the dialog
 * stays open. The helpers fill the controls as a user would and read a label back as rounded text.
 */
#include "Addons/LabelPlacer/Ui/LabelPlacersDialog.h"

#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Addons/LabelPlacer/LabelPlacerAddOn.h"
#include "Host/Model/HostSession.h"
#include "Host/Store/StoreIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

using C = TM2ContourCommand;
using TTexts = std::vector<std::string>;

// The fixture's layer of parcels is the active one: its boundary style
// "Граница", a label style "Подпись" with a text painter and a style
// "Прочее" without one; two 100 m parcels, the first at (0, 0), inside the
// project's area.
class LabelPlacersDialogTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        FLabel = AddStyle("Подпись", true);
        AddStyle("Прочее", false);
        // The active layer must be set for the dialog to list its styles. The area bounds cover
        // both parcels, so the all-objects scope finds them.
        FSession->Store().SetActiveLayer(*ParseId(TIdKind::ikLayer, FLayer.Get()));
        FSession->Store().SetAreaBounds(FSession->Store().Project().AreaKey, {-10, -10, 300, 200});
        FParcels = {AddObject(Square(0, 0, 100)), AddObject(Square(120, 0, 100))};
        FHost = {TM2GISDatabase(FDatabase), TM2MapProject(FProject), TM2MapObjects(FObjects),
                 TM2MapView(FView)};
    }
    TM2ID AddStyle(const char* name, bool text) {
        TM2StyleAttrs attrs{};
        attrs.Name.Set(name);
        TM2ID id{};
        EXPECT_EQ(FDatabase->i_AddStyle(FLayer, attrs, &id), S_OK) << ErrorText();
        if (text) {
            TM2PainterAttrs painter{};
            painter.PainterType = kptText;
            TM2GISDatabase(FDatabase).GetStyle(id).AddPainter(painter);
        }
        return id;
    }
    // Ticks the base styles by name, chooses the label style and the scope,
    // and types the sizes (indents, length, scale).
    static void Fill(TLabelPlacersForm& form, const TTexts& bases, int label, int scope,
                     const TTexts& sizes) {
        for (int i = 0; i < form.BaseStyles->count(); ++i) {
            // Ticks exactly the styles named in bases and clears the rest, so one form can be
            // refilled between cases.
            const bool ticked = std::find(bases.begin(), bases.end(),
                                          ToUtf8(form.BaseStyles->item(i)->text())) != bases.end();
            form.BaseStyles->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        }
        form.LabelStyle->setCurrentIndex(label);
        form.ScopeItems[scope]->setChecked(true);
        QLineEdit* edits[] = {form.HorIndent, form.VerIndent, form.LengthEdit, form.ScaleEdit};
        // Only the first sizes.size() fields are typed. The others keep whatever they held,
        // including the previous case's values.
        for (std::size_t i = 0; i < sizes.size(); ++i)
            edits[i]->setText(FromUtf8(sizes[i]));
    }
    // The baseline stored with the label style, as "x1 y1 x2 y2"; empty for none.
    std::string Label(const TM2ID& object) const {
        const TM2ShapeList shapes = FHost.Objects.GetObjectShapeList(object);
        for (std::int32_t i = 0; i < shapes.Count(); ++i) {
            // Only the first shape in the label style is read; an object without one gives the
            // empty string.
            if (!SameID(shapes.StyleIDs(i), FLabel)) continue;
            std::ostringstream text;
            const TM2Contour contour = shapes.Contours(i);
            for (std::int32_t c = 0; c < contour.Count(); ++c) {
                const TM2Point p = contour.GetCommand(c).Arguments.Point;
                // Millimetres are plenty to tell the points apart.
                text << (c ? " " : "") << std::round(p.X * 1000) / 1000 << " "
                     << std::round(p.Y * 1000) / 1000;
            }
            return text.str();
        }
        return "";
    }
    static void Shot(QWidget& form, const char* name) {
        // Saves a picture of the form only when the environment variable names a folder; otherwise
        // nothing is written.
        if (const char* folder = std::getenv("TERRIM_UI_SHOTS"))
            form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    TLabelHost FHost;
    TM2ID FLabel{};
    std::vector<TM2ID> FParcels;
};

TEST_F(LabelPlacersDialogTest, OffersTheActiveLayersStylesAndStartsFromOne) {
    TLabelPlacersForm form(FHost, FMainWindow.get());
    EXPECT_EQ(form.windowTitle(), "Автоматическая установка подписей");
    TTexts bases;
    for (int i = 0; i < form.BaseStyles->count(); ++i)
        bases.push_back(ToUtf8(form.BaseStyles->item(i)->text()) +
                        (form.BaseStyles->item(i)->checkState() == Qt::Checked ? " [x]" : ""));
    EXPECT_EQ(bases, (TTexts{"Граница", "Подпись", "Прочее"}));
    ASSERT_EQ(form.LabelStyle->count(), 1);
    EXPECT_EQ(form.LabelStyle->itemText(0), "Подпись");
    // No label style is preselected, even though only one is offered.
    EXPECT_EQ(form.LabelStyle->currentIndex(), -1);
    EXPECT_EQ(form.LabelStyleIDs(), std::vector<TM2ID>{FLabel});
    EXPECT_TRUE(form.ScopeItems[0]->isChecked());
    EXPECT_EQ(form.ScopeItems[2]->text(), "Всех объектоы активного слоя");
    for (QLineEdit* edit : {form.HorIndent, form.VerIndent, form.LengthEdit, form.ScaleEdit})
        EXPECT_EQ(edit->text(), "1");
    EXPECT_TRUE(form.ReplaceExisting->isChecked());
    form.show();
    EXPECT_FALSE(form.ProgressBar->isVisible());
    EXPECT_FALSE(form.ProgressLabel->isVisible());
    // Fills in a typical set of choices before the shot, so the picture shows a completed dialog.
    Fill(form, {"Граница"}, 0, 2, {"2", "3", "20", "2000"});
    Shot(form, "labelplacer-dialog");
}

// Through the add-on's command, with the view turned a quarter and
// mirrored (90 and 0): 2 and 3 mm at 1:2000 are (−6, −4) m from the corner.
TEST_F(LabelPlacersDialogTest, TheCommandsDialogLabelsTheObjectsAndCloses) {
    FSession->View().Direction1 = 90;
    FSession->View().Direction2 = 0;
    TLabelPlacerAddOn addon;
    addon.Initialize(TM2AddOnManager(FManager));
    TM2MacroAttrsList list;
    addon.GetMacroList(list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).Name.Get(), "SetObjectLabel");
    EXPECT_EQ(list.Items(0).ToolbarName.Get(), "Сервис");
    bool closed = false;
    // Runs when the modal dialog appears inside ExecuteMacro. The counts are checked here because
    // the form is gone once exec returns.
    FModals->Expect([&](QWidget& window) {
        auto& form = dynamic_cast<TLabelPlacersForm&>(window);
        QObject::connect(&form, &QDialog::accepted, [&] { closed = true; });
        Fill(form, {"Граница"}, 0, 2, {"2", "3", "20", "2000"});
        form.ExecuteButton->click();
        // Both parcels get a new label from the one run.
        EXPECT_EQ(form.Counts().Labelled, 2);
    });
    addon.ExecuteMacro(kSetObjectLabelCommand, 0);
    // No plans left shows that the dialog was opened exactly once.
    EXPECT_EQ(FModals->PlansLeft(), 0u);
    EXPECT_TRUE(closed);
    // The end lies 20 mm = 40 m further along: (44, −6) after the mirror turns by −90° to (−6,
    // −44). The second parcel shifts both points by 120 in x.
    EXPECT_EQ(Label(FParcels[0]), "-6 -4 -6 -44");
    EXPECT_EQ(Label(FParcels[1]), "114 -4 114 -44");
    addon.Uninitialize();
}

TEST_F(LabelPlacersDialogTest, AMistakeIsShownAndTheDialogStaysOpen) {
    // A third object's boundary starts by closing: the run stops there.
    const TM2ID broken =
        AddObject(Shapes({C::CloseByLine(), C::MoveTo({50, 50}), C::LineTo({60, 50})}, FStyle));
    // The cases run in order on one form, each passing the check the one before failed: no label
    // style, no base style, zero scale, an empty selection, an unreadable number, then the broken
    // object.
    const struct {
        TTexts Bases;
        int Label, Scope;
        TTexts Sizes;
        const char* Says;
    } cases[] = {
        {{}, -1, 0, {"x"}, kNoLabelStyleText},
        {{}, 0, 0, {}, kNoBaseStyleText},
        {{"Граница"}, 0, 2, {"1", "1", "1", "0"}, kZeroScaleText},
        {{"Граница"}, 0, 0, {"1", "1", "1", "500"}, kNoObjectsText},
        {{"Граница"}, 0, 2, {"1,5", "x"}, "\"x\" не является числом"},
        {{"Граница"}, 0, 2, {"1", "1", "1", "500"}, kCloseFirstText},
    };
    TLabelPlacersForm form(FHost, FMainWindow.get());
    form.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        Fill(form, c.Bases, c.Label, c.Scope, c.Sizes);
        // Answers the coming message box with OK so that the click returns.
        Messages().Plan(TMsgResult::mrOk);
        form.ExecuteButton->click();
        ASSERT_FALSE(Messages().Shown().empty());
        EXPECT_EQ(Messages().Shown().back().Box.Text, c.Says);
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.ProgressBar->isVisible());
    }
    // What was stored before the broken object stays.
    EXPECT_EQ(Label(FParcels[0]), "0.5 0.5 1 0.5");
    // At 1:500 each millimetre is 0.5 m, so a baseline starts (0.5, 0.5) from a parcel's corner
    // and runs 0.5 m along x.
    EXPECT_EQ(Label(FParcels[1]), "120.5 0.5 121 0.5");
    EXPECT_EQ(Label(broken), "");
    // These counts come from the last, failed run, which the dialog recorded before showing the
    // error.
    EXPECT_EQ(form.Counts().Labelled, 2);
}

} // namespace
