/*
 * Implements the tracing pad. The pad owns a graph of zone boundaries in FGraph and a list of the
 * object IDs whose zones it added. The first time tracing is switched on, it creates a
 * TGullyEditor over that graph and hands it to the map view, which then owns it. Every command
 * runs through Run, which shows an exception instead of letting it escape the Qt slot. After each
 * command, and on each notice from the add-on or the editor, DoSetEnabled recomputes the enabled
 * states from three facts: zones held, trace points held and objects selected. The zone width and
 * the window placement are loaded from the user profile in the constructor and written back in the
 * destructor. Hide and show events pause and resume tracing.
 */
#include "Addons/Trace/Ui/TracePadForm.h"

#include "AddonLib/AddOnUtils.h"
#include "AddonLib/Ui/FloatEdit.h"
#include "AddonLib/Ui/FormPlacement.h"
#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/SelectInTreeView.h"
#include "Addons/Trace/Ui/SettingsForm.h"
#include "TmLib/Parsers.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr const char* kPlacementKey = "TraceFormLTWH";
constexpr const char* kZoneSizeKey = "TraceBufferZoneSize";
constexpr const char* kNoStyleText = "Не выбран стиль создаваемого объекта.";
constexpr std::array<const char*, 3> kStates = {"normal", "minimized", "maximized"};
// Pixel size of toolbar icons; the glyph font is 4 pixels smaller so that the glyph fits inside.
constexpr int kIconSize = 20;

// A toolbar picture: one glyph drawn in the middle.
QIcon GlyphIcon(const QString& glyph) {
    QPixmap pixmap(kIconSize, kIconSize);
    // The transparent fill leaves only the glyph visible on the toolbar.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(kIconSize - 4);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x20, 0x40, 0x80));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

// "left top width height state" of the pad's normal place.
std::string PlacementText5(const QWidget& form) {
    // Uses the Normal rectangle, so a maximised pad still remembers its restored place, for
    // example "100 80 260 320 maximized". Four ints of at most 11 characters each, four spaces and
    // a state word of at most 9 letters make 57 characters, well under 96.
    const TFormPlacement p = PlacementOf(form);
    char text[96];
    std::snprintf(text, sizeof text, "%d %d %d %d %s", p.Normal.left(), p.Normal.top(),
                  p.Normal.width(), p.Normal.height(), kStates[static_cast<std::size_t>(p.State)]);
    return text;
}

// Back onto the desktop's work area when the remembered place lies off it.
void KeepOnScreen(QWidget& form) {
    // The screen under the pad's centre is used, falling back to the primary screen; with no
    // screen at all the pad is left where it is.
    const QScreen* screen = QGuiApplication::screenAt(form.geometry().center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect place = form.geometry();
    // The size is bounded first, so the upper limit of each clamp is never below its lower limit,
    // which std::clamp requires. For example, with an area 1920 wide, a pad 300 wide at left 1800
    // gets a limit of 1919 - 300 + 1 = 1620 and is moved to 1620.
    place.setSize(place.size().boundedTo(area.size()));
    place.moveLeft(std::clamp(place.left(), area.left(), area.right() - place.width() + 1));
    place.moveTop(std::clamp(place.top(), area.top(), area.bottom() - place.height() + 1));
    if (place != form.geometry()) form.setGeometry(place);
}

} // namespace

TTracePadForm::TTracePadForm(TTraceAddOn& addOn, QWidget* parent)
    : TM2AddonForm(parent), FAddOn(addOn), FTerrim(TerrimOf(addOn)),
      FGraph(std::make_unique<TGConnectGraph>()) {
    // BuildWindow must come first because DoSetEnabled and LoadParams use the controls it creates.
    // SetPad comes last, so the add-on's notices reach only a fully built pad.
    BuildWindow();
    DoSetEnabled();
    LoadParams();
    setSizeGripEnabled(true);
    FAddOn.SetPad(this);
}

TTracePadForm::~TTracePadForm() {
    // Unregistered first, so that no selection notice reaches a pad that is being destroyed.
    FAddOn.SetPad(nullptr);
    if (FEditor) {
        // The view may still call the editor: it must no longer reach the graph.
        TGullyEditor* editor = std::exchange(FEditor, nullptr);
        editor->Detach();
        try {
            FAddOn.MapView().RemoveEditor(editor->IEditor());
        } catch (const std::exception&) {
            // A view already gone holds no editor; the detached one harms nothing.
        }
    }
    // The controls are still alive here, because child widgets are destroyed only after this body,
    // in the QWidget destructor.
    SaveParams();
}

QAction* TTracePadForm::MakeAction(const char* name, const QString& caption, const QString& hint,
                                   const QString& glyph, void (TTracePadForm::*run)()) {
    auto* action = new QAction(GlyphIcon(glyph), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    // The member pointer is bound into the slot, so each action runs through Run and any failure
    // is shown, not thrown.
    connect(action, &QAction::triggered, this, [this, run] { Run(run); });
    ToolBar->addAction(action);
    return action;
}

void TTracePadForm::BuildWindow() {
    setWindowTitle(QStringLiteral("Трассировка"));
    auto* layout = new QVBoxLayout(this);
    ToolBar = new QToolBar(this);
    ToolBar->setIconSize(QSize(kIconSize, kIconSize));
    layout->addWidget(ToolBar);
    AddSelectedObjectsToBZListAction =
        MakeAction("AddSelectedObjectsToBZListAction", "Добавить буферную зону",
                   "Добавить буферную зону к выделенному контуру", "+", &TTracePadForm::AddZones);
    RemoveObjectFromBZListAction =
        MakeAction("RemoveObjectFromBZListAction", "Удалить буферные зоны",
                   "Удалить все буферные зоны", "−", &TTracePadForm::RemoveZones);
    ToolBar->addSeparator();
    UndoTracePointAction = MakeAction("UndoTracePointAction", "Отменить последнюю обрисовку",
                                      "Отменить последнее действие, связанное с обрисовкой", "↶",
                                      &TTracePadForm::UndoPoint);
    UndoAllTracePointsAction = MakeAction("UndoAllTracePointsAction", "Отменить все обрисовки",
                                          "Отменить все действия, связанные с обрисовкой", "⟲",
                                          &TTracePadForm::UndoAllPoints);
    ToolBar->addSeparator();
    SelectNewObjectStyleAction =
        MakeAction("SelectNewObjectStyleAction", "Выбрать стиль",
                   "Выбрать стиль для нового объекта", "S", &TTracePadForm::SelectStyle);
    CreateObjectAction =
        MakeAction("CreateObjectAction", "Создать пространственный объект",
                   "Создать пространственный объект", "✓", &TTracePadForm::CreateObject);
    ToolBar->addSeparator();
    SettingsAction =
        MakeAction("SettingsAction", "Настройки", "Настройки", "⚙", &TTracePadForm::OpenSettings);

    NewObjectStyleLabel = new QLabel(QString::fromUtf8(kNoStyleText), this);
    NewObjectStyleLabel->setObjectName(QStringLiteral("NewObjectStyleLabel"));
    NewObjectStyleLabel->setWordWrap(true);
    layout->addWidget(NewObjectStyleLabel);

    // The tracing box reacts to clicked, which comes only from the user. The hide and show events
    // change it with setChecked and then call TraceOnClicked themselves.
    CheckBoxTraceOn =
        new QCheckBox(QStringLiteral("Показать буферную зону и начать обрисовку"), this);
    CheckBoxTraceOn->setObjectName(QStringLiteral("CheckBoxTraceOn"));
    CheckBoxAlong = new QCheckBox(QStringLiteral("Обрисовывать вдоль буферной зоны"), this);
    CheckBoxAlong->setObjectName(QStringLiteral("CheckBoxAlong"));
    CheckBoxAlong->setChecked(true);
    CheckBoxCloseBy = new QCheckBox(QStringLiteral("Создавать замкнутый контур"), this);
    CheckBoxCloseBy->setObjectName(QStringLiteral("CheckBoxCloseBy"));
    for (QCheckBox* box : {CheckBoxTraceOn, CheckBoxAlong, CheckBoxCloseBy})
        layout->addWidget(box);
    connect(CheckBoxTraceOn, &QCheckBox::clicked, this,
            [this] { Run(&TTracePadForm::TraceOnClicked); });
    // These two use toggled, so a programmatic setChecked, as the tests use, also reaches the
    // editor. Before the editor exists, the values are applied when it is created.
    connect(CheckBoxAlong, &QCheckBox::toggled, this, [this](bool on) {
        if (FEditor) FEditor->SetBoolTrace(on);
    });
    connect(CheckBoxCloseBy, &QCheckBox::toggled, this, [this](bool on) {
        try {
            if (FEditor) FEditor->SetCloseCreatingContour(on);
        } catch (const std::exception& e) {
            ShowException(e);
        }
    });

    auto* zoneRow = new QGridLayout;
    zoneRow->addWidget(new QLabel(QStringLiteral("Буферная зона (м):"), this), 0, 0);
    BufferZoneEdit = new TFloatEdit(this);
    BufferZoneEdit->setObjectName(QStringLiteral("BufferZoneEdit"));
    zoneRow->addWidget(BufferZoneEdit, 0, 1);
    layout->addLayout(zoneRow);
    layout->addStretch(1);
}

void TTracePadForm::Run(void (TTracePadForm::*command)()) {
    try {
        (this->*command)();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TTracePadForm::EditorDestroyed() {
    FEditor = nullptr;
    try {
        DoSetEnabled();
    } catch (const std::exception&) {
        // The view goes with its database: the states follow at the next notice.
    }
}

// For example, with zones held and no editor, only the tracing box and the remove command depend
// on true. The undo and create commands stay disabled until the trace has a point. The style and
// settings commands are never disabled.
void TTracePadForm::DoSetEnabled() {
    const bool haveZones = !FListObject.empty();
    const bool havePoints = FEditor && FEditor->Trace().Count() > 0;
    bool selected = false;
    // Without a map view there can be no selection, so adding zones stays disabled.
    if (FAddOn.MapView().Assigned())
        selected = FAddOn.MapView().GetSelectedObjectList().Count() > 0;
    AddSelectedObjectsToBZListAction->setEnabled(selected);
    CheckBoxTraceOn->setEnabled(haveZones);
    UndoTracePointAction->setEnabled(havePoints);
    UndoAllTracePointsAction->setEnabled(havePoints);
    CreateObjectAction->setEnabled(havePoints);
    RemoveObjectFromBZListAction->setEnabled(haveZones);
}

void TTracePadForm::AddZones() {
    const TM2IDsList selected = FAddOn.MapView().GetSelectedObjectList();
    // Thrown to Run, which shows this text in a box.
    if (selected.Count() == 0) throw Exception("Необходимо выбрать объекты");
    // The width text is parsed here, so a malformed width throws before the graph is touched.
    const double width = StrToRealAnySep(ToUtf8(BufferZoneEdit->text()));
    TTMContourEnumAdd(selected, &FAddOn, *FGraph, width).Enumerate();
    // IDs already listed are skipped, so adding the same parcel twice lists it only once.
    for (const TM2ID& id : selected.ToVector())
        if (std::find(FListObject.begin(), FListObject.end(), id.Get()) == FListObject.end())
            FListObject.push_back(id.Get());
    DoSetEnabled();
    // Brings the editor in line with the tracing box. When the box is checked, this also clears
    // the selection that was just used.
    TraceOnClicked();
}

void TTracePadForm::RemoveZones() {
    // The graph object is only emptied, not replaced, so an existing editor keeps working on the
    // same object. Its trace points are left as they are.
    FGraph->Clear();
    FListObject.clear();
    DoSetEnabled();
    FAddOn.MapView().Invalidate();
}

void TTracePadForm::UndoPoint() {
    if (FEditor) FEditor->DeleteLastPoint();
}

void TTracePadForm::UndoAllPoints() {
    if (FEditor) FEditor->DelAllPoints();
}

void TTracePadForm::TraceOnClicked() {
    // Switching on clears the map selection, so that clicks go to tracing rather than to a
    // selection made earlier.
    if (CheckBoxTraceOn->isChecked()) {
        FAddOn.MapView().UnselectAllObjects();
        if (!FEditor) {
            // The settings are applied before AddEditor so that the view's first drawing uses
            // them. If AddEditor throws, the unique_ptr still deletes the editor and FEditor stays
            // null.
            auto editor = std::make_unique<TGullyEditor>(FAddOn, *FGraph, *this);
            editor->SetNewObjectStyle(FIdStyle, FIdLayer);
            editor->SetCloseCreatingContour(CheckBoxCloseBy->isChecked());
            editor->SetBoolTrace(CheckBoxAlong->isChecked());
            FAddOn.MapView().AddEditor(editor->IEditor());
            // From here the view's reference is the only one.
            FEditor = editor.release();
            FEditor->ReleaseCreatorReference();
        }
        FEditor->SetDisabled(false);
    } else if (FEditor) {
        FEditor->SetDisabled(true);
    }
    DoSetEnabled();
}

void TTracePadForm::SelectStyle() {
    // A cancelled choice returns without touching the style, the layer or the caption.
    if (!SelectID(FAddOn, "Выберите стиль", idStyle, FIdStyle)) return;
    FIdLayer = LayerIDFromStyleID(FAddOn, FIdStyle);
    // With no editor yet, the pair is passed on creation in TraceOnClicked instead.
    if (FEditor) FEditor->SetNewObjectStyle(FIdStyle, FIdLayer);
    ShowStyleCaption();
    DoSetEnabled();
}

void TTracePadForm::ShowStyleCaption() {
    // The caption reads "layer - style", with a fallback text for either part that is not set.
    const std::string text = GetLayerCaption(FAddOn, FIdLayer, "слой не задан") + " - " +
                             GetStyleCaption(FAddOn, FIdStyle, "стиль не задан");
    NewObjectStyleLabel->setText(FromUtf8(text));
}

void TTracePadForm::CreateObject() {
    if (!FEditor) return;
    FEditor->CreateObject();
    DoSetEnabled();
}

void TTracePadForm::OpenSettings() {
    // A modal dialog on the stack, parented to the pad, and destroyed when exec returns.
    TSettingsForm settings(*FTerrim, this);
    settings.exec();
}

// Closed by its button, by Esc or by the add-on: a minimised pad keeps tracing.
void TTracePadForm::hideEvent(QHideEvent* event) {
    TM2AddonForm::hideEvent(event);
    // Spontaneous hides come from the window system, for example on minimising, and are ignored.
    // Only a close or an explicit hide() pauses tracing.
    if (event->spontaneous()) return;
    FSaveTraceOn = CheckBoxTraceOn->isChecked();
    CheckBoxTraceOn->setChecked(false);
    // setChecked does not emit clicked, so the switch is applied by calling the command directly.
    Run(&TTracePadForm::TraceOnClicked);
}

void TTracePadForm::showEvent(QShowEvent* event) {
    TM2AddonForm::showEvent(event);
    // On the first show FSaveTraceOn is false, so the box stays unchecked.
    if (event->spontaneous()) return;
    CheckBoxTraceOn->setChecked(FSaveTraceOn);
    Run(&TTracePadForm::TraceOnClicked);
}

void TTracePadForm::LoadParams() {
    try {
        const TComPtr<ITerrimUserProfile> profile = UserProfileOf(*FTerrim);
        // The zone width defaults to "0" when the profile has no value for it.
        BufferZoneEdit->setText(FromUtf8(ProfileText(*profile, kZoneSizeKey, "0")));
        // Only a placement text that applied is checked against the screen. The layout is then
        // activated so the controls fit the restored size.
        if (ApplyPlacementText(*this, ProfileText(*profile, kPlacementKey, ""))) {
            KeepOnScreen(*this);
            layout()->activate();
        }
    } catch (const std::exception&) {
        // Without its remembered place and size the pad still works.
        BufferZoneEdit->setText(QStringLiteral("0"));
    }
}

void TTracePadForm::SaveParams() {
    try {
        const TComPtr<ITerrimUserProfile> profile = UserProfileOf(*FTerrim);
        PutProfileText(*profile, kPlacementKey, PlacementText5(*this));
        PutProfileText(*profile, kZoneSizeKey, ToUtf8(BufferZoneEdit->text()));
    } catch (const std::exception&) {
        // The place is a convenience; the pad goes all the same.
    }
}

TTracePadForm& ShowTracePad(TTraceAddOn& addOn) {
    TTracePadForm* pad = nullptr;
    // Each form of the add-on is tried, and the first one that is a pad is reused.
    for (int i = 0; i < addOn.FormCount() && !pad; ++i)
        pad = dynamic_cast<TTracePadForm*>(addOn.Forms(i));
    if (!pad) {
        SetAddonForDllForms(&addOn);
        pad = new TTracePadForm(addOn);
        // With WA_DeleteOnClose off, closing only hides the pad, so its graph and editor survive
        // until the add-on destroys its forms.
        pad->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    pad->show();
    pad->raise();
    pad->activateWindow();
    return *pad;
}
