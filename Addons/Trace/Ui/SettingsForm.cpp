/*
 * Builds the tracing settings dialog, in which a tree of three captions selects a page in a
 * stacked widget: one page for vertex drawing, and one each for the zone figure and the trace
 * figure. The controls are kept in members and in the two TFigurePage records Zone and Trace. The
 * constructor ends with Init, which reads a TTraceSettings from the user profile and shows each
 * value. The close button runs Save, which reads every control back into a fresh TTraceSettings,
 * writes it to the profile, repaints the map window, and only then accepts the dialog. Colours are
 * Windows-style integers stored as each combo box item's data, and ColorOf and SetColor convert
 * between them and the box's current item.
 */
#include "Addons/Trace/Ui/SettingsForm.h"

#include "AddonLib/Graphics/GdiStyles.h"
#include "AddonLib/Ui/FloatEdit.h"
#include "AddonLib/Ui/GraphicComponents.h"
#include "AddonLib/Ui/MessageService.h"
#include "Addons/Trace/GullyEditor.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// The sixteen colours of the Windows palette, as 0x00BBGGRR.
constexpr std::pair<std::int32_t, const char*> kColors[] = {
    {0x000000, "Черный"},       {0x000080, "Темно-красный"}, {0x008000, "Зеленый"},
    {0x008080, "Оливковый"},    {0x800000, "Темно-синий"},   {0x800080, "Фиолетовый"},
    {0x808000, "Сине-зеленый"}, {0x808080, "Серый"},         {0xC0C0C0, "Серебристый"},
    {0x0000FF, "Красный"},      {0x00FF00, "Салатовый"},     {0x00FFFF, "Желтый"},
    {0xFF0000, "Синий"},        {0xFF00FF, "Розовый"},       {0xFFFF00, "Голубой"},
    {0xFFFFFF, "Белый"}};
// Side in pixels of the square colour samples shown in every colour box.
constexpr int kSwatch = 14;
// Precision given to every float edit on the pages.
constexpr int kDecimals = 6;

// The outline runs from 0 to kSwatch - 1 so that it stays inside the 14-pixel pixmap. The QPainter
// is a temporary, so painting has ended before the pixmap is wrapped in the icon.
QIcon Swatch(std::int32_t color) {
    QPixmap pixmap(kSwatch, kSwatch);
    pixmap.fill(GdiColor(color));
    QPainter(&pixmap).drawRect(0, 0, kSwatch - 1, kSwatch - 1);
    return QIcon(pixmap);
}

} // namespace

TSettingsForm::TSettingsForm(ITerrimApplication& terrim, QWidget* parent)
    : TDllForm(parent), FTerrim(terrim) {
    setWindowTitle(QStringLiteral("Настройки"));
    PageTree = new QTreeWidget(this);
    PageTree->setObjectName(QStringLiteral("PageTree"));
    PageTree->setHeaderHidden(true);
    PageTree->setMaximumWidth(160);
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    // The order of this array fixes both the tree rows and the stack indices, and the lambda below
    // relies on row i showing page i. Each Make call also fills the member pointers, so these
    // calls must run before Init at the end of the constructor.
    const std::pair<QString, QWidget*> pages[] = {
        {QStringLiteral("Общие"), MakeVertexPage()},
        {QStringLiteral("Буферная зона"), MakeFigurePage(QStringLiteral("BufferZone"), Zone)},
        {QStringLiteral("Трассировка"), MakeFigurePage(QStringLiteral("Trace"), Trace)}};
    for (const auto& [caption, page] : pages) {
        PageTree->addTopLevelItem(new QTreeWidgetItem(QStringList{caption}));
        Pages->addWidget(page);
    }
    // A null current item, as when the tree is cleared, falls back to page 0 rather than passing
    // -1 to the stack.
    connect(PageTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        Pages->setCurrentIndex(item ? PageTree->indexOfTopLevelItem(item) : 0);
    });
    // Setting the first row explicitly fires currentItemChanged, so row 0 and page 0 agree from
    // the start.
    PageTree->setCurrentItem(PageTree->topLevelItem(0));

    CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);
    // If Save throws (from the profile or the map window), accept is skipped. The dialog then
    // stays open with the values still entered, and the error is shown.
    connect(CloseButton, &QPushButton::clicked, this, [this] {
        try {
            Save();
            accept();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    });
    auto* body = new QHBoxLayout;
    body->addWidget(PageTree);
    body->addWidget(Pages, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    // Runs last because it writes into every control built above.
    Init();
}

// With six decimals and trailing zeros trimmed, a value such as 2.5 is shown as "2.5" and not
// padded out to six places.
TFloatEdit* TSettingsForm::MakeEdit(const QString& name) {
    auto* edit = new TFloatEdit(this);
    edit->setObjectName(name);
    edit->SetPrecision(kDecimals);
    edit->SetTruncZeros(true);
    return edit;
}

// Each box starts with the sixteen palette entries in kColors order, so a fresh box has current
// index 0, the first colour. Each item's data is its integer colour, which ColorOf reads and
// SetColor searches for.
QComboBox* TSettingsForm::MakeColorBox(const QString& name) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    for (const auto& [color, caption] : kColors)
        box->addItem(Swatch(color), QString::fromUtf8(caption), color);
    return box;
}

// Converts the current item's data to an int. An empty box has index -1, gives an invalid
// QVariant, and so yields 0.
std::int32_t TSettingsForm::ColorOf(const QComboBox& box) {
    return box.currentData().toInt();
}

// findData compares the item data with the colour. A colour that is not found gets one extra
// entry, captioned in hex and padded to six digits, so 0x123456 shows as "#123456". A later call
// with the same colour finds that entry instead of adding a second one.
void TSettingsForm::SetColor(QComboBox& box, std::int32_t color) {
    int index = box.findData(color);
    if (index < 0) {
        // A colour of the profile outside the palette keeps an entry of its own.
        box.addItem(Swatch(color), QStringLiteral("#%1").arg(color, 6, 16, QLatin1Char('0')),
                    color);
        index = box.count() - 1;
    }
    box.setCurrentIndex(index);
}

// The six controls go into members that Init fills and Save reads. The page has this form as its
// parent until the constructor puts it into the stack.
QWidget* TSettingsForm::MakeVertexPage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    VertexSize = MakeEdit(QStringLiteral("VertexTraceSize"));
    VertexSizeForZoomScale = MakeEdit(QStringLiteral("VertexTraceSizeForZoomScale"));
    VertexPenWidth = MakeEdit(QStringLiteral("VertexTraceWidth"));
    VertexPenWidthForZoomScale = MakeEdit(QStringLiteral("VertexTracePenWidthForZoomScale"));
    VertexPenColor = MakeColorBox(QStringLiteral("VertexTracePenColor"));
    VertexBrushColor = MakeColorBox(QStringLiteral("VertexTraceBackColor"));
    form->addRow(QStringLiteral("Размер вершины (м):"), VertexSize);
    form->addRow(QStringLiteral("Масштаб размера вершины:"), VertexSizeForZoomScale);
    form->addRow(QStringLiteral("Толщина линии вершины (мм):"), VertexPenWidth);
    form->addRow(QStringLiteral("Масштаб толщины линии:"), VertexPenWidthForZoomScale);
    form->addRow(QStringLiteral("Цвет линии вершины:"), VertexPenColor);
    form->addRow(QStringLiteral("Цвет заливки вершины:"), VertexBrushColor);
    return page;
}

// The pen style grid shows all its cells in a single row, and the brush grid shows them in two
// rows, because its column count is half the cell count. The Transparency combo box has two items,
// and its index, 0 or 1, is what ReadFigure stores as BrushTransparency.
QWidget* TSettingsForm::MakeFigurePage(const QString& prefix, TFigurePage& p) {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    p.PenStyle = new TPenStyleGrid(page);
    p.PenStyle->setObjectName(prefix + "PenStyle");
    p.PenStyle->SetCount(int(std::size(TPenStyleGrid::kCells)));
    p.PenStyle->SetColCount(int(std::size(TPenStyleGrid::kCells)));
    p.PenStyle->setMinimumSize(180, 24);
    p.PenColor = MakeColorBox(prefix + "PenColor");
    p.PenWidth = MakeEdit(prefix + "Width");
    p.PenForZoomScale = MakeEdit(prefix + "PenForZoomScale");
    p.BrushStyle = new TBrushStyleGrid(page);
    p.BrushStyle->setObjectName(prefix + "BrushStyle");
    p.BrushStyle->SetCount(int(std::size(TBrushStyleGrid::kCells)));
    p.BrushStyle->SetColCount(int(std::size(TBrushStyleGrid::kCells) / 2));
    p.BrushStyle->setMinimumSize(180, 48);
    p.BackColor = MakeColorBox(prefix + "BackColor");
    p.HatchColor = MakeColorBox(prefix + "HatchColor");
    p.Transparency = new QComboBox(page);
    p.Transparency->setObjectName(prefix + "Transparency");
    p.Transparency->addItems({QStringLiteral("Сплошной"), QStringLiteral("Прозрачный")});
    // The samples are drawn in the colours chosen.
    connect(p.PenColor, &QComboBox::currentIndexChanged, this,
            [&p] { p.PenStyle->SetPenColor(ColorOf(*p.PenColor)); });
    // p is captured by reference. It is Zone or Trace, both members of this form, and the form is
    // also the context object, so the connections end with the form.
    connect(p.BackColor, &QComboBox::currentIndexChanged, this,
            [&p] { p.BrushStyle->SetBackColor(ColorOf(*p.BackColor)); });
    connect(p.HatchColor, &QComboBox::currentIndexChanged, this,
            [&p] { p.BrushStyle->SetHatchColor(ColorOf(*p.HatchColor)); });
    form->addRow(QStringLiteral("Стиль линии:"), p.PenStyle);
    form->addRow(QStringLiteral("Цвет линии:"), p.PenColor);
    form->addRow(QStringLiteral("Толщина линии (мм):"), p.PenWidth);
    form->addRow(QStringLiteral("Масштаб толщины:"), p.PenForZoomScale);
    form->addRow(QStringLiteral("Стиль заливки:"), p.BrushStyle);
    form->addRow(QStringLiteral("Цвет фона:"), p.BackColor);
    form->addRow(QStringLiteral("Цвет штриховки:"), p.HatchColor);
    form->addRow(QStringLiteral("Фон:"), p.Transparency);
    return page;
}

// The grids are given their sample colours directly and not only through the boxes. QComboBox
// emits currentIndexChanged only when the index actually changes, so a profile colour that is
// already the current item (black, at index 0) would otherwise never reach the sample.
void TSettingsForm::ShowFigure(const TTraceFigure& f, TFigurePage& p) {
    p.PenStyle->SetPenStyle(static_cast<TM2PenStyle>(f.PenStyle));
    p.PenStyle->SetPenColor(f.PenColor);
    SetColor(*p.PenColor, f.PenColor);
    p.PenWidth->SetValue(f.PenWidth);
    p.PenForZoomScale->SetValue(f.PenForZoomScale);
    p.BrushStyle->SetBrushStyle(static_cast<TM2BrushStyle>(f.BrushStyle));
    p.BrushStyle->SetBackColor(f.BrushBackColor);
    p.BrushStyle->SetHatchColor(f.BrushHatchColor);
    p.BrushStyle->SetTransparency(f.BrushTransparency);
    SetColor(*p.BackColor, f.BrushBackColor);
    SetColor(*p.HatchColor, f.BrushHatchColor);
    // Translucent levels are not offered: any of them shows as transparent.
    p.Transparency->setCurrentIndex(f.BrushTransparency == 0 ? 0 : 1);
}

// Transparency is read back as the combo box index. A profile value of, say, 50 is shown as index
// 1 and is saved back as 1, so translucent levels do not survive a save.
TTraceFigure TSettingsForm::ReadFigure(const TFigurePage& p) const {
    TTraceFigure f;
    f.PenStyle = p.PenStyle->PenStyle();
    f.PenColor = ColorOf(*p.PenColor);
    f.PenWidth = p.PenWidth->Value();
    f.PenForZoomScale = p.PenForZoomScale->Value();
    f.BrushStyle = p.BrushStyle->BrushStyle();
    f.BrushBackColor = ColorOf(*p.BackColor);
    f.BrushHatchColor = ColorOf(*p.HatchColor);
    f.BrushTransparency = p.Transparency->currentIndex();
    return f;
}

// The Zone and Trace pages are filled through ShowFigure, and the vertex page is filled field by
// field. UserProfileOf is dereferenced without a check.
void TSettingsForm::Init() {
    const TTraceSettings s = ReadTraceSettings(*UserProfileOf(FTerrim));
    ShowFigure(s.Zone, Zone);
    ShowFigure(s.Trace, Trace);
    VertexSize->SetValue(s.VertexSize);
    VertexSizeForZoomScale->SetValue(s.VertexSizeForZoomScale);
    VertexPenWidth->SetValue(s.VertexPenWidth);
    VertexPenWidthForZoomScale->SetValue(s.VertexPenWidthForZoomScale);
    SetColor(*VertexPenColor, s.VertexPenColor);
    SetColor(*VertexBrushColor, s.VertexBrushColor);
}

// Every field comes from a control, including values the user left unchanged. The map window is
// repainted only after the profile has been written, so it draws with the new values.
void TSettingsForm::Save() {
    TTraceSettings s;
    s.Zone = ReadFigure(Zone);
    s.Trace = ReadFigure(Trace);
    s.VertexSize = VertexSize->Value();
    s.VertexSizeForZoomScale = VertexSizeForZoomScale->Value();
    s.VertexPenWidth = VertexPenWidth->Value();
    s.VertexPenWidthForZoomScale = VertexPenWidthForZoomScale->Value();
    s.VertexPenColor = ColorOf(*VertexPenColor);
    s.VertexBrushColor = ColorOf(*VertexBrushColor);
    WriteTraceSettings(*UserProfileOf(FTerrim), s);
    CheckEResult(MapWindowOf(FTerrim)->Invalidate());
}
