#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace tw::pages {

// What the browse button asks of the open-file dialog.
struct FileDialogRequest {
    QString fileName;
    QFileDialog::Options options;
    QString title;
    QStringList filters;
};

// The open-file dialog: the wizard's is Qt's, tests answer themselves.
class DatabaseFileDialog {
  public:
    virtual ~DatabaseFileDialog() = default;
    // The chosen path, or empty when the person cancelled.
    virtual QString chooseFile(QWidget* parent, const FileDialogRequest& request) = 0;
};

class QtDatabaseFileDialog final : public DatabaseFileDialog {
  public:
    QString chooseFile(QWidget* parent, const FileDialogRequest& request) override;
};

inline constexpr auto browseTitle = QT_TRANSLATE_NOOP("Tarrowind", "Select Access Database");

// The browse dialog's filter entries: the three Access entries first, each matching upper and
// lower case alike, then SQLite files and every file.
QStringList databaseFileFilters();

} // namespace tw::pages
