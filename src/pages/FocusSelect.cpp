/*
 * Watches one line edit: gaining focus by any means selects all its text, and gaining it by mouse
 * selects again on the click's release, after the box has handled that release.
 */
#include "pages/FocusSelect.h"

#include <QFocusEvent>
#include <QLineEdit>

namespace tw::pages {

SelectAllOnFocus::SelectAllOnFocus(QLineEdit& box) : QObject(&box), box_(box) {
    box_.installEventFilter(this);
}

bool SelectAllOnFocus::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &box_)
        return false;
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        selectOnRelease_ = reason == Qt::MouseFocusReason;
        box_.selectAll();
    } else if (event->type() == QEvent::MouseButtonRelease && selectOnRelease_) {
        selectOnRelease_ = false;
        // Let the box finish its own handling of the click first, then select.
        box_.event(event);
        box_.selectAll();
        // Returning true keeps the box from handling the same release twice.
        return true;
    }
    return false;
}

} // namespace tw::pages
