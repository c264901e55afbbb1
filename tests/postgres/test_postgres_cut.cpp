// The server cuts values exactly as the program's own cutter does: the same table of cases as
// the cutter's tests, and many random values, cut on the server and here.
#include "PgFixture.h"
#include "TestMain.h"
#include "TestNeeds.h"

#include "engine/ValueText.h"
#include "engines/postgres/PgConnection.h"
#include "engines/postgres/PgSplit.h"
#include "split/Cutter.h"
#include <limits>

#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <tuple>

using tw::engine::CutRule;
using tw::pg::PgConnection;
using tw::split::Cutter;
using tw::split::Separator;

// Lets Separator serve as a QTest data column.
Q_DECLARE_METATYPE(Separator)

namespace {

// The server is asked for 12 pieces. Random values hold at most 8 characters, so a one-character
// separator gives at most 9 pieces, which stays within this.
constexpr int widest = 12;

CutRule ruleOf(Separator separator, const QString& other) {
    return tw::split::Cutter(separator, other).rule();
}

// The pieces of each value as the server cuts them, in the values' order.
QList<QStringList> cutOnServer(PgConnection& connection, const CutRule& rule,
                               const QStringList& values) {
    // The separator is bound inside the same transaction as the select, and the transaction is
    // committed afterwards.
    connection.exec(QStringLiteral("BEGIN"));
    tw::pg::bindSeparator(connection, rule);
    QStringList pieces;
    for (int k = 1; k <= widest; ++k)
        pieces << tw::pg::pieceExpression(QStringLiteral("v"), rule, k);
    QByteArrayList parameters;
    for (const QString& value : values)
        parameters << value.toUtf8();
    QStringList placeholders;
    // For three values this makes "($1::text, 1), ($2::text, 2), ($3::text, 3)". The second column
    // is each value's 1-based position, which the ORDER BY uses to return rows in the values'
    // order.
    for (int i = 1; i <= values.size(); ++i)
        placeholders << QStringLiteral("($%1::text, %1)").arg(i);
    const auto result = connection.exec(
        QStringLiteral("SELECT %1 FROM (VALUES %2) AS t(v, n) ORDER BY n")
            .arg(pieces.join(QLatin1String(", ")), placeholders.join(QLatin1String(", "))),
        parameters);
    connection.exec(QStringLiteral("COMMIT"));
    QList<QStringList> out;
    for (int row = 0; row < result.rows(); ++row) {
        QStringList cut;
        // Each row's list stops at the first null column, so it holds exactly the pieces before
        // it.
        for (int k = 0; k < widest && !result.isNull(row, k); ++k)
            cut << result.text(row, k);
        out << cut;
    }
    return out;
}

// How many records the server counts for each number of pieces, and how many the cutter does,
// of a table holding `values` (a null QString is a Null).
std::pair<std::vector<qint64>, std::vector<qint64>> countedBoth(PgConnection& connection,
                                                                Separator separator,
                                                                const QString& other,
                                                                const QStringList& values) {
    // The table is recreated on each call, so counts never mix across cases.
    connection.exec(
        QStringLiteral("DROP TABLE IF EXISTS public.counted; CREATE TABLE public.counted(v text)"));
    for (const QString& value : values)
        connection.exec(QStringLiteral("INSERT INTO public.counted VALUES ($1::text)"),
                        {value.isNull() ? QByteArray() : value.toUtf8()});
    tw::engine::PieceTally onServer;
    const bool finished = tw::pg::tallyOnServer(
        connection, {QStringLiteral("public"), QStringLiteral("counted")},
        {QStringLiteral("v"), 25, 0}, ruleOf(separator, other), onServer, [] { return true; });
    const Cutter cutter(separator, other);
    tw::engine::PieceTally here;
    std::vector<std::string_view> pieces;
    for (const QString& value : values) {
        // The pieces are views into utf8, so they are tallied before utf8 goes out of scope at the
        // end of the iteration.
        const std::string utf8 = value.toStdString();
        cutter.cut(utf8, pieces);
        here.add(pieces, {});
    }
    // An unfinished server pass gives an empty tally, so the comparison fails unless the cutter's
    // tally is empty as well.
    if (!finished)
        onServer.byPieces.clear();
    return {onServer.byPieces, here.byPieces};
}

// `count` values of up to 8 characters drawn from `alphabet`.
QStringList randomValues(QRandomGenerator& random, const QStringList& alphabet, int count) {
    QStringList values;
    for (int i = 0; i < count; ++i) {
        QString value;
        // bounded(9) yields 0 to 8, so empty values are drawn too.
        const int length = int(random.bounded(9));
        for (int c = 0; c < length; ++c)
            value += alphabet.at(int(random.bounded(int(alphabet.size()))));
        values << value;
    }
    return values;
}

// A new table public.filled(n, v) holding `values` in order (a null QString is a Null), made
// outside any transaction: rows of the fill's own transaction would be passed over as written.
void makeFilledTable(PgConnection& connection, const QStringList& values) {
    // Each insert is its own statement outside any transaction. n is the value's index, so rows
    // can be read back in order.
    connection.exec(QStringLiteral("DROP TABLE IF EXISTS public.filled; "
                                   "CREATE TABLE public.filled(n int, v text)"));
    for (int i = 0; i < values.size(); ++i)
        connection.exec(
            QStringLiteral("INSERT INTO public.filled VALUES ($1::int, $2::text)"),
            {QByteArray::number(i), values.at(i).isNull() ? QByteArray() : values.at(i).toUtf8()});
}

struct FilledTable {
    QList<QStringList> pieces; // each record's new columns, in the values' order
    // What fillOnServer reports, including records seen and records written.
    tw::engine::SplitApplied applied;
    qint64 rewritten = 0; // the records given a new row version
};

// The fill of a table holding `values` in order (a null QString is a Null), with what the
// counting pass would hand on: `tally` and `counted` (unset: not known). Nothing of it stays.
FilledTable filledOnServer(PgConnection& connection, const CutRule& rule, const QStringList& values,
                           const tw::engine::PieceTally& tally,
                           std::optional<tw::pg::CountedValues> counted) {
    makeFilledTable(connection, values);
    connection.exec(QStringLiteral("BEGIN"));
    tw::pg::ServerSplit split;
    split.table = {QStringLiteral("public"), QStringLiteral("filled")};
    split.field = {QStringLiteral("v"), 25, 0};
    split.rule = rule;
    split.counted = counted;
    // Example: byPieces {3, 0, 5} gives countedRecords 8 and countedWithPieces 5, the records
    // other than the 3 at index 0.
    split.countedRecords = std::accumulate(tally.byPieces.begin(), tally.byPieces.end(), qint64(0));
    split.countedWithPieces =
        split.countedRecords - (tally.byPieces.empty() ? 0 : tally.byPieces.front());
    QStringList columns;
    // Adds the 12 columns p1 to p12 to the table and names them as the split's new columns, in the
    // same order.
    for (int k = 1; k <= widest; ++k) {
        split.add << QStringLiteral("p%1").arg(k);
        columns << split.add.last();
        connection.exec(QStringLiteral("ALTER TABLE public.filled ADD COLUMN p%1 text").arg(k));
    }
    FilledTable filled;
    filled.applied = tw::pg::fillOnServer(connection, split, [](qint64) { return true; });
    const auto result = connection.exec(QStringLiteral("SELECT %1 FROM public.filled ORDER BY n")
                                            .arg(columns.join(QLatin1String(", "))));
    // A row's xmin equals the current transaction id only if this transaction wrote it, so this
    // counts the records the fill rewrote.
    filled.rewritten = connection
                           .exec(QStringLiteral("SELECT count(*) FROM public.filled WHERE xmin = "
                                                "xid(pg_current_xact_id())"))
                           .int64(0, 0);
    // The rollback undoes the fill and the added columns, then the table is dropped.
    connection.exec(QStringLiteral("ROLLBACK; DROP TABLE public.filled"));
    for (int row = 0; row < result.rows(); ++row) {
        QStringList pieces;
        // A value after a null column is stored as "<gap>": with p1 null and p2 set, pieces is
        // empty while k is 1. A hole in a record's pieces therefore fails the comparison.
        for (int k = 0; k < widest; ++k)
            if (!result.isNull(row, k))
                pieces << (pieces.size() == k ? result.text(row, k) : QStringLiteral("<gap>"));
        filled.pieces << pieces;
    }
    return filled;
}

// What the counting pass should say of `values`, found with the program's own cutter.
struct ExpectedFacts {
    // The UTF-8 byte length of the longest value.
    qint64 longestBytes = 0;
    bool emptyPieces = false;
    // The smallest number of pieces among values that give any, or 0 when none do.
    qint64 fewestPieces = 0;
    qint64 withPieces = 0; // values that give a piece
};

ExpectedFacts factsOf(const Cutter& cutter, const QStringList& values) {
    ExpectedFacts facts;
    for (const QString& value : values) {
        const QStringList pieces = cutter.cut(value);
        facts.longestBytes = std::max(facts.longestBytes, qint64(value.toUtf8().size()));
        facts.emptyPieces = facts.emptyPieces || pieces.contains(QString(""));
        // Because 0 doubles as "not yet set", the first value with pieces always sets it.
        if (!pieces.isEmpty() && (facts.fewestPieces == 0 || pieces.size() < facts.fewestPieces))
            facts.fewestPieces = pieces.size();
        facts.withPieces += pieces.isEmpty() ? 0 : 1;
    }
    return facts;
}

} // namespace

class PostgresCutTest : public QObject {
    Q_OBJECT
    std::unique_ptr<pgtest::TestDatabase> database_;
    // One database and connection serve every test; they are made once in initTestCase and
    // released in cleanupTestCase.
    std::unique_ptr<PgConnection> connection_;

  private slots:
    void initTestCase() {
        TARROWIND_REQUIRE_NEEDS();
        pgtest::clearClientEnvironment();
        database_ = std::make_unique<pgtest::TestDatabase>("cut");
        connection_ =
            std::make_unique<PgConnection>(database_->address(), pgtest::serverPassword());
    }
    void cleanupTestCase() {
        connection_.reset();
        database_.reset();
    }

    void cutsAsTheCutter_data() {
        QTest::addColumn<Separator>("separator");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("value");
        // A null QString serves as the other text for the separators that do not use it.
        const QString none;
        QTest::newRow("empty value") << Separator::Space << none << "";
        QTest::newRow("no separator") << Separator::Space << none << "Bo";
        QTest::newRow("space") << Separator::Space << none << "O'Neil Di Ko";
        QTest::newRow("ends and doubles") << Separator::Space << none << " a  b ";
        QTest::newRow("only the separator") << Separator::Comma << none << ",";
        QTest::newRow("comma keeps the blank") << Separator::Comma << none << "a, b";
        QTest::newRow("comma-space needs the blank") << Separator::CommaSpace << none << "a,b, c";
        QTest::newRow("other, from the left") << Separator::Other << "--"
                                              << "a--b---c";
        QTest::newRow("other, empty cuts nothing") << Separator::Other << ""
                                                   << "a b,c";
        QTest::newRow("other, case matters") << Separator::Other << "x"
                                             << "aXbxc";
        QTest::newRow("other, wider than ASCII")
            << Separator::Other << QStringLiteral("·") << QStringLiteral("é·ü··");
        QTest::newRow("other, overlapping itself") << Separator::Other << "aa"
                                                   << "aaaaa";
        QTest::newRow("other, beyond the first plane")
            << Separator::Other << QStringLiteral("𝄞") << QStringLiteral("𝄞é𝄞𝄞x𝄞");
        QTest::newRow("line breaks") << Separator::LineBreak << none << "a\r\nb\nc\rd\r\n";
        QTest::newRow("CR before CR LF") << Separator::LineBreak << none << "a\r\r\nb";
        QTest::newRow("CR alone between") << Separator::LineBreak << none << "a\n\r\nb\r";
        QTest::newRow("old marker is plain text")
            << Separator::Space << none << "a|myseparatorz4|b c";
        QTest::newRow("quotes and backslashes are data")
            << Separator::Other << QStringLiteral("\\'") << QStringLiteral("a\\'b\\\\'c'\\d");
        QTest::newRow("percent and underscore are not patterns")
            << Separator::Other << QStringLiteral("%_") << QStringLiteral("a%_b%c_d");
        QTest::newRow("a separator that reads like SQL")
            << Separator::Other << QStringLiteral("'); DROP TABLE t; --")
            << QStringLiteral("x'); DROP TABLE t; --y");
    }
    void cutsAsTheCutter() {
        QFETCH(Separator, separator);
        QFETCH(QString, other);
        QFETCH(QString, value);
        const QList<QStringList> server =
            cutOnServer(*connection_, ruleOf(separator, other), {value});
        // value(0) gives an empty list if the server returned no row, which then has to match an
        // empty cut.
        QCOMPARE(server.value(0), Cutter(separator, other).cut(value));
        // The counting pass finds the pieces without making them; it must find as many.
        const auto [counted, cut] =
            countedBoth(*connection_, separator, other, {value, value + value, QString()});
        QCOMPARE(counted, cut);
    }

    // Values drawn from the characters where cutting goes wrong, for every kind of separator.
    void randomValuesAgree() {
        const QStringList alphabet{QStringLiteral("a"),  QStringLiteral(" "),  QStringLiteral(","),
                                   QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("-"),
                                   QStringLiteral("é"),  QStringLiteral("·"),  QStringLiteral("'")};
        // A fixed seed draws the same values on every run.
        QRandomGenerator random(1307);
        const QList<std::pair<Separator, QString>> separators{
            {Separator::Space, {}},
            {Separator::Comma, {}},
            {Separator::CommaSpace, {}},
            {Separator::LineBreak, {}},
            {Separator::Other, QStringLiteral("--")},
            {Separator::Other, QStringLiteral("·")},
            {Separator::Other, QStringLiteral("a a")}};
        for (const auto& [separator, other] : separators) {
            // Each separator takes the next 400 values from the same generator.
            QStringList values = randomValues(random, alphabet, 400);
            const QList<QStringList> server =
                cutOnServer(*connection_, ruleOf(separator, other), values);
            const Cutter cutter(separator, other);
            for (int i = 0; i < values.size(); ++i)
                QCOMPARE(server.at(i), cutter.cut(values.at(i)));
            // Nulls are added only for the count, since the cut above binds every value as text.
            values << QString() << QString(); // Nulls
            const auto [counted, cut] = countedBoth(*connection_, separator, other, values);
            QCOMPARE(counted, cut);
        }
    }

    // The fill gives each record the cutter's pieces whichever way it names them: all from one
    // cut (values not known), each on its own telling empty pieces from none, and each on its
    // own where the count found no empty piece; where every value has two pieces or none, the
    // first two are found without a test for none. Records with no piece keep their row
    // versions. The count knows
    // the longest value and the fewest pieces, never misses an empty piece, and finds one
    // where there is none only for a separator that overlaps itself.
    void everyFillFormCutsAsTheCutter() {
        const QStringList alphabet{QStringLiteral("a"),  QStringLiteral(" "),  QStringLiteral(","),
                                   QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("é"),
                                   QStringLiteral("·"),  QStringLiteral("%"),  QStringLiteral("_"),
                                   QStringLiteral("\\")};
        QRandomGenerator random(2207);
        // Each separator with its text.
        const QList<std::tuple<Separator, QString, QString>> separators{
            {Separator::Space, {}, QStringLiteral(" ")},
            {Separator::CommaSpace, {}, QStringLiteral(", ")},
            {Separator::LineBreak, {}, QStringLiteral("\n")},
            {Separator::Other, QStringLiteral("·"), QStringLiteral("·")},
            {Separator::Other, QStringLiteral("%_"), QStringLiteral("%_")},
            {Separator::Other, QStringLiteral("\\"), QStringLiteral("\\")},
            {Separator::Other, QStringLiteral("aa"), QStringLiteral("aa")}};
        for (const auto& [separator, other, text] : separators) {
            const Cutter cutter(separator, other);
            // "aa" is the only separator here that overlaps itself, as in "aaaaa".
            const bool overlapsItself = other == QStringLiteral("aa");
            // A null, an empty value and a plain "a" head every list, ahead of 300 random ones.
            const QStringList values = QStringList{QString(), QString(""), QStringLiteral("a")} +
                                       randomValues(random, alphabet, 300);
            // Null and empty stay in both lists, since neither gives an empty piece.
            QStringList clean{QString(), QString("")}; // no cut leaves an empty piece
            QStringList twoOrNone{QString(), QString("")};
            for (const QString& value : values) {
                const QStringList pieces = cutter.cut(value);
                if (!pieces.contains(QString("")))
                    clean << value;
                // twoOrNone keeps every value with two pieces or more.
                if (pieces.size() >= 2)
                    twoOrNone << value;
            }
            // One value with an empty piece among clean ones: each way of making one is found.
            const QStringList emptyFirst = clean + QStringList{text + QStringLiteral("b")};
            const QStringList emptyLast = clean + QStringList{QStringLiteral("b") + text};
            const QStringList emptyBetween =
                clean + QStringList{QStringLiteral("b") + text + text + QStringLiteral("b")};
            for (const QStringList& set :
                 {values, clean, twoOrNone, emptyFirst, emptyLast, emptyBetween}) {
                const ExpectedFacts expected = factsOf(cutter, set);
                tw::engine::PieceTally tally;
                tw::pg::CountedValues counted;
                makeFilledTable(*connection_, set);
                // Passing counted asks the pass to fill in what it found of the values as well as
                // the tally.
                QVERIFY(tw::pg::tallyOnServer(
                    *connection_, {QStringLiteral("public"), QStringLiteral("filled")},
                    {QStringLiteral("v"), 25, 0}, cutter.rule(), tally, [] { return true; },
                    &counted));
                connection_->exec(QStringLiteral("DROP TABLE public.filled"));
                QCOMPARE(counted.longestBytes, expected.longestBytes);
                QCOMPARE(counted.fewestPieces, expected.fewestPieces);
                // The count may report empty pieces that the cutter never gives, but it never
                // misses one.
                QVERIFY(counted.emptyPieces || !expected.emptyPieces);
                QVERIFY(overlapsItself || counted.emptyPieces == expected.emptyPieces);
                // Every set is filled three ways: with nothing known, with what the count found,
                // and, if the count wrongly saw empty pieces, with that flag cleared.
                QList<std::optional<tw::pg::CountedValues>> forms{std::nullopt, counted};
                if (!expected.emptyPieces && counted.emptyPieces)
                    forms << tw::pg::CountedValues{counted.longestBytes, false,
                                                   counted.fewestPieces};
                for (const auto& form : forms) {
                    const FilledTable filled =
                        filledOnServer(*connection_, cutter.rule(), set, tally, form);
                    QCOMPARE(filled.pieces.size(), set.size());
                    for (int i = 0; i < set.size(); ++i)
                        QVERIFY2(filled.pieces.at(i) == cutter.cut(set.at(i)),
                                 qPrintable(QStringLiteral("%1 of '%2' (form %3): %4")
                                                .arg(other, set.at(i))
                                                .arg(!form ? -1 : int(form->emptyPieces))
                                                .arg(filled.pieces.at(i).join(QLatin1Char('|')))));
                    // Every record is seen, yet only those with pieces are written and given a new
                    // row version.
                    QCOMPARE(filled.applied.records, qint64(set.size()));
                    QCOMPARE(filled.applied.recordsWritten, expected.withPieces);
                    QCOMPARE(filled.rewritten, expected.withPieces);
                }
            }
        }
    }

    // The text form of values that are not text, as the file engines give it.
    void valuesThatAreNotTextReadAsOnFiles_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("integer") << "integer"
                                 << "-42" << QVariant(qint64(-42));
        QTest::newRow("bigint") << "bigint"
                                << "9007199254740993" << QVariant(qint64(9007199254740993));
        QTest::newRow("million") << "double precision"
                                 << "1e6" << QVariant(1e6);
        QTest::newRow("fraction") << "double precision"
                                  << "0.1" << QVariant(0.1);
        QTest::newRow("shortest") << "double precision"
                                  << "0.3333333333333333" << QVariant(1.0 / 3.0);
        QTest::newRow("large") << "double precision"
                               << "123456789012.5" << QVariant(123456789012.5);
        QTest::newRow("1e15") << "double precision"
                              << "1e15" << QVariant(1e15);
        QTest::newRow("huge") << "double precision"
                              << "1e300" << QVariant(1e300);
        QTest::newRow("tiny") << "double precision"
                              << "1.5e-8" << QVariant(1.5e-8);
        QTest::newRow("small") << "double precision"
                               << "0.000012" << QVariant(0.000012);
        QTest::newRow("zero") << "double precision"
                              << "0" << QVariant(0.0);
        QTest::newRow("infinity") << "double precision"
                                  << "Infinity"
                                  << QVariant(std::numeric_limits<double>::infinity());
        QTest::newRow("-infinity")
            << "double precision"
            << "-Infinity" << QVariant(-std::numeric_limits<double>::infinity());
        QTest::newRow("nan") << "real"
                             << "NaN" << QVariant(std::numeric_limits<float>::quiet_NaN());
        QTest::newRow("single") << "real"
                                << "0.1" << QVariant(0.1f);
        QTest::newRow("yes") << "boolean"
                             << "true" << QVariant(true);
        QTest::newRow("no") << "boolean"
                            << "false" << QVariant(false);
        QTest::newRow("timestamp")
            << "timestamp"
            << "2013-11-07 09:05:03.25" << QVariant(QDateTime(QDate(2013, 11, 7), QTime(9, 5, 3)));
        QTest::newRow("timestamp, a fraction rounds up")
            << "timestamp"
            << "2013-11-07 18:47:56.64"
            << QVariant(QDateTime(QDate(2013, 11, 7), QTime(18, 47, 56, 640), Qt::UTC));
        QTest::newRow("timestamp, into the next year")
            << "timestamp"
            << "2013-12-31 23:59:59.5"
            << QVariant(QDateTime(QDate(2013, 12, 31), QTime(23, 59, 59, 500), Qt::UTC));
        QTest::newRow("date") << "date"
                              << "2013-11-07" << QVariant(QDate(2013, 11, 7));
        QTest::newRow("uuid") << "uuid"
                              << "6ba7b810-9dad-11d1-80b4-00c04fd430c8"
                              << QVariant(
                                     QUuid(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8")));
    }
    void valuesThatAreNotTextReadAsOnFiles() {
        QFETCH(QString, type);
        QFETCH(QString, literal);
        QFETCH(QVariant, value);
        // The type's oid is looked up with regtype, so textFormExpression receives the number the
        // server itself uses.
        const auto typeOid =
            connection_->exec(QStringLiteral("SELECT $1::regtype::oid"), {type.toUtf8()})
                .int64(0, 0);
        // Runs "SELECT <expression> FROM (SELECT $1::<type> AS v) AS t" with the literal as the
        // only parameter.
        const auto result = connection_->exec(
            QStringLiteral("SELECT %1 FROM (SELECT $1::%2 AS v) AS t")
                .arg(tw::pg::textFormExpression(QStringLiteral("v"), unsigned(typeOid)), type),
            {literal.toUtf8()});
        // The server's text must equal valueText of the same value held as a QVariant.
        QCOMPARE(result.text(0, 0), tw::engine::valueText(value));
    }
};

TARROWIND_TEST_GUILESS_MAIN(PostgresCutTest)
#include "test_postgres_cut.moc"
