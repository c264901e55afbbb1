// The pure parts of a split: where values are cut, and the text form of values that are not text.
#include "TestMain.h"
#include "engine/ValueText.h"
#include "split/Cutter.h"

#include <QDateTime>
#include <QTest>

using tw::split::Cutter;
using tw::split::Separator;

// Registers Separator with the meta-type system so that QTest data columns and QFETCH can carry
// it.
Q_DECLARE_METATYPE(Separator)

namespace {

// Builds a QStringList from UTF-8 literals so that expected pieces read as plain lists in the data
// rows; an empty list gives an empty QStringList.
QStringList texts(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* text : list)
        result << QString::fromUtf8(text);
    return result;
}

} // namespace

class SplitTextTest : public QObject {
    Q_OBJECT
  private slots:
    // Each row gives a separator, the text used only with Separator::Other, the value, and the
    // pieces Cutter::cut must return. An empty value gives no pieces at all, while a value made
    // only of the separator gives two empty pieces. Leading, trailing and doubled separators keep
    // the empty pieces between them, so " a  b " gives five pieces.
    void cutsAtTheSeparator_data() {
        QTest::addColumn<Separator>("separator");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("pieces");
        // A null QString, passed as the other text in rows whose separator is not Other.
        const QString none;
        QTest::newRow("empty value") << Separator::Space << none << "" << QStringList();
        QTest::newRow("no separator") << Separator::Space << none << "Bo" << texts({"Bo"});
        QTest::newRow("space") << Separator::Space << none << "O'Neil Di Ko"
                               << texts({"O'Neil", "Di", "Ko"});
        QTest::newRow("ends and doubles")
            << Separator::Space << none << " a  b " << texts({"", "a", "", "b", ""});
        QTest::newRow("only the separator") << Separator::Comma << none << "," << texts({"", ""});
        QTest::newRow("comma keeps the blank")
            << Separator::Comma << none << "a, b" << texts({"a", " b"});
        // CommaSpace cuts only where a comma is followed by a blank, so "a,b" stays whole and the
        // blank is consumed with the comma.
        QTest::newRow("comma-space needs the blank")
            << Separator::CommaSpace << none << "a,b, c" << texts({"a,b", "c"});
        // Matches are found left to right without overlap: in "a--b---c" the first "--" cuts after
        // a, the next cuts after b, and the third dash stays as "-c".
        QTest::newRow("other, from the left") << Separator::Other << "--"
                                              << "a--b---c" << texts({"a", "b", "-c"});
        // An empty other text cuts nothing, so the whole value comes back as one piece.
        QTest::newRow("other, empty cuts nothing") << Separator::Other << ""
                                                   << "a b,c" << texts({"a b,c"});
        QTest::newRow("other, case matters") << Separator::Other << "x"
                                             << "aXbxc" << texts({"aXb", "c"});
        // The separator is a non-ASCII character; two in a row and one at the end give the two
        // trailing empty pieces.
        QTest::newRow("other, wider than ASCII")
            << Separator::Other << QStringLiteral("·") << QStringLiteral("é·ü··")
            << texts({"é", "ü", "", ""});
        // LineBreak cuts at CR LF and at a lone LF, but a lone CR stays inside a piece; the final
        // CR LF leaves an empty last piece.
        QTest::newRow("line breaks") << Separator::LineBreak << none << "a\r\nb\nc\rd\r\n"
                                     << texts({"a", "b", "c\rd", ""});
        // In "a\r\r\nb" only the second CR pairs with the LF, so the first CR stays with "a".
        QTest::newRow("CR before CR LF")
            << Separator::LineBreak << none << "a\r\r\nb" << texts({"a\r", "b"});
        QTest::newRow("old marker is plain text")
            << Separator::Space << none << "a|myseparatorz4|b c"
            << texts({"a|myseparatorz4|b", "c"});
    }
    // Cuts once per data row and compares the pieces as a whole list, so their order and any empty
    // pieces count.
    void cutsAtTheSeparator() {
        QFETCH(Separator, separator);
        QFETCH(QString, other);
        QFETCH(QString, value);
        QFETCH(QStringList, pieces);
        QCOMPARE(Cutter(separator, other).cut(value), pieces);
    }

    // With Space the other text "b" is ignored, and "abc d" is cut only at its space.
    void otherTextIsReadOnlyForOther() {
        QCOMPARE(Cutter(Separator::Space, QStringLiteral("b")).cut(QStringLiteral("abc d")),
                 texts({"abc", "d"}));
    }

    // Each row pairs a QVariant of a non-text type with the text valueText must give it. A null
    // variant gives an empty text. Doubles use the shortest text that reads back as the same
    // value, with an exponent only for the huge value. Booleans are capitalized. Date-times show
    // to the second, and a date alone shows as midnight.
    void valuesThatAreNotText_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << QVariant() << "";
        QTest::newRow("integer") << QVariant(qint64(-42)) << "-42";
        QTest::newRow("million") << QVariant(1e6) << "1000000";
        QTest::newRow("fraction") << QVariant(0.1) << "0.1";
        QTest::newRow("shortest") << QVariant(1.0 / 3.0) << "0.3333333333333333";
        QTest::newRow("large") << QVariant(123456789012.5) << "123456789012.5";
        QTest::newRow("huge") << QVariant(1e300) << "1e+300";
        // A float 0.1f must show as 0.1, not as the longer decimal its double widening holds.
        QTest::newRow("single") << QVariant(0.1f) << "0.1";
        QTest::newRow("yes") << QVariant(true) << "True";
        QTest::newRow("no") << QVariant(false) << "False";
        QTest::newRow("date") << QVariant(QDateTime(QDate(2013, 11, 7), QTime(9, 5, 3)))
                              << "2013-11-07 09:05:03";
        QTest::newRow("day") << QVariant(QDate(2013, 11, 7)) << "2013-11-07 00:00:00";
        // Milliseconds round to the nearest second: 640 ms carries 56 up to 57, and 499 ms leaves
        // 56.
        QTest::newRow("a fraction rounds up")
            << QVariant(QDateTime(QDate(2013, 11, 7), QTime(18, 47, 56, 640), Qt::UTC))
            << "2013-11-07 18:47:57";
        QTest::newRow("a fraction rounds down")
            << QVariant(QDateTime(QDate(2013, 11, 7), QTime(18, 47, 56, 499), Qt::UTC))
            << "2013-11-07 18:47:56";
        // Rounding 23:59:59.500 up carries through minute, hour, day, month and year to 2014-01-01
        // 00:00:00.
        QTest::newRow("into the next day")
            << QVariant(QDateTime(QDate(2013, 12, 31), QTime(23, 59, 59, 500), Qt::UTC))
            << "2014-01-01 00:00:00";
    }
    void valuesThatAreNotText() {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(tw::engine::valueText(value), text);
    }
};

TARROWIND_TEST_GUILESS_MAIN(SplitTextTest)
#include "test_split_text.moc"
