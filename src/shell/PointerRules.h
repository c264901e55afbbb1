#pragma once

#include <QHash>
#include <QObject>
#include <functional>

class QWidget;

namespace tw::shell {

// A page's mouse-move handlers: moving over a watched element sets the page's pointer kind to
// that element's kind, unless the page shows the busy kind, which only its action clears.
// Elements that are not watched leave the kind as it was.
class PointerRules final : public QObject {
  public:
    PointerRules(QWidget& page, std::function<int()> kind, std::function<void(int)> setKind,
                 int busyKind);

    // Watches the element with mouse tracking on; a list's or grid's viewport, headers and
    // scroll bars belong to it.
    void watch(QWidget& element, int kind);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watchOne(QWidget& widget, int kind);

    std::function<int()> kind_;
    std::function<void(int)> setKind_;
    int busyKind_;
    QHash<const QObject*, int> kinds_;
};

} // namespace tw::shell
