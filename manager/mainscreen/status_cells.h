// The 400 status cells of the main window's strip, one per controller, drawn by one widget:
// 4 rows of 100 cells of 150 by 120 twips, neighbours sharing one border line.
#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>
#include <array>

class StatusCells : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kCells = 400;
    static constexpr int kPerRow = 100;
    static constexpr int kWidthTwips = 150;
    static constexpr int kHeightTwips = 120;
    static const QColor kNotPolled;  // light grey, 192 192 192

    explicit StatusCells(QWidget* parent = nullptr);

    // Cell k (1 to 400) relative to cell 1, in twips.
    static QRect CellTwips(int k);

    void setColour(int k, const QColor& colour);
    QColor colour(int k) const;
    // Every cell back to light grey.
    void ResetAll();

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::array<QColor, kCells + 1> colours_;
};
