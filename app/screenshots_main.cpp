// Writes a PNG of each wizard page as it looks when first shown, rendered off screen on a small
// sample database, so the pages can be looked at without clicking through them.
//
//     tarrowind-screenshots OUTDIR

#include "core/ErrorReport.h"
#include "core/UserMessages.h"
#include "engines/BuiltInEngines.h"
#include "pages/FileDialog.h"
#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/Form3.h"
#include "pages/Form4.h"
#include "pages/Wizard.h"
#include "shell/Settings.h"
#include "shell/Splash.h"
#include "shell/StartUp.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

namespace {

class PrintedMessages final : public tw::core::UserMessages {
  public:
    void showMessage(const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
};

class PrintedReports final : public tw::core::ErrorReporter {
  public:
    void ErrorReport(const QString& procedurePath, int step, const QString& description) override {
        std::fprintf(stderr, "%s\n",
                     qPrintable(tw::core::composeErrorReport(procedurePath, step, description)));
    }
};

class NoDialog final : public tw::pages::DatabaseFileDialog {
  public:
    QString chooseFile(QWidget*, const tw::pages::FileDialogRequest&) override { return {}; }
};

bool createSample(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    const char* sql = "CREATE TABLE Contacts (Id INTEGER PRIMARY KEY, Name TEXT, Address TEXT);"
                      "INSERT INTO Contacts (Name, Address) VALUES"
                      " ('Ann Lee', '12 High Street Oslo'), ('Bo Ek', '3 Via Roma Rome'),"
                      " ('Cy Dunn', '77 Elm Road Leeds');"
                      "CREATE TABLE Orders (Id INTEGER, \"Order Date\" TEXT);";
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

bool save(QWidget& page, const QDir& out, const char* name) {
    QCoreApplication::processEvents();
    const QString file = out.filePath(QLatin1String(name) + QStringLiteral(".png"));
    const bool ok = page.grab().save(file);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

// The splash and the skinned database page, dressed by the files beside this program.
bool saveShippedLook(const QDir& out, const QTemporaryDir& work) {
    const QString programFolder = QCoreApplication::applicationDirPath();
    tw::shell::Settings settings(std::make_unique<QSettings>(
        work.filePath(QStringLiteral("shipped.ini")), QSettings::IniFormat));
    tw::shell::Splash splash(settings, programFolder);
    bool ok = splash.prepare() && save(splash, out, "Splash");
    PrintedMessages messages;
    PrintedReports reports;
    NoDialog dialog;
    tw::pages::Wizard wizard({settings, reports, messages, dialog, programFolder, [] {}, {}});
    wizard.form1().Form_Load({[] { return 0.5; }, [](const QUrl&) {}, [] {}, [] { return true; }});
    return save(wizard.form1(), out, "Form1-skin") && ok;
}

} // namespace

int main(int argc, char* argv[]) {
    tw::engines::registerBuiltInEngines();
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarrowind-screenshots OUTDIR\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir work;
    const QString database = work.filePath(QStringLiteral("sample.db"));
    if (!out.mkpath(QStringLiteral(".")) || !work.isValid() || !createSample(database)) {
        std::fprintf(stderr, "cannot prepare %s\n", argv[1]);
        return 1;
    }

    tw::shell::Settings settings(std::make_unique<QSettings>(
        work.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
    PrintedMessages messages;
    PrintedReports reports;
    NoDialog dialog;
    // A program folder without the shipped files: the pages in their plain look.
    tw::pages::Wizard wizard({settings, reports, messages, dialog, work.path(), [] {}, {}});
    wizard.form1().Form_Load({[] { return 0.5; }, [](const QUrl&) {}, [] {}, [] { return true; }});

    bool ok = save(wizard.form1(), out, "Form1");
    wizard.form1().Text1().setText(database);
    wizard.form1().PushButton3_Click();
    ok = save(wizard.form2(), out, "Form2") && ok;
    wizard.form2().PushButton3_Click();
    auto& form3 = wizard.form3();
    ok = save(form3, out, "Form3") && ok;
    form3.List1().setCurrentRow(2);
    form3.PushButton5_Click();
    form3.PushButton3_Click();
    ok = save(wizard.form4(), out, "Form4") && ok;
    ok = saveShippedLook(out, work) && ok;
    return ok ? 0 : 1;
}
