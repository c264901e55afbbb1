// The shared look of the pages: centring, the button-face colour with and without the skin,
// the application icon and the hand cursor, checked on the real pages.

#include "PagesFixture.h"
#include "TestMain.h"
#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/Form3.h"
#include "pages/Form4.h"
#include "shell/AppIcon.h"
#include "shell/CursorFile.h"
#include "shell/WindowLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>

using namespace testing;
using tw::pages::Page;

namespace {

// Distinct from every colour Qt would pick by itself, so an inherited colour cannot pass.
const QColor buttonFace(0xc4, 0xb0, 0x9a);

// True only when the widget paints its own background and that background is the button face, so a
// widget that merely inherits the colour from the application palette without filling still fails.
bool hasButtonFace(const QWidget& widget) {
    return widget.autoFillBackground() &&
           widget.palette().color(widget.backgroundRole()) == buttonFace;
}

// Left as designed: no colour of its own was given to it.
bool untouched(const QWidget& widget) {
    // WA_SetPalette is set once a palette is given to the widget explicitly, so this fails for any
    // control the look code coloured, even with an unchanged colour.
    return !widget.testAttribute(Qt::WA_SetPalette) && !widget.autoFillBackground();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Creates any missing folders first, since the skin path used below lies in a subfolder of the
    // fixture's directory.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The text colour here is checked later to tell whether the skin reached a widget.
const QByteArray skin = "QPushButton { color: #123456; }";

} // namespace

class LookTest : public QObject {
    Q_OBJECT

  private slots:
    // Makes the button face the application's Button colour for every test, so pages that copy the
    // Button role end up with the distinctive colour that hasButtonFace looks for.
    void initTestCase() {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Button, buttonFace);
        QApplication::setPalette(palette);
    }

    void centresTheOuterFrameOnTheWholeScreen() {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QWidget window;
        // The odd width keeps the centre from landing on a whole pixel, which is why the checks
        // below allow a difference of one.
        window.resize(301, 120);
        tw::shell::CenterForm(window);
        const QRect frame = window.frameGeometry();
        // The outer frame, title bar and borders included, is compared with the screen's centre,
        // not the client area.
        QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= 1);
    }

    void pageLargerThanTheScreenGetsNegativeEdges() {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QWidget window;
        // The window is 400 wider and 200 taller than the screen, so centring must push its frame
        // past the screen edges by half of that plus half the border.
        window.resize(screen.width() + 400, screen.height() + 200);
        tw::shell::CenterForm(window);
        const QRect frame = window.frameGeometry();
        // The border is whatever the window system adds around the client area; for example a 16
        // by 38 border expects the top left at the screen's top left minus (208, 119).
        const QSize border = frame.size() - window.size();
        QCOMPARE(frame.topLeft(),
                 screen.topLeft() - QPoint(200 + border.width() / 2, 100 + border.height() / 2));
    }

    void withoutSkinOnlyTheLaterPagesTakeTheButtonFace() {
        WizardFixture fixture;
        auto& wizard = fixture.wizard();
        wizard.form1().Form_Load(fixture.quietStartUp());
        Page& form1 = wizard.form1();
        // Without a skin the database page keeps its white window and gets no button face or style
        // sheet.
        QCOMPARE(form1.palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(!hasButtonFace(*child<QGroupBox>(form1, "Frame1")));
        QVERIFY(form1.styleSheet().isEmpty());

        Page& form2 = wizard.form2();
        QVERIFY(hasButtonFace(form2));
        QVERIFY(hasButtonFace(*child<QGroupBox>(form2, "Frame1")));
        // Lists, text fields, progress bars and this button keep their designed look even on the
        // coloured pages.
        QVERIFY(untouched(*child<QListWidget>(form2, "List1")));
        QVERIFY(untouched(*child<QWidget>(form2, "PushButton3")));

        Page& form3 = wizard.form3();
        QVERIFY(hasButtonFace(form3));
        QVERIFY(hasButtonFace(*child<QLabel>(form3, "Label1")));
        QVERIFY(hasButtonFace(*child<QLabel>(form3, "Label2")));
        QVERIFY(untouched(*child<QListWidget>(form3, "List2")));
        // The grid's own parts are not controls of the page.
        auto* grid = child<QTableView>(form3, "DataGrid1");
        QVERIFY(untouched(*grid));
        // Labels that the table view creates inside itself must not pick up the colour given to
        // the page's own labels.
        for (const QLabel* part : grid->findChildren<QLabel*>())
            QVERIFY(!hasButtonFace(*part));

        Page& form4 = wizard.form4();
        QVERIFY(hasButtonFace(form4));
        for (const char* name : {"Option1", "Option2", "Option3", "Option4", "Option5"})
            QVERIFY2(hasButtonFace(*child<QRadioButton>(form4, name)), name);
        QVERIFY(hasButtonFace(*child<QLabel>(form4, "Label2")));
        QVERIFY(untouched(*child<QLineEdit>(form4, "Text2")));
        QVERIFY(untouched(*child<QWidget>(form4, "ProgressBar1")));
    }

    void withSkinTheDatabasePageTakesColoursThenSkin() {
        WizardFixture fixture;
        // A skin file in the fixture's x folder makes Form_Load colour the database page and then
        // apply the skin.
        writeFile(fixture.dir.filePath(QStringLiteral("x/o.cjs")), skin);
        auto& wizard = fixture.wizard();
        wizard.form1().Form_Load(fixture.quietStartUp());
        Page& form1 = wizard.form1();
        QVERIFY(hasButtonFace(form1));
        for (const char* name : {"Frame1", "Label5", "lblPassword"})
            QVERIFY2(hasButtonFace(*child<QWidget>(form1, name)), name);
        QVERIFY(untouched(*child<QLineEdit>(form1, "Text1")));
        // The page's style sheet is the skin text exactly as written in the file.
        QCOMPARE(form1.styleSheet(), QString::fromUtf8(skin));
        // The skin dresses the database page only.
        QVERIFY(wizard.form2().styleSheet().isEmpty());
        // Later pages still have the button face without a skin file, as in the test above, so the
        // skin changes only the first page.
        QVERIFY(hasButtonFace(wizard.form2()));
    }

    void unusableSkinIsIgnoredAfterTheColours() {
        WizardFixture fixture;
        writeFile(fixture.dir.filePath(QStringLiteral("x/o.cjs")),
                  QByteArray("\x89PNG\r\n\x1a\n not a style sheet { at all", 30));
        fixture.wizard().form1().Form_Load(fixture.quietStartUp());
        Page& form1 = fixture.wizard().form1();
        // A refused skin must not stop the page from showing, and the colours are still applied
        // before the skin is considered.
        QVERIFY(form1.isVisible());
        QVERIFY(hasButtonFace(form1));
        QVERIFY(form1.styleSheet().isEmpty());
    }

    void skinPathThatIsAFolderChangesNothing() {
        WizardFixture fixture;
        // A folder at the skin's path counts as no skin: the database page stays white as when
        // nothing is there.
        QVERIFY(QDir(fixture.dir.path()).mkpath(QStringLiteral("x/o.cjs")));
        fixture.wizard().form1().Form_Load(fixture.quietStartUp());
        QCOMPARE(fixture.wizard().form1().palette().color(QPalette::Window), QColor(Qt::white));
    }

    // The browse dialog is the system's: the database page's skin stays on the page, and every
    // filter entry shows its patterns.
    void theBrowseDialogIsTheSystemsWithEveryPattern() {
        WizardFixture fixture;
        writeFile(fixture.dir.filePath(QStringLiteral("x/o.cjs")), skin);
        auto& form1 = fixture.wizard().form1();
        form1.Form_Load(fixture.quietStartUp());
        click(form1, "PushButton5"); // the page's request, as the real dialog receives it
        QStringList shownFilters;
        QColor buttonText;
        QTimer poll;
        // chooseFile blocks in the dialog's own event loop, so this timer, firing every 10 ms
        // inside that loop, finds the modal dialog, records what it shows and rejects it.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            // If the dialog has no type combo, the list stays empty and the comparison below
            // fails.
            for (int i = 0; types && i < types->count(); ++i)
                shownFilters << types->itemText(i);
            buttonText = dialog->findChild<QPushButton*>()->palette().color(QPalette::ButtonText);
            dialog->reject();
        });
        poll.start(10);
        tw::pages::QtDatabaseFileDialog real;
        // Rejecting the dialog makes chooseFile return an empty string.
        QCOMPARE(real.chooseFile(&form1, fixture.dialog.lastRequest), QString());
        QCOMPARE(shownFilters,
                 texts({"All Microsoft Databases (*.mdb,*.accdb)", "Microsoft Database (*.mdb)",
                        "Microsoft 2007 Database (*.accdb)",
                        "SQLite Database (*.sqlite *.sqlite3 *.db)", "All files (*)"}));
        // The dialog's button text colour is read, so it must be valid and must not be the skin's
        // #123456; the skin on the page does not reach the dialog.
        QVERIFY(buttonText.isValid());
        QVERIFY(buttonText != QColor(0x12, 0x34, 0x56));
        QCOMPARE(child<QPushButton>(form1, "PushButton3")->palette().color(QPalette::ButtonText),
                 QColor(0x12, 0x34, 0x56)); // the page itself keeps its skin
    }

    void everyPageIsCentredAndShowsTheIcon() {
        WizardFixture fixture;
        auto& wizard = fixture.wizard();
        wizard.form1().Form_Load(fixture.quietStartUp());
        const QImage icon = tw::shell::applicationIconPixmap(32).toImage();
        const QPoint middle = QGuiApplication::primaryScreen()->geometry().center();
        for (Page* page : std::initializer_list<Page*>{&wizard.form1(), &wizard.form2(),
                                                       &wizard.form3(), &wizard.form4()}) {
            // The icon is compared as 32-pixel images, since QIcon objects themselves cannot be
            // compared by content.
            QCOMPARE(page->windowIcon().pixmap(32).toImage(), icon);
            // The allowed Manhattan distance of 2 covers a pixel of rounding on each axis.
            QVERIFY2((page->frameGeometry().center() - middle).manhattanLength() <= 2,
                     qPrintable(page->objectName()));
        }
    }

    // The custom kind shows the hand from the program folder, or the arrow without it.
    void customPointerShowsTheHandCursorWhenThereIsOne() {
        WizardFixture without;
        Page& plain = without.wizard().form2();
        // No hand file was written in this fixture's folder, so the custom kind shows the ordinary
        // arrow.
        plain.setMousePointer(tw::pages::customPointer);
        QCOMPARE(plain.cursor().shape(), Qt::ArrowCursor);

        WizardFixture with;
        QImage hand(32, 32, QImage::Format_ARGB32);
        hand.fill(Qt::black);
        writeFile(with.dir.filePath(QStringLiteral("HAND-M.CUR")),
                  tw::shell::encodeCursorFile({hand, {5, 0}}));
        with.wizard().form1().Form_Load(with.quietStartUp());
        for (Page* page :
             std::initializer_list<Page*>{&with.wizard().form1(), &with.wizard().form4()}) {
            page->setMousePointer(tw::pages::customPointer);
            // A cursor built from a picture reports BitmapCursor, and its hot spot comes from the
            // file.
            QCOMPARE(page->cursor().shape(), Qt::BitmapCursor);
            QCOMPARE(page->cursor().hotSpot(), QPoint(5, 0));
            page->setMousePointer(tw::pages::hourglassPointer);
            // The hourglass kind maps to Qt's wait cursor, whether or not a hand is loaded.
            QCOMPARE(page->cursor().shape(), Qt::WaitCursor);
        }
    }
};

TARROWIND_TEST_MAIN(LookTest)
#include "test_look.moc"
