#include "engine/EngineRegistry.h"
#include "engines/BuiltInEngines.h"
#include "engines/access/AccessEngine.h"
#include "pages/FileDialog.h"
#include "pages/Form1.h"
#include "pages/Wizard.h"
#include "shell/AppIcon.h"
#include "shell/HomePage.h"
#include "shell/MessageBoxes.h"
#include "shell/ProgramFolder.h"
#include "shell/Settings.h"
#include "shell/Splash.h"
#include "shell/StartUp.h"
#include "shell/WizardCommandLine.h"
#include "split/SplitRun.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt would abort with a terse message; say plainly what is missing instead.
bool displayAvailable() {
    if (std::getenv("QT_QPA_PLATFORM"))
        return true;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// The arguments after the program's name; Qt's own (-platform and the like) are taken by
// QApplication later, so they are left out here.
QStringList programArguments(int argc, char* argv[]) {
    static const QStringList qtOptionsWithValue = {
        QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"), QStringLiteral("plugin"),
        QStringLiteral("display"),       QStringLiteral("style"),
        QStringLiteral("stylesheet"),    QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowtitle"),  QStringLiteral("qwindowicon"),
        QStringLiteral("session"),       QStringLiteral("name"),
        QStringLiteral("title"),         QStringLiteral("geometry")};
    static const QStringList qtFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                        QStringLiteral("nograb"), QStringLiteral("dograb"),
                                        QStringLiteral("sync")};
    QStringList arguments;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        optionsEnded = optionsEnded || argument == QLatin1String("--");
        QString name = argument;
        while (!optionsEnded && name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')) &&
            (qtOptionsWithValue.contains(name) || qtFlags.contains(name))) {
            i += qtOptionsWithValue.contains(name) ? 1 : 0;
            continue;
        }
        arguments << argument;
    }
    return arguments;
}

} // namespace

int main(int argc, char* argv[]) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    const tw::shell::WizardArguments arguments =
        tw::shell::readWizardArguments(programArguments(argc, argv), out, err);
    out.flush();
    err.flush();
    if (arguments.exitCode)
        return *arguments.exitCode;
    if (!displayAvailable()) {
        std::fprintf(stderr, "Tarrowind needs a graphical display, and none is available here "
                             "(DISPLAY and WAYLAND_DISPLAY are not set).\n"
                             "Start it from a desktop session, or use the command-line tool "
                             "tarrowind-split.\n");
        return 1;
    }
    // Past a file-size limit (ulimit -f) a write fails with its reason and the split is
    // undone with a message, rather than the program dying mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    tw::engines::registerBuiltInEngines();
    // The pages end the program themselves when one of them is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(tw::shell::applicationIcon());

    const QString programFolder = tw::shell::programFolder(
        QCoreApplication::applicationDirPath(), QStringLiteral(TARROWIND_INSTALLED_DATA_FOLDER));
    // A translation for the user's language, when one is shipped (translations/tarrowind_de.qm).
    QTranslator translator;
    if (translator.load(QLocale(), QStringLiteral("tarrowind"), QStringLiteral("_"),
                        programFolder + QStringLiteral("/translations")))
        QCoreApplication::installTranslator(&translator);
    tw::shell::Settings settings(tw::shell::Settings::userStore());
    tw::shell::MessageBoxUserMessages messages;
    tw::shell::MessageBoxErrorReporter reporter;
    tw::pages::QtDatabaseFileDialog fileDialog;
    tw::shell::Splash splash(settings, programFolder);

    const auto split = [&](const tw::split::SplitRequest& request, tw::split::SplitView& view) {
        return tw::split::runSplit(request, view, reporter, messages);
    };
    const auto undo = [](const tw::engine::DatabaseAddress& location,
                         const tw::engine::TableRef& table, tw::split::SplitView& view) {
        return tw::split::undoLastSplit(location, table, false, [&view] { return view.yield(); });
    };
    tw::pages::Wizard wizard({settings, reporter, messages, fileDialog, programFolder,
                              [] { QCoreApplication::exit(0); }, split, undo, tw::shell::askYesNo});

    const tw::shell::StartUpServices startUp{
        tw::shell::timeSeededDraw, [](const QUrl& url) { QDesktopServices::openUrl(url); },
        [&] { splash.SplashShow(); },
        [] { return tw::engine::engineRegistered(QLatin1String(tw::access::accessEngineName)); },
        arguments.databaseToOpen.isEmpty()
            ? QString()
            : QFileInfo(arguments.databaseToOpen).absoluteFilePath()};
    wizard.form1().Form_Load(startUp);
    // A page closed during start-up has ended the program before the event loop began.
    if (wizard.ending())
        return 0;
    return app.exec();
}
