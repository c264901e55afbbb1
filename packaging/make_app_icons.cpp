// Writes the program's icon as PNG files for the icon theme, one per side:
//
//     make_app_icons OUTDIR 16 24 32 ...      (OUTDIR/16.png, OUTDIR/24.png, ...)
//
// The windows draw the same icon at run time, so the menu and the window always agree.

#include "shell/AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_app_icons OUTDIR SIDE...\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const int side = QString::fromLocal8Bit(argv[i]).toInt();
        const QString file = out.filePath(QString::number(side) + QStringLiteral(".png"));
        if (side <= 0 || !tw::shell::applicationIconPixmap(side).save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
