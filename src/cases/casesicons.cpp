/*
 * Supplies the icons for the cases' windows: casesIcon() asks the program's shared icons first and
 * draws a 16 by 16 substitute only when that gives a null icon.
 */
#include "casesicons.h"

#include "widgets/icons.h"

#include <QPainter>
#include <QPixmap>

namespace vd::cases {

namespace {

QIcon standIn(int index) {
    QPixmap pm(16, 16);
    // A new pixmap starts with undefined content, so it is cleared before drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case kIconFlagRed:
    case kIconFlagGreen:
        p.setPen(QPen(Qt::darkGray, 1.2));
        p.drawLine(QPointF(3.5, 1.5), QPointF(3.5, 15));
        p.setPen(Qt::NoPen);
        p.setBrush(index == kIconFlagRed ? QColor(0xcc, 0, 0) : QColor(0x4e, 0x9a, 0x06));
        p.drawRect(QRectF(4, 2, 9, 6));
        break;
    case kIconSave:
        p.setPen(QPen(QColor(0x20, 0x4a, 0x87), 1));
        p.setBrush(QColor(0x72, 0x9f, 0xcf));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        break;
    default:
        break;
    }
    // Painting has to end before the pixmap is passed on.
    p.end();
    return QIcon(pm);
}

} // namespace

QIcon casesIcon(int index) {
    const QIcon i = vd::icon(index);
    return i.isNull() ? standIn(index) : i;
}

} // namespace vd::cases
