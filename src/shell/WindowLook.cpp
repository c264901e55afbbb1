#include "WindowLook.h"

#include "MainHelpers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QWidget>

namespace tw::shell {

namespace {

void paintButtonFace(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

bool takesButtonFace(const QWidget& control) {
    return qobject_cast<const QRadioButton*>(&control) ||
           qobject_cast<const QCheckBox*>(&control) || qobject_cast<const QGroupBox*>(&control) ||
           qobject_cast<const QLabel*>(&control);
}

} // namespace

void CenterForm(QWidget& form) {
    const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame's size is known only once the platform window exists.
    if (form.isWindow() && !form.testAttribute(Qt::WA_WState_Created))
        form.winId();
    const QRect area = screen->geometry();
    const QSize outer = form.frameGeometry().size();
    form.move(area.x() + (area.width() - outer.width()) / 2,
              area.y() + (area.height() - outer.height()) / 2);
}

void UseSystemColors(QWidget& form) {
    paintButtonFace(form);
    const auto controls = form.findChildren<QWidget*>();
    for (QWidget* control : controls)
        if (takesButtonFace(*control))
            paintButtonFace(*control);
}

void ApplySkin(QWidget& form1, const QString& programFolder) {
    if (!FileExists(programFolder + QLatin1String(skinFile)))
        return;
    UseSystemColors(form1);
}

std::optional<QCursor> loadHandCursor(const QString& programFolder) {
    const QString path = programFolder + QLatin1String(handCursorFile);
    if (!FileExists(path))
        return std::nullopt;
    const QPixmap picture(path);
    if (picture.isNull())
        return std::nullopt;
    return QCursor(picture, 0, 0);
}

} // namespace tw::shell
