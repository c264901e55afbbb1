// The parts of the Access engine whose rules are easy to get subtly wrong: dates around and
// before the base day, exact currency and decimal text, and the SELECT texts it accepts.
#include "TestMain.h"
#include "TextAppend.h"
#include "engine/EngineError.h"
#include "engines/access/file/ByteView.h"
#include "engines/access/file/PageFile.h"
#include "engines/access/rows/RowDecoder.h"
#include "engines/access/rows/TextDecoding.h"
#include "engines/access/rows/TextEncoding.h"
#include "engines/access/rows/ValueDecoding.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <limits>

using namespace tw::engine;
using namespace tw::access;

namespace {

bool hasSurrogate(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

QString randomUnits(QRandomGenerator& random) {
    static constexpr char16_t pool[] = {u'a',   u'Z',   u' ',   u'\'',  0x7F,   0x80,   0xE9,
                                        0xFF,   0x100,  0x7FF,  0x800,  0x20AC, 0xFEFF, 0xFFFD,
                                        0xFFFF, 0xD83D, 0xDE00, 0xD800, 0xDFFF};
    QString text;
    for (int k = random.bounded(13); k > 0; --k)
        text += QChar(pool[random.bounded(int(std::size(pool)))]);
    return text;
}

QByteArray randomUtf8ish(QRandomGenerator& random) {
    static constexpr std::uint8_t pool[] = {0x41, 0x20, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0,
                                            0x9F, 0x98, 0x80, 0xED, 0xA0, 0xC0, 0xFF, 0xF4};
    QByteArray bytes;
    for (int k = random.bounded(13); k > 0; --k)
        bytes += char(pool[random.bounded(int(std::size(pool)))]);
    return bytes;
}

// Text with separators where they meet, stand at the ends or sit among other characters.
QString randomSeparatedUnits(QRandomGenerator& random) {
    static constexpr char16_t pool[] = {u'a', u' ',  u' ',   u',',   u',',   u'\n', u'\r',
                                        0xE9, 0x100, 0x20AC, 0xFEFF, 0xD83D, 0xDE00};
    QString text;
    for (int k = random.bounded(12); k > 0; --k)
        text += QChar(pool[random.bounded(int(std::size(pool)))]);
    return text;
}

// Compressed text as Access writes it: one byte a character below U+0100 (but not 0), and
// a 0 that switches to two bytes a character and back.
std::vector<std::uint8_t> compressedForm(const QString& text) {
    std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
    bool compressed = true;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        const bool fits = unit != 0 && unit < 0x100;
        if (fits != compressed) {
            bytes.push_back(0);
            compressed = fits;
        }
        bytes.push_back(std::uint8_t(unit & 0xFF));
        if (!compressed)
            bytes.push_back(std::uint8_t(unit >> 8));
    }
    return bytes;
}

std::size_t occurrences(const QByteArray& utf8, const QByteArray& separator) {
    std::size_t count = 0;
    for (qsizetype at = utf8.indexOf(separator); at >= 0;
         at = utf8.indexOf(separator, at + separator.size()))
        ++count;
    return count;
}

} // namespace

class AccessValuesTest : public QObject {
    Q_OBJECT
  private slots:
    // The counting pass counts separators in stored text without converting it; the count
    // must be that of the text's UTF-8, and text with a surrogate is left to the general way.
    void separatorsAreCountedInStoredText() {
        QRandomGenerator random(20261209);
        const std::vector<std::string> separators = {" ", ",", ", ", "\n", "\r\n"};
        for (int n = 0; n < 4000; ++n) {
            const QString text = randomSeparatedUnits(random);
            for (const auto& stored : {encodeUnicodeText(text), compressedForm(text)}) {
                const ByteView view(stored.data(), stored.size());
                const QString read = decodeUnicodeText(view);
                for (const std::string& separator : separators) {
                    QVERIFY(separatorCountable(separator));
                    const std::optional<SeparatorCount> count = countSeparators(view, separator);
                    QCOMPARE(count.has_value(), !hasSurrogate(read));
                    if (!count)
                        continue;
                    QCOMPARE(count->units, std::size_t(read.size()));
                    QVERIFY2(count->separators ==
                                 occurrences(read.toUtf8(), QByteArray::fromStdString(separator)),
                             qPrintable(read.toUtf8().toHex() + ' ' + separator.c_str()));
                }
            }
        }
        // What a failed match would hide the start of another in, or that is not ASCII.
        for (const std::string& separator :
             std::vector<std::string>{"", "--", "aba", "\xC3\xA9", std::string("a\0", 2)})
            QVERIFY(!separatorCountable(separator));
    }

    // The split converts stored text to UTF-8 and pieces back without a QString. It must give
    // exactly what Qt's conversions give, and step aside only where those take over.
    void textConversionsWithoutQStringAgreeWithQt() {
        QRandomGenerator random(20261208);
        for (int n = 0; n < 5000; ++n) {
            const QString text = randomUnits(random);
            const std::vector<std::uint8_t> stored = encodeUnicodeText(text);
            const ByteView view(stored.data(), stored.size());
            // What readers make of it: text that begins with U+FEFF reads as compressed.
            const QString read = decodeUnicodeText(view);
            std::string utf8;
            const bool whole = appendUnicodeTextAsUtf8(view, utf8);
            QCOMPARE(whole, !hasSurrogate(read));
            if (!whole)
                continue;
            QCOMPARE(QByteArray::fromStdString(utf8), read.toUtf8());
            if (read != text)
                continue;
            std::vector<std::uint8_t> back;
            QCOMPARE(appendUtf8AsUnicodeText(utf8, back), std::optional(std::size_t(text.size())));
            QVERIFY(back == stored);
        }
        for (int n = 0; n < 5000; ++n) {
            const QByteArray bytes = randomUtf8ish(random);
            std::vector<std::uint8_t> out;
            const auto units = appendUtf8AsUnicodeText(bytes.toStdString(), out);
            const QString viaQt = QString::fromUtf8(bytes);
            if (units)
                QVERIFY2(out == encodeUnicodeText(viaQt), bytes.toHex().constData());
            else // only bytes that are not UTF-8, which Qt would not keep as they are
                QVERIFY2(viaQt.toUtf8() != bytes, bytes.toHex().constData());
        }
        // Compressed: FF FE, then one byte a character; 0 switches to two-byte units and back.
        const std::uint8_t compressed[] = {0xFF, 0xFE, 'a',  0xE9, 0x00, 0xAC,
                                           0x20, 0x3D, 0xD8, 0x00, 'c'};
        std::string utf8;
        QVERIFY(appendUnicodeTextAsUtf8(ByteView(compressed, 8), utf8));
        QCOMPARE(QByteArray::fromStdString(utf8),
                 decodeUnicodeText(ByteView(compressed, 8)).toUtf8());
        QVERIFY(!appendUnicodeTextAsUtf8(ByteView(compressed, sizeof compressed), utf8));
    }

    void dates_data() {
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("text");
        QTest::newRow("base") << 0.0 << "1899-12-30 00:00:00.000";
        QTest::newRow("noon") << 1.5 << "1899-12-31 12:00:00.000";
        QTest::newRow("before, time forward") << -1.25 << "1899-12-29 06:00:00.000";
        QTest::newRow("just before") << -0.5 << "1899-12-30 12:00:00.000";
        QTest::newRow("rounds up to midnight") << 2.0 - 1e-10 << "1900-01-01 00:00:00.000";
        QTest::newRow("year 100") << -657434.0 << "0100-01-01 00:00:00.000";
        QTest::newRow("year 9999") << 2958465.999988426 << "9999-12-31 23:59:59.000";
    }
    void dates() {
        QFETCH(double, days);
        QFETCH(QString, text);
        QCOMPARE(dateFromAccessDays(days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                 text);
    }

    void impossibleDatesAreNull() {
        QVERIFY(!dateFromAccessDays(std::numeric_limits<double>::quiet_NaN()).isValid());
        QVERIFY(!dateFromAccessDays(std::numeric_limits<double>::infinity()).isValid());
        QVERIFY(!dateFromAccessDays(1e300).isValid());
    }

    void currencyIsExact() {
        QCOMPARE(currencyText(35000), QStringLiteral("3.5"));
        QCOMPARE(currencyText(-1), QStringLiteral("-0.0001"));
        QCOMPARE(currencyText(0), QStringLiteral("0"));
        QCOMPARE(currencyText(std::numeric_limits<qint64>::min()),
                 QStringLiteral("-922337203685477.5808"));
    }

    void decimalsAreExact() {
        // Sign byte, then four 32-bit words, most significant first.
        std::uint8_t bytes[17] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x39, 0x30, 0, 0};
        QCOMPARE(decimalText(ByteView(bytes, 17), 2), QStringLiteral("-123.45"));
        QCOMPARE(decimalText(ByteView(bytes, 17), 6), QStringLiteral("-0.012345"));
        bytes[0] = 0;
        for (int k = 1; k < 17; ++k)
            bytes[k] = 0xFF;
        QCOMPARE(decimalText(ByteView(bytes, 17), 0),
                 QStringLiteral("340282366920938463463374607431768211455"));
    }

    void compressedText() {
        // FF FE, then one byte per character; a 0 switches to two-byte units and back.
        const std::uint8_t plain[] = {0xFF, 0xFE, 'a', 0xE9, 0x00, 0xAC, 0x20, 0x00, 'z'};
        QCOMPARE(decodeUnicodeText(ByteView(plain, sizeof plain)), QStringLiteral("aé€z"));
        const std::uint8_t jet3[] = {0x80, 'x', 0x81};
        QCOMPARE(decodeCodePageText(ByteView(jet3, sizeof jet3)), QStringLiteral("€x\u0081"));
        const std::uint8_t cyrillic[] = {0xC0, 0xE1, 'c'}; // a Jet 3 file whose header says 1251
        QCOMPARE(decodeCodePageText(ByteView(cyrillic, sizeof cyrillic), 1251),
                 QStringLiteral("Аб") + QLatin1Char('c'));
    }

    void jet3RowsLongerThan256Bytes() {
        // Jet 3 offsets are one byte; the jump table names the slot from which 256 is added.
        // Two text columns: 300 bytes of 'a' from offset 1, then "xyz" from offset 301.
        TableDefinition table;
        table.variableSlots = 2;
        for (std::uint16_t n = 0; n < 2; ++n) {
            ColumnDef column;
            column.type = ColumnType::Text;
            column.number = n;
            column.varSlot = n;
            table.columns.push_back(column);
        }
        QByteArray row(1, char(2));
        row += QByteArray(300, 'a') + QByteArray("xyz");
        row += QByteArray("\x30\x2D\x01", 3); // end, slot 1, slot 0 (low bytes, last first)
        row += char(1);                       // jump table: from slot 1 on, add 256
        row += char(2);                       // slot count
        row += char(0x03);                    // null mask: both present
        auto pages = PageFile::fromBytes({});
        RowDecoder decoder(*pages, JetFormat::forVersion(JetVersion::Jet3), table);
        decoder.load(ByteView(reinterpret_cast<const std::uint8_t*>(row.constData()),
                              std::size_t(row.size())));
        QCOMPARE(decoder.value(table.columns[0]).toString(), QString(300, QLatin1Char('a')));
        QCOMPARE(decoder.value(table.columns[1]).toString(), QStringLiteral("xyz"));
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessValuesTest)
#include "test_access_values.moc"
