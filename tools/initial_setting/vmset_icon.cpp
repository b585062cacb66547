/*
 * Paints a rounded blue square with "VM" on it into a transparent pixmap, which needs a running
 * QGuiApplication.
 */
#include "vmset_icon.h"

#include <QPainter>
#include <QPixmap>

namespace vmset {

QIcon VmsetIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1F, 0x4E, 0x8C));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    // Text is drawn with the pen, which was off to leave the square without an outline.
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, "VM");
    return QIcon(pixmap);
}

}  // namespace vmset
