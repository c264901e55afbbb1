#include "data/EngineRegistry.h"
#include "data/access/AccessEngine.h"
#include "pages/FileDialog.h"
#include "pages/Form1.h"
#include "pages/Wizard.h"
#include "shell/AppIcon.h"
#include "shell/HomePage.h"
#include "shell/MessageBoxes.h"
#include "shell/Settings.h"
#include "shell/Splash.h"
#include "shell/StartUp.h"
#include "split/SplitRun.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSettings>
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

} // namespace

int main(int argc, char* argv[]) {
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
    // The pages end the program themselves when one of them is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(tw::shell::applicationIcon());

    const QString programFolder = QCoreApplication::applicationDirPath();
    tw::shell::Settings settings(tw::shell::Settings::userStore());
    tw::shell::MessageBoxUserMessages messages;
    tw::shell::MessageBoxErrorReporter reporter;
    tw::pages::QtDatabaseFileDialog fileDialog;
    tw::shell::Splash splash(settings, programFolder);

    const auto split = [&](const tw::split::SplitRequest& request, tw::split::SplitView& view) {
        return tw::split::runSplit(request, view, reporter, messages);
    };
    tw::pages::Wizard wizard({settings, reporter, messages, fileDialog, programFolder,
                              [] { QCoreApplication::exit(0); }, split});

    const tw::shell::StartUpServices startUp{
        tw::shell::timeSeededDraw, [](const QUrl& url) { QDesktopServices::openUrl(url); },
        [&] { splash.SplashShow(); },
        [] { return tw::data::engineRegistered(QLatin1String(tw::data::accessEngineName)); }};
    wizard.form1().Form_Load(startUp);
    // A page closed during start-up has ended the program before the event loop began.
    if (wizard.ending())
        return 0;
    return app.exec();
}
