#pragma once

#include <QFont>
#include <QString>

class QWidget;
class QPushButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QGroupBox;
class QRadioButton;

namespace tw::pages {

// Position and size in twips (1/1440 inch), as the pages are designed.
struct Twips {
    int left;
    int top;
    int width;
    int height;
};

// Twips turned into pixels at the screen's logical resolution.
int twipsToPixelsX(const QWidget& widget, int twips);
int twipsToPixelsY(const QWidget& widget, int twips);
void place(QWidget& control, Twips where);

inline constexpr double textPoints = 9.0;
inline constexpr double buttonPoints = 11.25;
QFont arialBold(double points);

// Controls named as designed, with their caption, font and place; parented to `parent`.
QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, Twips where);
QLabel* makeLabel(QWidget* parent, const char* name, const char* caption, Twips where);
QLineEdit* makeTextBox(QWidget* parent, const char* name, Twips where);
QListWidget* makeListBox(QWidget* parent, const char* name, Twips where);
QGroupBox* makeFrame(QWidget* parent, const char* name, const char* caption, Twips where);
QRadioButton* makeOption(QWidget* parent, const char* name, const char* caption, Twips where);

} // namespace tw::pages
