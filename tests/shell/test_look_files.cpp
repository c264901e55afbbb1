// The files that change the wizard's look: cursor files (ours and the classic monochrome kind)
// and skin style sheets, each judged by content; a file that cannot be used is ignored.

#include "TestMain.h"
#include "shell/CursorFile.h"
#include "shell/SkinFile.h"
#include "shell/WindowLook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace tw::shell;

namespace {

void put16(QByteArray& bytes, int value) {
    char b[2];
    // Cursor and bitmap files store their numbers little-endian whatever the host's byte order.
    qToLittleEndian(static_cast<quint16>(value), b);
    bytes.append(b, 2);
}

void put32(QByteArray& bytes, int value) {
    char b[4];
    qToLittleEndian(static_cast<quint32>(value), b);
    bytes.append(b, 4);
}

// A 32 x 32 two-colour cursor as the classic tools wrote them: the left half is a black square
// over a transparent right half, with its hot spot at (3, 4).
QByteArray monochromeCursor() {
    QByteArray picture;
    // The picture header gives a height of 64, twice the width, because the colour rows and the
    // mask rows are stacked in one bitmap.
    put32(picture, 40);
    put32(picture, 32);
    put32(picture, 64);
    put16(picture, 1);
    put16(picture, 1);
    // The remaining header fields are left zero.
    picture.append(24, '\0');
    put32(picture, 0x000000);          // colour 0: black
    put32(picture, 0xffffff);          // colour 1: white
    // 32 rows of 4 bytes each: one bit per pixel, with every pixel taking colour 0.
    picture.append(32 * 4, '\0');      // colour bits: all black
    for (int row = 0; row < 32; ++row) // mask bits: the right half lets the screen through
        picture.append(QByteArray::fromHex("0000ffff"));

    QByteArray file;
    put16(file, 0);
    // Type 2 marks a cursor file (1 would be an icon), followed by a count of one picture.
    put16(file, 2);
    put16(file, 1);
    file.append(static_cast<char>(32));
    file.append(static_cast<char>(32));
    // The two zero bytes are the colour count and a reserved byte of the directory entry.
    file.append(2, '\0');
    // In a cursor file these two fields hold the hot spot, here (3, 4).
    put16(file, 3);
    put16(file, 4);
    put32(file, static_cast<int>(picture.size()));
    // The picture starts at 22, right after the 6-byte file header and the one 16-byte directory
    // entry.
    put32(file, 22);
    return file + picture;
}

QImage sample(int side, QRgb colour) {
    QImage image(side, side, QImage::Format_ARGB32);
    // Only the top-left quarter is filled, so pixels in the bottom-right quarter check that
    // transparency survives.
    image.fill(Qt::transparent);
    for (int y = 0; y < side / 2; ++y)
        for (int x = 0; x < side / 2; ++x)
            image.setPixel(x, y, colour);
    return image;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class LookFilesTest : public QObject {
    Q_OBJECT

  private slots:
    void cursorKeepsPictureAndHotSpot() {
        const QImage image = sample(32, qRgba(200, 30, 40, 255));
        const std::optional<CursorPicture> read =
            decodeCursorFile(encodeCursorFile({image, {6, 1}}));
        QVERIFY(read);
        QCOMPARE(read->hotSpot, QPoint(6, 1));
        QCOMPARE(read->image.size(), QSize(32, 32));
        QCOMPARE(read->image.pixel(2, 2), qRgba(200, 30, 40, 255));
        // (30, 30) lies outside the filled quarter and must come back fully transparent.
        QCOMPARE(qAlpha(read->image.pixel(30, 30)), 0);
    }

    void classicMonochromeCursorReads() {
        const std::optional<CursorPicture> read = decodeCursorFile(monochromeCursor());
        QVERIFY(read);
        QCOMPARE(read->hotSpot, QPoint(3, 4));
        QCOMPARE(read->image.pixel(5, 5), qRgba(0, 0, 0, 255));
        // (25, 5) lies in the right half, where the mask lets the screen through.
        QCOMPARE(qAlpha(read->image.pixel(25, 5)), 0);
    }

    // Of several pictures, the one nearest the usual pointer size, with its own hot spot.
    void cursorWithSeveralSizesTakesThePointerSize() {
        const QByteArray small = encodeCursorFile({sample(16, qRgb(1, 2, 3)), {1, 1}});
        const QByteArray large = encodeCursorFile({sample(32, qRgb(4, 5, 6)), {9, 9}});
        // Directory of two entries, then both pictures.
        const QByteArray smallPicture = small.mid(22);
        const QByteArray largePicture = large.mid(22);
        QByteArray file;
        put16(file, 0);
        put16(file, 2);
        put16(file, 2);
        QByteArray smallEntry = small.mid(6, 16);
        QByteArray largeEntry = large.mid(6, 16);
        // Byte 12 of an entry is the picture's offset: the first picture now follows the 6-byte
        // header and two entries, and the second follows the first.
        qToLittleEndian(quint32(6 + 32), smallEntry.data() + 12);
        qToLittleEndian(quint32(6 + 32 + smallPicture.size()), largeEntry.data() + 12);
        file += smallEntry + largeEntry + smallPicture + largePicture;

        const std::optional<CursorPicture> read = decodeCursorFile(file);
        QVERIFY(read);
        QCOMPARE(read->image.size(), QSize(32, 32));
        // The 32 by 32 picture is chosen over the 16 by 16 one, and its own hot spot (9, 9) comes
        // with it.
        QCOMPARE(read->hotSpot, QPoint(9, 9));
    }

    void damagedCursorFilesAreRefused() {
        const QByteArray good = encodeCursorFile({sample(32, qRgb(9, 9, 9)), {0, 0}});
        QByteArray icon = good;
        icon[2] = 1; // an icon, not a cursor
        QByteArray pastTheEnd = good;
        // The second entry field patched here is the picture offset, set to the file's own length
        // so the picture would start past the end.
        qToLittleEndian(quint32(good.size()), pastTheEnd.data() + 6 + 12);
        // The file header and directory stay valid while every picture byte is replaced.
        QByteArray garbledPicture = good.left(22) + QByteArray(good.size() - 22, '\x7f');
        for (const QByteArray& bytes : {QByteArray(), QByteArray("not a cursor at all"), icon,
                                        good.left(30), pastTheEnd, garbledPicture})
            QVERIFY(!decodeCursorFile(bytes));
    }

    void handCursorBesideTheProgram() {
        QTemporaryDir folder;
        // An empty folder has no hand file.
        QVERIFY(!loadHandCursor(folder.path()));

        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("HAND-M.CUR")));
        // A folder with the hand file's name is refused like a missing file.
        QVERIFY(!loadHandCursor(folder.path()));
        QVERIFY(QDir(folder.path()).rmdir(QStringLiteral("HAND-M.CUR")));

        const QString path = folder.filePath(QStringLiteral("HAND-M.CUR"));
        writeFile(path, "MZ\x90\x00 this is not a cursor");
        QVERIFY(!loadHandCursor(folder.path()));

        // Only real cursor content is accepted, whatever the file's name.
        writeFile(path, encodeCursorFile({sample(32, qRgb(0, 0, 0)), {6, 0}}));
        const std::optional<QCursor> cursor = loadHandCursor(folder.path());
        QVERIFY(cursor);
        QCOMPARE(cursor->hotSpot(), QPoint(6, 0));
        QCOMPARE(cursor->pixmap().size(), QSize(32, 32));
    }

    void styleSheets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("rules") << "QPushButton { color: red; border: 1px solid #123 }" << true;
        QTest::newRow("states and sub-controls")
            << "QGroupBox::title { left: 4px; }\nQPushButton:hover:!pressed { color: blue; }"
            << true;
        QTest::newRow("gradient value")
            << "QWidget { background: qlineargradient(x1: 0, y1: 0, stop: 0 #fff, stop: 1 "
               "#000); }"
            << true;
        QTest::newRow("comments and quotes")
            << "/* a { b */ QLabel[text=\"}{;\"] { font-family: 'A;r}ial'; }" << true;
        QTest::newRow("empty block") << "QLabel {}" << true;
        // Text with no rule, only comments, prose, unbalanced blocks, comments or quotes, nesting,
        // a missing colon, value or selector, at-rules and trailing text are all refused.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("only a comment") << "/* nothing */" << false;
        QTest::newRow("declarations without a rule") << "color: red;" << false;
        QTest::newRow("prose") << "This is the skin for the old program." << false;
        QTest::newRow("unclosed block") << "QLabel { color: red;" << false;
        QTest::newRow("unclosed comment") << "QLabel { color: red; } /* oh" << false;
        QTest::newRow("unclosed string") << "QLabel[text=\"a] { color: red; }" << false;
        QTest::newRow("nested block") << "QLabel { QFrame { color: red; } }" << false;
        QTest::newRow("no colon") << "QLabel { color red; }" << false;
        QTest::newRow("no value") << "QLabel { color: ; }" << false;
        QTest::newRow("no selector") << "{ color: red; }" << false;
        QTest::newRow("at-rule") << "@import url(x.css) { color: red; }" << false;
        QTest::newRow("text after the rules") << "QLabel { color: red; } trailing" << false;
        // The explicit length carries the string past its embedded zero character, which would
        // otherwise end it.
        QTest::newRow("binary") << QString::fromLatin1("QLabel {\0 color: red; }", 24) << false;
    }

    void styleSheets() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(isStyleSheet(text), accepted);
    }

    void skinFileIsReadAsUtf8() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("o.cjs"));
        // These bytes are not valid UTF-8, so the file is refused rather than decoded loosely.
        writeFile(path, "QLabel { color: \xff\xfe; }");
        QVERIFY(!readSkinFile(path));
        writeFile(path, "QLabel { font-family: \"Gr\xc3\xbc\xc3\x9f\"; }");
        QCOMPARE(readSkinFile(path), QStringLiteral("QLabel { font-family: \"Grüß\"; }"));
        // A missing file also gives no skin.
        QVERIFY(!readSkinFile(folder.filePath(QStringLiteral("absent.cjs"))));
    }
};

TARROWIND_TEST_MAIN(LookFilesTest)
#include "test_look_files.moc"
