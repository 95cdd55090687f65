/*
 * Gives icons by number, read from the built-in resources except for two flags drawn in code, and
 * the program's own icon in three sizes. icon() keeps what it made, so a number is loaded or drawn
 * once per run.
 */
#include "icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// Q_INIT_RESOURCE does not work inside a namespace, so it is wrapped in a function at global
// scope.
static void initIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace vd {

namespace {

// A small flag on a pole, in the given colour.
QIcon flag(const QColor &colour) {
    QIcon result;
    for (int size : {16, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The shapes below are laid out on a 16-unit square; the 32 pixel picture is the same
        // drawing at scale 2.
        p.scale(size / 16.0, size / 16.0);
        p.setPen(QPen(QColor(0x55, 0x57, 0x53), 1.2));
        p.drawLine(QPointF(3.5, 1.5), QPointF(3.5, 15));
        QPainterPath cloth;
        cloth.moveTo(4, 2);
        cloth.cubicTo(7, 0.5, 9, 3.5, 13.5, 2.5);
        cloth.lineTo(13.5, 9);
        cloth.cubicTo(9, 10, 7, 7, 4, 8.5);
        cloth.closeSubpath();
        p.setPen(QPen(colour.darker(140), 1));
        p.setBrush(colour);
        p.drawPath(cloth);
        // The painter must let go of the pixmap before it is copied into the icon.
        p.end();
        result.addPixmap(pm);
    }
    return result;
}

} // namespace

QIcon icon(int index) {
    static QHash<int, QIcon> cache;
    auto it = cache.find(index);
    if (it != cache.end())
        return *it;
    initIconResources();
    QIcon i;
    if (index == IconFlagRed)
        i = flag(QColor(0xcc, 0x00, 0x00));
    else if (index == IconFlagGreen)
        i = flag(QColor(0x4e, 0x9a, 0x06));
    else {
        // Two digits, padded with a zero: 0 gives 00.png, 14 gives 14.png.
        const QString path = QStringLiteral(":/icons/%1.png").arg(index, 2, 10, QLatin1Char('0'));
        if (QFile::exists(path))
            i = QIcon(path);
    }
    // A null icon is kept too, so a missing picture is not looked for again.
    cache.insert(index, i);
    return i;
}

QIcon programIcon() {
    initIconResources();
    QIcon i;
    for (int s : {16, 32, 48})
        i.addFile(QStringLiteral(":/icons/app-%1.png").arg(s));
    return i;
}

} // namespace vd
