// The cut rule every engine follows: each option alone and in pairs, the peers' documented
// examples as expected pieces, and the general cut checked against the designed one.
#include "engine/CutRule.h"
#include "engine/Cutter.h"

#include <QRandomGenerator>
#include <QtTest>

using tw::engine::CutRule;
using tw::engine::Cutter;
using tw::engine::Unbalanced;

// Lets CutRule serve as a QTest data column in addColumn and QFETCH.
Q_DECLARE_METATYPE(CutRule)

namespace {

// Marker list that cutText returns when the cutter refuses a value, so data rows can expect a
// refusal just as they expect pieces.
const QStringList refused{QStringLiteral("<refused>")};

// Each separator is stored as a byte string; no other option is set.
CutRule at(std::initializer_list<const char*> separators) {
    CutRule rule;
    for (const char* separator : separators)
        rule.separators << QByteArray(separator);
    return rule;
}

// Each helper takes the rule by value and returns the changed copy, so options stack, e.g.
// droppingEmpty(trimmed(most(at({","}), 3))).
CutRule most(CutRule rule, int pieces, bool fromRight = false) {
    rule.maxPieces = pieces;
    rule.fromRight = fromRight;
    return rule;
}

CutRule trimmed(CutRule rule) {
    rule.trim = true;
    return rule;
}

CutRule droppingEmpty(CutRule rule) {
    rule.dropEmpty = true;
    return rule;
}

// Sets the double quote as the quote character; an unbalanced quote is refused unless told
// otherwise.
CutRule quoted(CutRule rule, Unbalanced unbalanced = Unbalanced::Refuse) {
    rule.quote = "\"";
    rule.unbalanced = unbalanced;
    return rule;
}

CutRule pattern(const char* expression) {
    CutRule rule;
    rule.pattern = QString::fromUtf8(expression);
    return rule;
}

// Called with no argument, this gives a rule that cuts at line breaks only.
CutRule lineBreaks(CutRule rule = {}) {
    rule.lineBreak = true;
    return rule;
}

// The pieces are views into value's bytes, so they are turned into strings here while value is
// still alive. A false return from cut() becomes the refused marker.
QStringList cutText(Cutter& cutter, const QByteArray& value) {
    std::vector<std::string_view> pieces;
    if (!cutter.cut(std::string_view(value.constData(), std::size_t(value.size())), pieces))
        return refused;
    QStringList text;
    for (const std::string_view piece : pieces)
        text << QString::fromUtf8(piece.data(), qsizetype(piece.size()));
    return text;
}

QStringList pieces(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

} // namespace

class TestCutRule : public QObject {
    Q_OBJECT

  private slots:
    void cutsAsTheRuleSays_data();
    void cutsAsTheRuleSays();
    void patternPiecesKeepTheValuesBytes();
    void generalCutAgreesWithTheDesignedCut();
    void limitedCutsKeepEveryCharacter();
    void unusableRulesAreNamed_data();
    void unusableRulesAreNamed();
    void onlyTheDesignedChoicesArePlain();
};

void TestCutRule::cutsAsTheRuleSays_data() {
    QTest::addColumn<CutRule>("rule");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("expected");
    const auto row = [](const char* name, const CutRule& rule, const char* value,
                        const QStringList& expected) {
        QTest::newRow(name) << rule << QByteArray(value) << expected;
    };
    // The designed cut.
    row("empty value", at({","}), "", {});
    // A value with no separator gives one whole piece, whereas the empty value above gives no
    // pieces at all.
    row("no separator", at({","}), "abc", pieces({"abc"}));
    // Each leading, doubled and trailing separator leaves an empty piece, so the value yields five
    // pieces.
    row("separators meet and stand at ends", at({","}), ",a,,b,", pieces({"", "a", "", "b", ""}));
    row("CR LF and lone LF break, lone CR stays", lineBreaks(), "a\r\nb\nc\rd",
        pieces({"a", "b", "c\rd"}));
    // Several separators.
    row("any separator cuts", at({",", ";"}), "a,b;c", pieces({"a", "b", "c"}));
    // At offset 1 both "," and ", " match. Taking the longer one leaves "b" without a leading
    // space.
    row("the longest wins where two match", at({",", ", "}), "a, b,c", pieces({"a", "b", "c"}));
    row("line breaks among others", lineBreaks(at({","})), "a\r\nb,c", pieces({"a", "b", "c"}));
    // A separator of several bytes cuts as a unit, and a separator at the end leaves a trailing
    // empty piece.
    row("surrogate pair as separator", at({"😀"}), "a😀b😀", pieces({"a", "b", ""}));
    row("combining mark stays with its letter", at({","}), "e\xcc\x81,x",
        pieces({"e\xcc\x81", "x"}));
    // At most N pieces: pandas `str.split("_", n=1)`, Python `rsplit`, Power Query's right-most
    // delimiter, PostgreSQL `split_part(v, '~@~', -1)` as the last piece.
    row("pandas n=1", most(at({"_"}), 2), "a_b_c", pieces({"a", "b_c"}));
    // With fromRight, the single allowed cut is made at the last separator, and the left part
    // keeps the others.
    row("rsplit 1", most(at({"-"}), 2, true), "a-b-c", pieces({"a-b", "c"}));
    row("right-most delimiter", most(at({"~@~"}), 2, true), "abc~@~def~@~ghi",
        pieces({"abc~@~def", "ghi"}));
    row("fewer pieces than the most", most(at({","}), 5), "a,b", pieces({"a", "b"}));
    row("at most one piece", most(at({","}), 1), "a,b,c", pieces({"a,b,c"}));
    // From the left, "aa" matches at offset 0 and leaves "a" behind, giving "" and "a". From the
    // right, the match covers the last two bytes, giving "a" and "".
    row("overlapping separator from the left", most(at({"aa"}), 2), "aaa", pieces({"", "a"}));
    row("overlapping separator from the right", most(at({"aa"}), 2, true), "aaa",
        pieces({"a", ""}));
    // Once the limit is reached, the rest is kept byte for byte, doubled and trailing separators
    // included.
    row("rest keeps its separators", most(at({","}), 2), "a,,b,", pieces({"a", ",b,"}));
    // Trimming: ASCII white space only.
    row("trim", trimmed(at({","})), " a ,\tb\r\n, c ", pieces({"a", "b", "c"}));
    // A no-break space is not trimmed, because only ASCII white space counts.
    row("no-break space is text", trimmed(at({","})),
        "\xc2\xa0"
        "a ,b",
        pieces({"\xc2\xa0"
                "a",
                "b"}));
    // Trimming does not remove the empty piece between the two spaces; only dropEmpty would.
    row("trim with space as separator", trimmed(at({" "})), "a  b", pieces({"a", "", "b"}));
    // Only the ends of the rest are trimmed; the inner " , " stays.
    row("trimmed rest", trimmed(most(at({","}), 2)), " a , b , c ", pieces({"a", "b , c"}));
    // Dropping empty pieces: Python's `split()` and `rsplit()` on white space.
    row("drop empty", droppingEmpty(at({","})), ",,a,,b,,", pieces({"a", "b"}));
    // Every piece is empty, so none is left.
    row("only separators", droppingEmpty(at({","})), ",,,", {});
    // Leading empty pieces are dropped before the one cut is made, and the rest keeps its trailing
    // spaces, as in Python's split(None, 1).
    row("python split(None, 1)", droppingEmpty(most(at({" "}), 2)), "  a  b  c  ",
        pieces({"a", "b  c  "}));
    row("python rsplit(None, 1)", droppingEmpty(most(at({" "}), 2, true)), "  a  b  c  ",
        pieces({"  a  b", "c"}));
    // The lone space becomes empty after trimming and is then dropped.
    row("trim then drop", droppingEmpty(trimmed(at({","}))), "a, ,b, ", pieces({"a", "b"}));
    // Dropped pieces do not count toward the limit. " a", the dropped empty piece and " b " leave
    // "c, d" as the third piece.
    row("bench options", droppingEmpty(trimmed(most(at({","}), 3))), " a,, b ,c, d ",
        pieces({"a", "b", "c, d"}));
    // Quotes: Excel's text qualifier.
    row("text qualifier", quoted(at({","})), "\"Smith, John\",42", pieces({"Smith, John", "42"}));
    // Inside quotes, a doubled quote stands for one quote character.
    row("doubled quote", quoted(at({","})), "\"say \"\"hi\"\"\",x", pieces({"say \"hi\"", "x"}));
    // A quote only opens a quoted piece at the piece's start; elsewhere it is ordinary text.
    row("quote inside a piece is text", quoted(at({","})), "a\"b,c", pieces({"a\"b", "c"}));
    row("empty quoted piece", quoted(at({","})), "\"\",a", pieces({"", "a"}));
    row("quoted at the end", quoted(at({","})), "a,\"b,c\"", pieces({"a", "b,c"}));
    // A quote left open is refused, so cut() returns false.
    row("left open", quoted(at({","})), "\"open,x", refused);
    // A closing quote must be followed by a separator or the end of the value.
    row("text after the closing quote", quoted(at({","})), "\"a\"b,c", refused);
    // With KeepWhole, an unbalanced value comes back as one piece, quote included.
    row("left open, kept whole", quoted(at({","}), Unbalanced::KeepWhole), "\"open,x",
        pieces({"\"open,x"}));
    // Spaces outside the quotes are trimmed, while those inside are kept, as the next row shows.
    row("quoted and trimmed", quoted(trimmed(at({","}))), "  \"a, b\"  , c", pieces({"a, b", "c"}));
    row("space inside quotes stays", quoted(trimmed(at({","}))), "\" a \",b", pieces({" a ", "b"}));
    // A separator inside quotes does not cut, even when it is also white space.
    row("quoted with space as separator", quoted(trimmed(at({" "}))), "\"a b\" c",
        pieces({"a b", "c"}));
    row("quoted empty dropped", quoted(droppingEmpty(at({","}))), "\"\",a", pieces({"a"}));
    // The rest after the limit is kept as written, because it is not a single quoted piece.
    row("quoted rest stands as it is", quoted(most(at({","}), 2)), "a,\"b,c\",d",
        pieces({"a", "\"b,c\",d"}));
    // When the rest is exactly one quoted piece, its quotes are removed.
    row("quoted last piece is unquoted", quoted(most(at({","}), 2)), "a,\"b,c\"",
        pieces({"a", "b,c"}));
    // From the right, the last piece is unquoted, and the rest keeps its quotes and separators.
    row("quoted from the right", quoted(most(at({","}), 2, true)), "\"x,y\",b,\"c,d\"",
        pieces({"\"x,y\",b", "c,d"}));
    row("quote with a multi-byte separator", quoted(at({"·"})), "\"a·b\"·c", pieces({"a·b", "c"}));
    // Patterns: Perl-compatible, Unicode-aware; an empty match does not cut.
    row("pattern", pattern("\\d+"), "a1b22c", pieces({"a", "b", "c"}));
    // x* matches the empty string at every position, but empty matches make no cut.
    row("empty matches do not cut", pattern("x*"), "abc", pieces({"abc"}));
    // The pattern is Unicode-aware, so white space beyond ASCII also cuts.
    row("unicode white space", pattern("\\s+"), "α β\xe3\x80\x80γ", pieces({"α", "β", "γ"}));
    // Matches found on the decoded text must map back to byte offsets past characters of two and
    // four bytes.
    row("offsets past multi-byte text", pattern("\\d"), "é1ü2😀", pieces({"é", "ü", "😀"}));
    row("pattern with the most pieces from the right", most(pattern("[-_]"), 2, true), "a-b_c",
        pieces({"a-b", "c"}));
    row("pattern trimmed, empty dropped", droppingEmpty(trimmed(pattern(";"))), " a ;; b ;",
        pieces({"a", "b"}));
}

void TestCutRule::cutsAsTheRuleSays() {
    QFETCH(CutRule, rule);
    QFETCH(QByteArray, value);
    QFETCH(QStringList, expected);
    // problem() is empty for a usable rule; otherwise its message is shown when the check fails.
    QVERIFY2(!rule.problem(), qPrintable(rule.problem().value_or(QString())));
    Cutter cutter(rule);
    QCOMPARE(cutText(cutter, value), expected);
    // The same cutter again: nothing of the first cut stays behind.
    QCOMPARE(cutText(cutter, value), expected);
}

void TestCutRule::patternPiecesKeepTheValuesBytes() {
    // Bytes that are no UTF-8 (an SQLite text can hold them) come back as they were.
    Cutter cutter(pattern(","));
    // The pieces come back with these bytes unchanged, cut only at the two comma bytes.
    const QByteArray value("a\xff\xfe,\xc3(b,\xed\xa0\x80");
    std::vector<std::string_view> pieces;
    QVERIFY(cutter.cut(std::string_view(value.constData(), std::size_t(value.size())), pieces));
    QCOMPARE(pieces.size(), std::size_t(3));
    QCOMPARE(QByteArray(pieces[0].data(), qsizetype(pieces[0].size())), QByteArray("a\xff\xfe"));
    QCOMPARE(QByteArray(pieces[1].data(), qsizetype(pieces[1].size())), QByteArray("\xc3(b"));
    QCOMPARE(QByteArray(pieces[2].data(), qsizetype(pieces[2].size())), QByteArray("\xed\xa0\x80"));
}

// A rule with a limit no value reaches takes the general way and must cut as the designed cut
// does, on random values made of separators, line-break parts, white space and wide text.
void TestCutRule::generalCutAgreesWithTheDesignedCut() {
    // A fixed seed makes every run draw the same values.
    QRandomGenerator random(20261209);
    const char* alphabet[] = {"a", ",", ", ", " ", "\r", "\n", "\r\n", "é", "😀", ",,"};
    const CutRule designed[] = {at({","}), at({", "}), at({",,"}), lineBreaks(), at({"😀"})};
    for (const CutRule& rule : designed) {
        Cutter plain(rule);
        // No value here comes near this limit, but setting one makes the rule not plain, as the
        // next line checks, so this cutter takes the general way.
        Cutter general(most(rule, 1 << 20));
        QVERIFY(!general.rule().plain());
        for (int round = 0; round < 2000; ++round) {
            QByteArray value;
            // Values are 0 to 11 tokens long, so the empty value is tried too.
            for (int k = int(random.bounded(12)); k > 0; --k)
                value += alphabet[random.bounded(int(std::size(alphabet)))];
            QCOMPARE(cutText(general, value), cutText(plain, value));
        }
    }
}

// Without trimming, dropping or quotes, a limited cut loses nothing: the pieces joined by the
// separator give the value back, from either end.
void TestCutRule::limitedCutsKeepEveryCharacter() {
    QRandomGenerator random(7);
    for (const bool fromRight : {false, true})
        for (int limit = 1; limit <= 4; ++limit) {
            // Values are 1 to 10 characters, each a dash about one time in three. For example,
            // "x--x" with limit 2 from the left gives "x" and "-x", which join back with "-" to
            // the value.
            Cutter cutter(most(at({"-"}), limit, fromRight));
            for (int round = 0; round < 500; ++round) {
                QByteArray value;
                for (int k = 1 + int(random.bounded(10)); k > 0; --k)
                    value += random.bounded(3) == 0 ? "-" : "x";
                const QStringList cut = cutText(cutter, value);
                QVERIFY(cut.size() <= limit);
                QCOMPARE(cut.join(QLatin1Char('-')).toUtf8(), value);
            }
        }
}

void TestCutRule::unusableRulesAreNamed_data() {
    QTest::addColumn<CutRule>("rule");
    QTest::addColumn<QString>("words");
    // Each rule below is broken in exactly one way. The expected words must appear in the message
    // that problem() returns.
    CutRule quoteTwo = quoted(at({","}));
    quoteTwo.quote = "''";
    CutRule spaceQuote = trimmed(at({","}));
    spaceQuote.quote = " ";
    CutRule both = pattern(",");
    // A pattern given together with a plain separator.
    both.separators << ";";
    QTest::newRow("empty separator") << at({""}) << QStringLiteral("cannot be empty");
    QTest::newRow("pattern and separators") << both << QStringLiteral("not both");
    QTest::newRow("broken pattern") << pattern("a(") << QStringLiteral("not valid");
    // fromRight with no piece limit is refused, and the message names the limit.
    QTest::newRow("from the right alone") << most(at({","}), 0, true) << QStringLiteral("most");
    QTest::newRow("quote of two characters") << quoteTwo << QStringLiteral("one character");
    // The quote character is part of the separator itself.
    QTest::newRow("quote in a separator") << quoted(at({"\","})) << QStringLiteral("part of");
    QTest::newRow("white-space quote, trimmed") << spaceQuote << QStringLiteral("white space");
}

void TestCutRule::unusableRulesAreNamed() {
    QFETCH(CutRule, rule);
    QFETCH(QString, words);
    QVERIFY(rule.problem());
    QVERIFY2(rule.problem()->contains(words), qPrintable(*rule.problem()));
}

void TestCutRule::onlyTheDesignedChoicesArePlain() {
    // A rule is plain only with a single separator or line breaks and no other option. The default
    // rule counts as plain too.
    QVERIFY(at({","}).plain());
    QVERIFY(lineBreaks().plain());
    QVERIFY(CutRule().plain());
    // The plain line-break rule reports "\n" as its separator.
    QCOMPARE(lineBreaks().separator(), QByteArray("\n"));
    QVERIFY(!at({",", ";"}).plain());
    QVERIFY(!lineBreaks(at({","})).plain());
    QVERIFY(!trimmed(at({","})).plain());
    QVERIFY(!pattern(",").plain());
}

QTEST_GUILESS_MAIN(TestCutRule)
#include "test_cut_rule.moc"
