#pragma once
// "Настройки": the drawing parameters of the tracing editor. A tree chooses
// the page: "Общие" (vertices), "Буферная зона" (zones) and "Трассировка"
// (the trace). The values come from the user's profile when the dialog is
// made; "Закрыть" writes them all back and repaints the map window, which
// reads them at once.

#include "AddonLib/Ui/DllForm.h"
#include "Addons/Trace/TraceEd.h"

class QComboBox;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class TBrushStyleGrid;
class TFloatEdit;
class TPenStyleGrid;

class TSettingsForm : public TDllForm {
public:
    // The controls of a zone or trace page.
    struct TFigurePage {
        TPenStyleGrid* PenStyle = nullptr;
        QComboBox* PenColor = nullptr;
        TFloatEdit* PenWidth = nullptr;
        TFloatEdit* PenForZoomScale = nullptr;
        TBrushStyleGrid* BrushStyle = nullptr;
        QComboBox* BackColor = nullptr;
        QComboBox* HatchColor = nullptr;
        QComboBox* Transparency = nullptr; // "Сплошной", "Прозрачный"
    };

    TSettingsForm(ITerrimApplication& terrim, QWidget* parent = DllFormsMainWidget());

    // Fills the pages from the profile.
    void Init();
    // Writes every value to the profile and repaints the map window.
    void Save();

    QTreeWidget* PageTree = nullptr;
    QStackedWidget* Pages = nullptr;
    TFigurePage Zone, Trace;
    TFloatEdit* VertexSize = nullptr;
    TFloatEdit* VertexSizeForZoomScale = nullptr;
    TFloatEdit* VertexPenWidth = nullptr;
    TFloatEdit* VertexPenWidthForZoomScale = nullptr;
    QComboBox* VertexPenColor = nullptr;
    QComboBox* VertexBrushColor = nullptr;
    QPushButton* CloseButton = nullptr;

    // The Windows colour a colour box shows.
    static std::int32_t ColorOf(const QComboBox& box);
    static void SetColor(QComboBox& box, std::int32_t color);

private:
    QWidget* MakeVertexPage();
    QWidget* MakeFigurePage(const QString& prefix, TFigurePage& page);
    TFloatEdit* MakeEdit(const QString& name);
    QComboBox* MakeColorBox(const QString& name);
    void ShowFigure(const TTraceFigure& figure, TFigurePage& page);
    TTraceFigure ReadFigure(const TFigurePage& page) const;

    ITerrimApplication& FTerrim;
};
