#pragma once

#include <QLine>
#include <QRect>
#include <QSize>
#include <array>

namespace tw::shell {

// Twips (1/1440 inch) and pixels at a screen resolution in dots per inch.
int twipsToPixels(int twips, double dotsPerInch);
int pixelsToTwips(int pixels, double dotsPerInch);

// Where the splash puts its parts, in twips, for a picture of the given size: the picture at
// the top left with a strip below it, the check box at the foot of the window, and a line along
// each edge.
struct SplashLayout {
    static constexpr int strip = 300;     // below the picture, for the check box
    static constexpr int checkLeft = 120; // the check box as designed
    static constexpr int checkWidth = 4215;
    static constexpr int checkHeight = 375;
    static constexpr int checkGap = 20;  // between the check box and the bottom edge
    static constexpr int lineInset = 10; // the right and bottom lines sit this far inside
    static constexpr int lineLength = 10000;

    QRect image;  // the image control: the picture plus the strip
    QSize window; // as large as the image control
    QRect check;
    std::array<QLine, 4> lines; // left, top, right, bottom
};

SplashLayout splashLayout(QSize pictureTwips);

} // namespace tw::shell
