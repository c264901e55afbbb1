#pragma once

#include <QProgressBar>
#include <functional>

namespace tw::pages {

// A progress bar whose text is built only when the bar is painted.
class ProgressBar final : public QProgressBar {
    Q_OBJECT
  public:
    static constexpr auto initialText = QT_TRANSLATE_NOOP("Tarrowind", "Progress Bar");

    explicit ProgressBar(QWidget* parent);

    void setTextSource(std::function<QString()> text);
    QString text() const override;

  private:
    std::function<QString()> text_;
};

} // namespace tw::pages
