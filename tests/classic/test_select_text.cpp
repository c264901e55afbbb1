// The classic reading statements, parsed once for every engine into what the engines read.
#include "TestMain.h"
#include "classic/SelectText.h"
#include "engine/EngineError.h"

#include <QTest>

using namespace tw::engine;

using namespace tw::classic;

// Feeds reading statements to parseSelectText and compares the schema, table and columns of the
// ReadRequest it returns, or the number of the EngineError it throws.
class SelectTextTest : public QObject {
    Q_OBJECT
  private slots:
    // Each quoting style is covered. Brackets end at the first ']'. Back-quotes and double quotes
    // end at a lone closing mark, and a doubled mark stands for one, so `c``` names the table c`:
    // the doubled pair gives one back-quote and the last mark closes the name.
    void readingStatements_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        // SELECT * yields an empty column list, and a missing schema gives a null string.
        QTest::newRow("star") << "SELECT * FROM [t];" << QString() << "t" << QStringList();
        QTest::newRow("back-quotes")
            << "SELECT * FROM `my table`" << QString() << "my table" << QStringList();
        QTest::newRow("doubled back-quote") << "select `a``b` from `c``` ;" << QString() << "c`"
                                            << QStringList{QStringLiteral("a`b")};
        QTest::newRow("brackets hold anything but ]")
            << "SELECT [x`y!.z] FROM [a;b]" << QString() << "a;b"
            << QStringList{QStringLiteral("x`y!.z")};
        QTest::newRow("list") << "Select A, [B C] From T" << QString() << "T"
                              << QStringList{QStringLiteral("A"), QStringLiteral("B C")};
        // Only a dot outside quotes separates the schema from the table.
        QTest::newRow("double quotes and a schema")
            << "SELECT \"a\"\"b\" FROM \"sales\".\"order lines\""
            << "sales"
            << "order lines" << QStringList{QStringLiteral("a\"b")};
        QTest::newRow("a dot inside quotes is part of the name")
            << "SELECT * FROM `a.b`" << QString() << "a.b" << QStringList();
    }
    void readingStatements() {
        QFETCH(QString, sql);
        QFETCH(QString, schema);
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        const ReadRequest request = parseSelectText(sql);
        QCOMPARE(request.table.schema, schema);
        QCOMPARE(request.table.name, table);
        QCOMPARE(request.columns, columns);
    }

    // NotSupported covers anything beyond one plain SELECT of named columns from a single table,
    // including the empty text; SyntaxError covers a statement that stops short or leaves a quote
    // open.
    void otherTextsAreRefused_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<long>("error");
        QTest::newRow("keyword glued") << "SELECT *FROMt" << ErrorNumber::NotSupported;
        QTest::newRow("distinct") << "SELECT DISTINCT a FROM t" << ErrorNumber::NotSupported;
        QTest::newRow("join") << "SELECT * FROM a, b" << ErrorNumber::NotSupported;
        QTest::newRow("a function") << "SELECT count(*) FROM t" << ErrorNumber::NotSupported;
        QTest::newRow("a second statement")
            << "SELECT * FROM t; DELETE FROM t" << ErrorNumber::NotSupported;
        QTest::newRow("no table") << "SELECT * FROM" << ErrorNumber::SyntaxError;
        QTest::newRow("unclosed") << "SELECT * FROM `t" << ErrorNumber::SyntaxError;
        QTest::newRow("unclosed double quote") << "SELECT * FROM \"t" << ErrorNumber::SyntaxError;
        QTest::newRow("empty") << "" << ErrorNumber::NotSupported;
    }
    void otherTextsAreRefused() {
        QFETCH(QString, sql);
        QFETCH(long, error);
        // Reaching QFAIL means the text was accepted; an EngineError with another number fails the
        // comparison.
        try {
            parseSelectText(sql);
            QFAIL("accepted");
        } catch (const EngineError& e) {
            QCOMPARE(e.number(), error);
        }
    }
};

TARROWIND_TEST_GUILESS_MAIN(SelectTextTest)
#include "test_select_text.moc"
