#pragma once

#include <QString>
#include <memory>

class QSettings;

namespace tw::shell {

// The three remembered values, kept as text under the section "Tarrowind" of the store its
// creator hands in: the per-user store in the wizard, a temporary file in tests.
class Settings {
  public:
    static constexpr auto application = "Corvatek";
    static constexpr auto section = "Tarrowind";
    static constexpr auto database = "Database";
    static constexpr auto password = "Password";
    static constexpr auto showAgain = "ShowAgain";

    explicit Settings(std::unique_ptr<QSettings> store);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The per-user store of the platform for the application "Corvatek".
    static std::unique_ptr<QSettings> userStore();

    QString read(const QString& name, const QString& defaultText) const;
    // Written through at once, so a kill right after the change keeps it. Reports nothing.
    void write(const QString& name, const QString& text);

  private:
    QString key(const QString& name) const;

    std::unique_ptr<QSettings> store_;
};

} // namespace tw::shell
