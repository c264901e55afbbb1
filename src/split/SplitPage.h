#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <functional>
#include <memory>

namespace tw::split {

enum class Separator { Space, Comma, CommaSpace, LineBreak, Other };

// The person's choices on the split options page, read once when a run starts.
struct SplitChoices {
    Separator separator = Separator::Space;
    QString otherText; // the separator text for "Other:"
    QString label = QStringLiteral("SPLITCOLUMN");
};

// What the split run reads from and sets on the split options page. The page implements it
// with its widgets; tests implement it by recording. The run never touches a widget itself.
class SplitPage {
  public:
    virtual ~SplitPage() = default;

    virtual SplitChoices choices() const = 0;
    virtual QString finishCaption() const = 0;
    virtual void setFinishCaption(const QString& caption) = 0;
    // Hourglass on, and Finish, Back, the options and text boxes disabled, while a run goes on.
    virtual void setRunning(bool running) = 0;
    virtual void setProgressValue(double percent) = 0;
    // The bar's text; the page calls `text` only when it repaints the bar.
    virtual void setProgressText(std::function<QString()> text) = 0;
    virtual void bindGrid(std::shared_ptr<QAbstractItemModel> model) = 0;
    virtual void unbindGrid() = 0;
    virtual void restoreIfMinimised() = 0;
    // Lets the window process pending events; false once the program is closing.
    virtual bool yield() = 0;
    // "Exit": ends the program.
    virtual void endProgram() = 0;
};

} // namespace tw::split
