#pragma once

#include "split/Interruption.h"
#include "split/SplitView.h"

#include <QTextStream>

namespace tw::cli {

// The terminal as the split's view: the bar is drawn on standard error, or plain lines where
// standard error is not a terminal.
class TerminalView final : public split::SplitView {
  public:
    TerminalView(bool terminal, QTextStream& err, const split::Interruption* interruption)
        : terminal_(terminal), err_(err), interruption_(interruption) {}

    void setProgressValue(double percent) override;
    void setProgressText(std::function<QString()>) override {}
    bool yield() override { return !interruption_ || interruption_->caught() == 0; }

  private:
    void drawBar(int value);
    void printLine(int value);

    bool terminal_;
    QTextStream& err_;
    const split::Interruption* interruption_;
    bool drawn_ = false;
    int nextLine_ = 10;
};

} // namespace tw::cli
