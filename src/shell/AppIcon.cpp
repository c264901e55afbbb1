/*
 * Paints the application icon in code: one drawing on a 64-unit grid is rendered at seven sizes,
 * from 16 to 256 pixels, and gathered into one QIcon.
 */
#include "shell/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tw::shell {

namespace {

constexpr int iconSides[] = {16, 24, 32, 48, 64, 128, 256};

// Drawn on a 64-unit grid, scaled to the side asked for.
void drawIcon(QPainter& painter) {
    QLinearGradient sky(0, 0, 0, 64);
    sky.setColorAt(0, QColor(0x2f, 0x80, 0xc8));
    sky.setColorAt(1, QColor(0x1b, 0x4f, 0x8a));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // The card: a header row and three rows of data.
    painter.setBrush(QColor(0xfa, 0xfa, 0xf5));
    painter.drawRoundedRect(QRectF(10, 12, 26, 40), 3, 3);
    painter.setBrush(QColor(0xf2, 0xa5, 0x3a));
    painter.drawRect(QRectF(10, 12, 26, 8));
    painter.setBrush(QColor(0x9a, 0xb0, 0xc6));
    for (int row = 0; row < 3; ++row)
        painter.drawRect(QRectF(14, 25 + row * 9, 18, 4));

    // The pieces the column is cut into, fanned out to the right.
    const QColor pieces[] = {QColor(0xff, 0xd4, 0x5e), QColor(0x8f, 0xd6, 0x8b),
                             QColor(0xf2, 0x8b, 0x82)};
    for (int piece = 0; piece < 3; ++piece) {
        painter.setBrush(pieces[piece]);
        // The pieces sit at y 14, 27 and 40, and each is 10 units high.
        painter.drawRoundedRect(QRectF(41, 14 + piece * 13, 15, 10), 2, 2);
    }
    QPen arrow(QColor(0xfa, 0xfa, 0xf5), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(arrow);
    painter.setBrush(Qt::NoBrush);
    QPainterPath fan;
    for (int piece = 0; piece < 3; ++piece) {
        fan.moveTo(36, 32);
        // Each line runs from the card's right edge at (36, 32) to the middle height of a piece,
        // at y 19, 32 or 45.
        fan.lineTo(40, 19.0 + piece * 13);
    }
    painter.drawPath(fan);
}

} // namespace

QPixmap applicationIconPixmap(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by side/64 maps the grid onto the pixmap, for example by 0.25 for the 16-pixel icon.
    painter.scale(side / 64.0, side / 64.0);
    drawIcon(painter);
    return pixmap;
}

QIcon applicationIcon() {
    QIcon icon;
    for (const int side : iconSides)
        icon.addPixmap(applicationIconPixmap(side));
    return icon;
}

} // namespace tw::shell
