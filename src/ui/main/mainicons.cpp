/*
 * Draws the program's pictures with QPainter at run time: a light bulb in any glass colour, its
 * yellow and red forms, and the program icon in several sizes.
 */
#include "mainicons.h"

#include <QPainter>
#include <QPainterPath>

namespace replikat {

QPixmap DrawBulb(const QColor& glass) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // Glass: a circle narrowing into a neck.
    QPainterPath bulb;
    // The circle and the neck are united into one path, so one outline is stroked around the whole
    // glass with no line where they meet.
    bulb.addEllipse(QRectF(6, 2, 20, 20));
    QPainterPath neck;
    neck.moveTo(11, 18);
    neck.lineTo(21, 18);
    neck.lineTo(20, 24);
    neck.lineTo(12, 24);
    neck.closeSubpath();
    bulb = bulb.united(neck);
    // The highlight is centred up and left of the circle's centre (16, 12) and fades from white to
    // a darker shade of the glass.
    QRadialGradient shine(QPointF(13, 8), 16);
    shine.setColorAt(0, Qt::white);
    shine.setColorAt(0.35, glass.lighter(130));
    shine.setColorAt(1, glass.darker(115));
    p.setPen(QPen(glass.darker(170), 1.2));
    p.setBrush(shine);
    p.drawPath(bulb);

    // Filament.
    p.setPen(QPen(glass.darker(220), 1));
    p.drawLine(QPointF(13.5, 18), QPointF(15, 12));
    p.drawLine(QPointF(15, 12), QPointF(17, 12));
    p.drawLine(QPointF(17, 12), QPointF(18.5, 18));

    // Screw base.
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(QColor(170, 170, 170));
    p.drawRect(QRectF(12, 24, 8, 5));
    p.drawLine(QPointF(12, 26.5), QPointF(20, 26.5));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(14, 29, 4, 2));
    return pixmap;
}

QPixmap YellowBulb() {
    return DrawBulb(QColor(255, 220, 0));
}
QPixmap RedBulb() {
    return DrawBulb(QColor(230, 30, 30));
}

namespace {

// Two overlapping sheets: a template and its numbered copy.
QPixmap drawProgramImage(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates are on a 48-unit grid and scaled, so at 16 pixels each is a third: the front
    // sheet's left edge at 16 lands near 5.3.
    const double s = size / 48.0;
    p.scale(s, s);
    p.setPen(QPen(QColor(40, 60, 110), 2));
    p.setBrush(QColor(255, 255, 192));
    p.drawRoundedRect(QRectF(4, 4, 26, 32), 3, 3);
    p.setBrush(QColor(120, 170, 240));
    p.drawRoundedRect(QRectF(16, 12, 28, 32), 3, 3);
    p.setPen(QPen(Qt::white, 3));
    // Three white lines on the front sheet, at y 20, 28 and 36.
    for (int y = 20; y <= 36; y += 8)
        p.drawLine(QPointF(21, y), QPointF(39, y));
    return pixmap;
}

} // namespace

QIcon ProgramIcon() {
    QIcon icon;
    // One drawn pixmap per size lets QIcon choose the closest size instead of scaling a single
    // image.
    for (int size : {16, 32, 48})
        icon.addPixmap(drawProgramImage(size));
    return icon;
}

} // namespace replikat
