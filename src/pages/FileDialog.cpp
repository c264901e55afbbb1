#include "pages/FileDialog.h"

#include "core/Translate.h"

#include <QWindow>

namespace tw::pages {

namespace {

// "*.mdb" as a pattern that ignores case on every file system: "*.[mM][dD][bB]".
QString anyCase(const QString& pattern) {
    QString result;
    for (const QChar c : pattern) {
        if (c.isLetter())
            result += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            result += c;
    }
    return result;
}

// The description is shown as it is; the pattern in the last brackets is what Qt matches.
QString entry(const char* description, const char* pattern) {
    return core::translated(description) + QStringLiteral(" (") + anyCase(QLatin1String(pattern)) +
           QLatin1Char(')');
}

} // namespace

// The dialog hides the last brackets of every entry, so each description carries its patterns.
QStringList databaseFileFilters() {
    return {
        entry(QT_TRANSLATE_NOOP("Tarrowind", "All Microsoft Databases (*.mdb,*.accdb)"), "*.*db"),
        entry(QT_TRANSLATE_NOOP("Tarrowind", "Microsoft Database (*.mdb)"), "*.mdb"),
        entry(QT_TRANSLATE_NOOP("Tarrowind", "Microsoft 2007 Database (*.accdb)"), "*.accdb"),
        entry(QT_TRANSLATE_NOOP("Tarrowind", "SQLite Database (*.sqlite *.sqlite3 *.db)"),
              "*.sqlite *.sqlite3 *.db"),
        entry(QT_TRANSLATE_NOOP("Tarrowind", "All files (*)"), "*")};
}

QString QtDatabaseFileDialog::chooseFile(QWidget* parent, const FileDialogRequest& request) {
    // A child window would take the page's skin (style sheets pass to children); the dialog is
    // the system's, so it is a window of its own that only stays above the page.
    QFileDialog dialog(nullptr, request.title);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (parent) {
        dialog.winId();
        dialog.windowHandle()->setTransientParent(parent->window()->windowHandle());
    }
    dialog.setOptions(request.options);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(request.filters);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace tw::pages
