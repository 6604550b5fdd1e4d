#pragma once
// Grids that offer pen and brush styles as drawn samples, one style per
// cell. The cells share the control's width and height evenly; the index of
// a cell runs along the rows (wrHorVer: col + row × ColCount) or down the
// columns (wrVerHor: row + col × RowCount). A left or a right click on a cell
// chooses its style and raises OnChanged.

#include "AddonLib/GraphicUtils.h"

#include <QWidget>

#include <functional>

enum TWrapStyle { wrHorVer = 0, wrVerHor = 1 };

class TStyleGrid : public QWidget {
public:
    explicit TStyleGrid(QWidget* parent = nullptr);

    int Count() const { return FCount; }
    void SetCount(int count);
    int ColCount() const { return FColCount; }
    // A count above Count is refused (nothing changes); 0 leaves no rows and
    // nothing selected.
    void SetColCount(int count);
    int RowCount() const;
    TWrapStyle WrapStyle() const { return FWrapStyle; }
    void SetWrapStyle(TWrapStyle style);

    // The chosen style's index, -1 for none.
    int Selected() const { return FSelected; }
    // An index outside 0..Count-1 selects none; OnChanged follows a change.
    void SetSelected(int index);

    // The style index of a cell (may be Count or more for the cells past the
    // last style), and the cell of an index.
    int IndexOf(int col, int row) const;
    QPoint CellOf(int index) const;
    QRect CellRect(int col, int row) const;

    std::function<void()> OnChanged;
    // Draws the sample of style `index` into `rect` (inside the cell's frame).
    std::function<void(QPainter& painter, int index, const QRect& rect)> OnDrawStyle;

protected:
    // The sample of a style; by default OnDrawStyle's.
    virtual void DrawStyle(QPainter& painter, int index, const QRect& rect);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DrawCell(QPainter& painter, int col, int row);
    void Changed();

    int FCount = 1;
    int FColCount = 1;
    int FSelected = 0;
    TWrapStyle FWrapStyle = wrHorVer;
};

// Cells: clear ("Нет"), dash, dot, dash-dot, dash-dot-dot, solid ("Сплошная").
class TPenStyleGrid : public TStyleGrid {
public:
    explicit TPenStyleGrid(QWidget* parent = nullptr);

    // A Windows colour value.
    std::int32_t PenColor() const { return FPenColor; }
    void SetPenColor(std::int32_t color);
    // The style of the selected cell; solid when none is selected.
    TM2PenStyle PenStyle() const;
    // Selects the style's cell; inside-frame selects solid.
    void SetPenStyle(TM2PenStyle style);

    static constexpr TM2PenStyle kCells[] = {kpsClear,   kpsDash,       kpsDot,
                                             kpsDashDot, kpsDashDotDot, kpsSolid};

protected:
    void DrawStyle(QPainter& painter, int index, const QRect& rect) override;

private:
    std::int32_t FPenColor = 0; // black
};

// Cells: clear ("Нет"), solid, horizontal, vertical, forward diagonal,
// backward diagonal, cross, diagonal cross; each painted by the fill rules
// (without alpha blending) with the grid's colours and transparency.
class TBrushStyleGrid : public TStyleGrid {
public:
    explicit TBrushStyleGrid(QWidget* parent = nullptr);

    int Transparency() const { return FTransparency; }
    // Clamped to 0..10.
    void SetTransparency(int transparency);
    std::int32_t BackColor() const { return FBackColor; }
    void SetBackColor(std::int32_t color);
    std::int32_t HatchColor() const { return FHatchColor; }
    void SetHatchColor(std::int32_t color);
    // The style of the selected cell; clear when none is selected.
    TM2BrushStyle BrushStyle() const;
    void SetBrushStyle(TM2BrushStyle style);

    static constexpr TM2BrushStyle kCells[] = {kbsClear,    kbsSolid,     kbsHorizontal,
                                               kbsVertical, kbsFDiagonal, kbsBDiagonal,
                                               kbsCross,    kbsDiagCross};

protected:
    void DrawStyle(QPainter& painter, int index, const QRect& rect) override;

private:
    std::uint8_t FTransparency = kOpaque;
    std::int32_t FBackColor = 0xFFFFFF; // white
    std::int32_t FHatchColor = 0;       // black
};
