#include "shell/AppTitle.h"

#include <QApplication>
#include <QMainWindow>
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
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QLatin1String(tw::shell::applicationTitle));
    window.show();
    return app.exec();
}
