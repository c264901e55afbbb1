// Writes a PNG of each wizard page as it looks when first shown, rendered off screen on a small
// sample database, so the pages can be looked at without clicking through them; then the
// shipped sample split from the first page to "Finish".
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
#include "split/SplitRun.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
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

// The sample that ships beside this program, opened from the first page's "Load
// Sample/Example Database" and split on its contacts' full names, as a person would do it: the
// options page then shows the pieces. Skipped (true) where no sample is beside the program.
bool saveSampleSplit(const QDir& out, const QTemporaryDir& work) {
    const QString shipped =
        QCoreApplication::applicationDirPath() + QStringLiteral("/Samples/sample.mdb");
    if (!QFile::exists(shipped))
        return true;
    const QString folder = work.filePath(QStringLiteral("shipped-sample"));
    if (!QDir().mkpath(folder + QStringLiteral("/Samples")) ||
        !QFile::copy(shipped, folder + QStringLiteral("/Samples/sample.mdb")))
        return false;
    tw::shell::Settings settings(std::make_unique<QSettings>(
        work.filePath(QStringLiteral("sample.ini")), QSettings::IniFormat));
    PrintedMessages messages;
    PrintedReports reports;
    NoDialog dialog;
    tw::pages::Wizard wizard(
        {settings, reports, messages, dialog, folder, [] {},
         [&](const tw::split::SplitRequest& request, tw::split::SplitView& view) {
             return tw::split::runSplit(request, view, reports, messages);
         }});
    wizard.form1().Form_Load({[] { return 0.5; }, [](const QUrl&) {}, [] {}, [] { return true; }});
    wizard.form1().PushButton1_Click();
    wizard.form1().PushButton3_Click();
    const auto contacts =
        wizard.form2().List1().findItems(QStringLiteral("Contacts"), Qt::MatchExactly);
    if (contacts.isEmpty())
        return false;
    wizard.form2().List1().setCurrentItem(contacts.front());
    wizard.form2().PushButton3_Click();
    auto& form3 = wizard.form3();
    const auto fullName = form3.List1().findItems(QStringLiteral("FullName"), Qt::MatchExactly);
    if (fullName.isEmpty())
        return false;
    form3.List1().setCurrentItem(fullName.front());
    form3.PushButton5_Click();
    form3.PushButton3_Click();
    wizard.form4().PushButton4_Click();
    // The grid that holds the split table lies below the page's edge, where the page's own
    // layout puts it, so it is grabbed on its own.
    // Scrolled to its last columns: the pieces.
    auto* grid = wizard.form4().findChild<QTableView*>(QStringLiteral("DataGrid1"));
    if (grid && grid->model())
        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    const bool grabbed = grid && save(*grid, out, "Form4-sample-pieces");
    return save(wizard.form4(), out, "Form4-sample-split") && grabbed;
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
    ok = saveSampleSplit(out, work) && ok;
    return ok ? 0 : 1;
}
