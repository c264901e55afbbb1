/*
 * Shows the split's progress on standard error, either as a bar redrawn in place on a terminal or
 * as a plain line each time a new tenth is reached.
 */
#include "cli/TerminalView.h"

#include <QCoreApplication>

namespace tw::cli {

namespace {

constexpr int barWidth = 40;

} // namespace

void TerminalView::setProgressValue(double percent) {
    // Truncated, so 99.9 percent shows as 99.
    const int value = int(percent);
    if (terminal_)
        drawBar(value);
    else if (value >= nextLine_)
        printLine(value);
}

void TerminalView::drawBar(int value) {
    if (value == 0 && drawn_) { // the run's end empties the bar
        err_ << '\n';
        err_.flush();
        drawn_ = false;
        return;
    }
    // With barWidth 40, a value of 37 fills 37 * 40 / 100 = 14 cells.
    const int filled = value * barWidth / 100;
    err_ << "\r[" << QString(filled, QLatin1Char('#'))
         << QString(barWidth - filled, QLatin1Char(' ')) << "] " << qSetFieldWidth(3) << value
         << qSetFieldWidth(0) << '%';
    err_.flush();
    drawn_ = true;
}

void TerminalView::printLine(int value) {
    err_ << QCoreApplication::translate("Tarrowind", "Progress: ") << value << "%\n";
    err_.flush();
    // The next line waits for the following multiple of ten: 37 sets nextLine_ to 40, so values 38
    // and 39 print nothing.
    nextLine_ = (value / 10 + 1) * 10;
}

} // namespace tw::cli
