#include "shell/PointerRules.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QWidget>

namespace tw::shell {

PointerRules::PointerRules(QWidget& page, std::function<int()> kind,
                           std::function<void(int)> setKind, int busyKind)
    : QObject(&page), kind_(std::move(kind)), setKind_(std::move(setKind)), busyKind_(busyKind) {}

void PointerRules::watch(QWidget& element, int kind) {
    watchOne(element, kind);
    if (qobject_cast<QAbstractScrollArea*>(&element))
        for (QWidget* part : element.findChildren<QWidget*>())
            watchOne(*part, kind);
}

void PointerRules::watchOne(QWidget& widget, int kind) {
    widget.setMouseTracking(true);
    widget.installEventFilter(this);
    kinds_.insert(&widget, kind);
}

bool PointerRules::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseMove)
        return false;
    const auto found = kinds_.constFind(watched);
    if (found == kinds_.constEnd())
        return false;
    // A move that a child passed up to its parent belongs to the child, not to the parent:
    // only the element that is itself under the mouse decides.
    const auto* widget = static_cast<const QWidget*>(watched);
    const auto* move = static_cast<const QMouseEvent*>(event);
    if (widget->childAt(move->position().toPoint()))
        return false;
    try {
        const int current = kind_();
        if (current != busyKind_ && current != found.value())
            setKind_(found.value());
    } catch (...) {
        // A pointer that cannot be changed stays as it was.
    }
    return false;
}

} // namespace tw::shell
