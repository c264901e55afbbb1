/*
 * A 0 to 100 bar whose painted text is asked of a source on each repaint; with no source it shows
 * the translated initial text, and a source that throws shows nothing.
 */
#include "pages/ProgressBar.h"
#include "core/Translate.h"

namespace tw::pages {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void ProgressBar::setTextSource(std::function<QString()> text) {
    text_ = std::move(text);
    update();
}

QString ProgressBar::text() const {
    if (!text_)
        return core::translated(initialText);
    try {
        return text_();
    } catch (...) {
        return QString();
    }
}

} // namespace tw::pages
