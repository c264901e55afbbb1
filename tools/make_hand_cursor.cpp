// Draws the wizard's hand pointer and writes it as a Windows cursor file.
// Usage: make_hand_cursor OUTPUT.CUR

#include "shell/CursorFile.h"

#include <QFile>
#include <QImage>
#include <cstdio>

namespace {

// ' ' lets the screen through, 'X' is the outline, '-' the fill.
constexpr const char* hand[] = {
    "     XX           ", "    X--X          ", "    X--X          ", "    X--X          ",
    "    X--X          ", "    X--XXX        ", "    X--X--XXX     ", "    X--X--X--XX   ",
    "    X--X--X--X-X  ", "XXX X--X--X--X--X ", "X--XX-----------X ", "X---X-----------X ",
    " X--------------X ", "  X-------------X ", "  X------------X  ", "   X-----------X  ",
    "   X----------X   ", "    X---------X   ", "    X---------X   ", "    XXXXXXXXXXX   ",
};

// The image is 32 pixels square; the 20 rows of 18 characters fill its top-left corner and the
// rest stays transparent.
constexpr int side = 32;
// The tip of the index finger.
constexpr int hotSpotX = 5;
// Row 0 has its only 'X' cells at columns 5 and 6, so (5, 0) is the topmost outlined pixel.
constexpr int hotSpotY = 0;

// Each character becomes the pixel at (x, y): 'X' opaque black, '-' opaque white, anything else
// left as the transparent fill.
QImage drawHand() {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    int y = 0;
    for (const char* row : hand) {
        for (int x = 0; row[x] != '\0'; ++x) {
            if (row[x] == 'X')
                image.setPixel(x, y, qRgba(0, 0, 0, 255));
            else if (row[x] == '-')
                image.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
        ++y;
    }
    return image;
}

} // namespace

// Exits with 2 on a wrong argument count and 1 if encoding gives no bytes or the file cannot be
// opened or fully written.
int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hand_cursor OUTPUT.CUR\n");
        return 2;
    }
    const QByteArray bytes = tw::shell::encodeCursorFile({drawHand(), {hotSpotX, hotSpotY}});
    QFile file(QString::fromLocal8Bit(argv[1]));
    // Truncate makes a rerun replace an older, longer file completely instead of leaving its tail.
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make_hand_cursor: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
