/*
 * Converts between twips and pixels and places the splash's parts in twips around the picture.
 */
#include "shell/SplashLayout.h"

#include <algorithm>

namespace tw::shell {

namespace {
constexpr double twipsPerInch = 1440.0;
}

int twipsToPixels(int twips, double dotsPerInch) {
    // At 96 dpi, 1440 twips is 96 pixels; rounding in both directions means a round trip can move
    // by one.
    return qRound(twips * dotsPerInch / twipsPerInch);
}

int pixelsToTwips(int pixels, double dotsPerInch) {
    return qRound(pixels * twipsPerInch / dotsPerInch);
}

SplashLayout splashLayout(QSize pictureTwips) {
    using L = SplashLayout;
    SplashLayout layout;
    const int width = pictureTwips.width();
    const int height = pictureTwips.height() + L::strip;
    layout.image = QRect(0, 0, width, height);
    layout.window = QSize(width, height);
    // For a 4500 x 3000 picture the window is 3300 high and the check box top sits at 3300 - 375 -
    // 20 = 2905.
    layout.check =
        QRect(L::checkLeft, height - L::checkHeight - L::checkGap, L::checkWidth, L::checkHeight);
    // The lines were drawn long enough for any splash of their day; a larger picture still
    // gets a full border.
    const int across = std::max(L::lineLength, width);
    const int down = std::max(L::lineLength, height);
    layout.lines = {QLine(0, 0, 0, down), QLine(0, 0, across, 0),
                    QLine(width - L::lineInset, 0, width - L::lineInset, down),
                    QLine(0, height - L::lineInset, across, height - L::lineInset)};
    return layout;
}

} // namespace tw::shell
