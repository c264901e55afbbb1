/*
 * Builds the pages' controls from their twip layout: each factory creates the widget under its
 * parent, names and places it through the private helper, then sets bold Arial at text or button
 * size; captions are translated first.
 */
#include "pages/PageControls.h"

#include "core/Translate.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace tw::pages {

namespace {

template <typename Control> Control* named(Control* control, const char* name, Twips where) {
    control->setObjectName(QLatin1String(name));
    place(*control, where);
    return control;
}

} // namespace

int twipsToPixelsX(const QWidget& widget, int twips) {
    // 1440 twips make an inch, so at 96 logical dots per inch 2880 twips become 192 pixels; the
    // result is rounded to the nearest pixel.
    return qRound(twips * widget.logicalDpiX() / 1440.0);
}

int twipsToPixelsY(const QWidget& widget, int twips) {
    return qRound(twips * widget.logicalDpiY() / 1440.0);
}

void place(QWidget& control, Twips where) {
    // Each value is converted on its own axis at the control's own resolution, so a left of 120
    // and a width of 1200 twips give 8 and 80 pixels at 96 dpi.
    control.setGeometry(twipsToPixelsX(control, where.left), twipsToPixelsY(control, where.top),
                        twipsToPixelsX(control, where.width),
                        twipsToPixelsY(control, where.height));
}

QFont arialBold(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, Twips where) {
    auto* button = named(new QPushButton(core::translated(caption), parent), name, where);
    button->setFont(arialBold(buttonPoints));
    button->setAutoDefault(false);
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* caption, Twips where) {
    auto* label = named(new QLabel(core::translated(caption), parent), name, where);
    label->setFont(arialBold(textPoints));
    return label;
}

QLineEdit* makeTextBox(QWidget* parent, const char* name, Twips where) {
    auto* box = named(new QLineEdit(parent), name, where);
    box->setFont(arialBold(textPoints));
    return box;
}

QListWidget* makeListBox(QWidget* parent, const char* name, Twips where) {
    auto* list = named(new QListWidget(parent), name, where);
    list->setFont(arialBold(textPoints));
    // Single selection matches selectedRow, which reads only the first selected item; with sorting
    // off, rows keep the order in which they were added.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(false);
    return list;
}

QGroupBox* makeFrame(QWidget* parent, const char* name, const char* caption, Twips where) {
    auto* frame = named(new QGroupBox(core::translated(caption), parent), name, where);
    frame->setFont(arialBold(textPoints));
    return frame;
}

QRadioButton* makeOption(QWidget* parent, const char* name, const char* caption, Twips where) {
    auto* option = named(new QRadioButton(core::translated(caption), parent), name, where);
    option->setFont(arialBold(textPoints));
    return option;
}

} // namespace tw::pages
