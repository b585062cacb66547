/*
 * Paints a strip of coloured cells from an array indexed by cell number, whose element 0 belongs
 * to no cell. setColour stores a changed colour and asks for a repaint of that cell's rectangle;
 * paintEvent then draws from the array. The painted places and the widget's fixed size both come
 * from CellTwips.
 */
#include "mainscreen/status_cells.h"

#include <QPainter>

#include "config/twips.h"

const QColor StatusCells::kNotPolled(192, 192, 192);

StatusCells::StatusCells(QWidget* parent) : QWidget(parent) {
    setObjectName("picCom");
    colours_.fill(kNotPolled);
    setFixedSize(sizeHint());
}

QRect StatusCells::CellTwips(int k) {
    const int column = (k - 1) % kPerRow;
    const int row = (k - 1) / kPerRow;
    // One border line is shared with each neighbour.
    return QRect((kWidthTwips - kTwipsPerPixel) * column, (kHeightTwips - kTwipsPerPixel) * row,
                 kWidthTwips, kHeightTwips);
}

void StatusCells::setColour(int k, const QColor& colour) {
    if (k < 1 || k > kCells || colours_[k] == colour) return;
    colours_[k] = colour;
    update(TwipsRect(CellTwips(k)));
}

QColor StatusCells::colour(int k) const {
    return k >= 1 && k <= kCells ? colours_[k] : QColor();
}

void StatusCells::ResetAll() {
    colours_.fill(kNotPolled);
    update();
}

QSize StatusCells::sizeHint() const {
    const QRect last = TwipsRect(CellTwips(kCells));
    return QSize(last.right() + 1, last.bottom() + 1);
}

void StatusCells::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    for (int k = 1; k <= kCells; ++k) {
        const QRect r = TwipsRect(CellTwips(k));
        painter.fillRect(r, colours_[k]);
        // The pen's outline reaches one pixel past the given width and height, hence the
        // shrinking.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}
