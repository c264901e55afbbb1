#pragma once

#include <QString>
#include <functional>

namespace tw::split {

// What a split run shows while it works: the options page's bar, or the terminal's. The run
// touches nothing else of the page.
class SplitView {
  public:
    virtual ~SplitView() = default;
    virtual void setProgressValue(double percent) = 0;
    // The bar's text; `text` is called only when the bar is drawn.
    virtual void setProgressText(std::function<QString()> text) = 0;
    // Lets the window process pending events; false once the program is closing.
    virtual bool yield() = 0;
};

} // namespace tw::split
