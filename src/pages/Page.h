#pragma once

#include "pages/PageControls.h"

#include <QCursor>
#include <QWidget>
#include <initializer_list>
#include <optional>

namespace tw::pages {

class Wizard;

// Pointer kinds of a page: the default pointer, the hourglass, the page's custom (hand) icon.
enum PointerKind { defaultPointer = 0, hourglassPointer = 11, customPointer = 99 };

// The text a page's button action reports as its procedure.
QString procedurePath(const char* page, const char* button);

// A wizard page: a fixed-size top-level window that lives as long as the program and ends
// the program when the person closes it.
class Page : public QWidget {
    Q_OBJECT
  public:
    Page(Wizard& owner, const char* name, int clientWidthTwips, int clientHeightTwips);

    int MousePointer() const { return pointer_; }
    void setMousePointer(int kind);
    void setCustomMouseIcon(std::optional<QCursor> icon) { customIcon_ = std::move(icon); }

  protected:
    // The set-up the table, field and options pages run when they are created: system colours,
    // icon, centring, the hand cursor, the caption.
    void loadPrologue();
    // The page's mouse-move handlers: the hand over `hand`, the default pointer over `plain`.
    void pointerRules(std::initializer_list<QWidget*> hand, std::initializer_list<QWidget*> plain);
    void closeEvent(QCloseEvent* event) override;

    Wizard& owner_;

  private:
    int pointer_ = defaultPointer;
    std::optional<QCursor> customIcon_;
};

// Refuses a second entry into an action that is still running (its event loop yields).
class ReentryGuard {
  public:
    explicit ReentryGuard(bool& busy) : busy_(busy), entered_(!busy) { busy_ = true; }
    ~ReentryGuard() {
        if (entered_)
            busy_ = false;
    }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;
    bool entered() const { return entered_; }

  private:
    bool& busy_;
    bool entered_;
};

} // namespace tw::pages
