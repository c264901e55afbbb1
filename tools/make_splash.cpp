// Paints the wizard's start-up picture and writes it as a PNG file.
// Usage: make_splash OUTPUT.png   (needs a Qt platform; the build runs it offscreen)

#include "shell/AppIcon.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// Every drawing function places its shapes in these 480 by 300 pixel coordinates.
constexpr int width = 480;
constexpr int height = 300;

// Asks for Arial but hints sans-serif, so Qt's font matching can fall back to another sans-serif
// face where Arial is absent.
QFont sans(double points, QFont::Weight weight) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

void paintBackground(QPainter& painter) {
    // The gradient runs along the diagonal, dark blue at the top-left corner to lighter blue at
    // the bottom-right.
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(0x1b, 0x4f, 0x8a));
    sky.setColorAt(1, QColor(0x2f, 0x80, 0xc8));
    painter.fillRect(0, 0, width, height, sky);
    painter.setPen(Qt::NoPen);
    // Both circles are white at alpha 18 of 255 and centred at or beyond the edges, (440, 10) and
    // (60, 340), so only faint arcs of them show.
    painter.setBrush(QColor(255, 255, 255, 18));
    painter.drawEllipse(QPointF(width - 40, 10), 170, 170);
    painter.drawEllipse(QPointF(60, height + 40), 140, 140);
}

void paintTitle(QPainter& painter) {
    // The 88-pixel icon ends at x 116; the title and tagline boxes start just right of it at 132
    // and 134.
    painter.drawPixmap(28, 30, tw::shell::applicationIconPixmap(88));
    painter.setPen(Qt::white);
    painter.setFont(sans(34, QFont::Bold));
    painter.drawText(QRect(132, 30, 330, 56), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Tarrowind"));
    painter.setPen(QColor(0xdd, 0xea, 0xf7));
    painter.setFont(sans(12, QFont::Normal));
    painter.drawText(QRect(134, 86, 330, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Split one field into many, in place."));
}

// One value on the left, its pieces on the right: what the program does.
void paintExample(QPainter& painter) {
    const QColor card(0xfa, 0xfa, 0xf5);
    const QColor ink(0x1b, 0x3a, 0x5c);
    painter.setFont(sans(10, QFont::DemiBold));
    painter.setPen(Qt::NoPen);
    painter.setBrush(card);
    // The card spans x 28 to 198 and y 160 to 194; its right edge and middle height (177) anchor
    // every connecting line.
    const QRectF whole(28, 160, 170, 34);
    painter.drawRoundedRect(whole, 6, 6);
    painter.setPen(ink);
    painter.drawText(whole, Qt::AlignCenter, QStringLiteral("Ada King, London, 1815"));

    const QColor pieces[] = {QColor(0xff, 0xd4, 0x5e), QColor(0x8f, 0xd6, 0x8b),
                             QColor(0xf2, 0x8b, 0x82)};
    const QString texts[] = {QStringLiteral("Ada King"), QStringLiteral("London"),
                             QStringLiteral("1815")};
    QPainterPath fan;
    for (int i = 0; i < 3; ++i) {
        // Tops at 128, 168 and 208 for i = 0, 1, 2; each piece is 30 high, leaving 10-pixel gaps,
        // with centres at 143, 183 and 223.
        const QRectF piece(262, 128 + i * 40, 108, 30);
        // Each line runs from 6 pixels right of the card to 6 pixels left of its piece. The lines
        // are only collected here and stroked after the loop.
        fan.moveTo(whole.right() + 6, whole.center().y());
        fan.lineTo(piece.left() - 6, piece.center().y());
        painter.setPen(Qt::NoPen);
        painter.setBrush(pieces[i]);
        painter.drawRoundedRect(piece, 6, 6);
        painter.setPen(ink);
        painter.drawText(piece, Qt::AlignCenter, texts[i]);
    }
    // Stroked last in the card colour, 2 pixels wide with round caps; the empty brush keeps the
    // open path from being filled.
    painter.setPen(QPen(card, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(fan);
}

} // namespace

// The argument count is checked before Qt starts: 2 for bad usage, 1 if the PNG cannot be saved.
int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_splash OUTPUT.png\n");
        return 2;
    }
    // QGuiApplication must exist before QPainter can use fonts and draw text.
    QGuiApplication app(argc, argv);
    QImage picture(width, height, QImage::Format_RGB32);
    {
        // The painter lives in its own block so it is destroyed, ending the painting, before the
        // image is saved.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintBackground(painter);
        paintTitle(painter);
        paintExample(painter);
    }
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "make_splash: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
