#include "shell/WindowLook.h"

#include "core/MainHelpers.h"
#include "shell/CursorFile.h"
#include "shell/SkinFile.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QWidget>

namespace tw::shell {

namespace {

// A cursor file is a few kilobytes; a huge file there is not one.
constexpr qint64 largestCursorFile = 1 << 20;

bool takesButtonFace(const QWidget& control) {
    return qobject_cast<const QRadioButton*>(&control) ||
           qobject_cast<const QCheckBox*>(&control) || qobject_cast<const QGroupBox*>(&control) ||
           qobject_cast<const QLabel*>(&control);
}

// The form's own controls: its children and the children of its frames, in creation order.
// The inner parts of other controls (a grid's headers, a list's viewport) are not controls.
void paintControls(QWidget& container, const QColor& buttonFace) {
    const auto children = container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : children) {
        if (control->isWindow())
            continue;
        if (takesButtonFace(*control))
            fillBackground(*control, buttonFace);
        if (qobject_cast<QGroupBox*>(control))
            paintControls(*control, buttonFace);
    }
}

} // namespace

void fillBackground(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(widget.backgroundRole(), colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

void CenterForm(QWidget& form) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame's size is known only once the platform window exists.
    if (form.isWindow() && !form.testAttribute(Qt::WA_WState_Created))
        form.winId();
    const QRect area = screen->geometry();
    const QSize outer = form.frameGeometry().size();
    form.move(area.x() + qRound((area.width() - outer.width()) / 2.0),
              area.y() + qRound((area.height() - outer.height()) / 2.0));
}

void UseSystemColors(QWidget& form) {
    const QColor buttonFace = QGuiApplication::palette().color(QPalette::Button);
    fillBackground(form, buttonFace);
    paintControls(form, buttonFace);
}

void ApplySkin(QWidget& form1, const QString& programFolder) {
    const QString path = programFolder + QLatin1String(skinFile);
    if (!core::FileExists(path) || !QFileInfo(path).isFile())
        return;
    UseSystemColors(form1);
    if (const std::optional<QString> skin = readSkinFile(path))
        form1.setStyleSheet(*skin);
}

std::optional<QCursor> loadHandCursor(const QString& programFolder) {
    const QString path = programFolder + QLatin1String(handCursorFile);
    if (!core::FileExists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestCursorFile)
        return std::nullopt;
    const std::optional<CursorPicture> cursor = decodeCursorFile(file.readAll());
    if (!cursor)
        return std::nullopt;
    return QCursor(QPixmap::fromImage(cursor->image), cursor->hotSpot.x(), cursor->hotSpot.y());
}

} // namespace tw::shell
