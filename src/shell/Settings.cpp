/*
 * Wraps the handed-in QSettings store, reading and writing text under keys such as
 * "Tarrowind/Database".
 */
#include "shell/Settings.h"

#include <QSettings>

namespace tw::shell {

Settings::Settings(std::unique_ptr<QSettings> store) : store_(std::move(store)) {}

Settings::~Settings() = default;

std::unique_ptr<QSettings> Settings::userStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QLatin1String(application));
}

QString Settings::key(const QString& name) const {
    return QLatin1String(section) + QLatin1Char('/') + name;
}

QString Settings::read(const QString& name, const QString& defaultText) const {
    return store_->value(key(name), defaultText).toString();
}

void Settings::write(const QString& name, const QString& text) {
    store_->setValue(key(name), text);
    // sync pushes the change to the store at once rather than at a later point Qt chooses.
    store_->sync();
}

} // namespace tw::shell
