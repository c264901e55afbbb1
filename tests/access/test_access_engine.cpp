// The Access engine as the program meets it: opening (passwords, encodings), the tables
// schema, the SELECT texts the program sends, values and their types, the grid's windows,
// the split run's column reader, and the refusal of every change.
#include "AccessTestFiles.h"
#include "EngineErrors.h"
#include "ReadSql.h"
#include "TestMain.h"
#include "classic/Connection.h"
#include "classic/ConnectionString.h"
#include "classic/Recordset.h"
#include "engine/AdoType.h"
#include "engine/EngineError.h"
#include "engine/EngineRegistry.h"
#include "engine/StatementExecution.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/table/AccessCursors.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace tw::engine;

namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

using namespace tw::classic;

namespace {

std::shared_ptr<Backend> openAccess(const QString& relative, const QString& password = {}) {
    return openDatabase({accessFile(relative), password, true});
}

using fixture::errorNumberOf;

QStringList tablesOfType(Backend& backend, const QString& type) {
    QStringList names;
    for (const TableEntry& entry : backend.tables())
        if (entry.type == type)
            names << entry.name;
    return names;
}

std::vector<std::vector<QVariant>> allRows(Cursor& cursor) {
    std::vector<std::vector<QVariant>> rows;
    while (cursor.next()) {
        rows.emplace_back();
        for (int c = 0; c < cursor.columnCount(); ++c)
            rows.back().push_back(cursor.value(c));
    }
    return rows;
}

} // namespace

class AccessEngineTest : public QObject {
    Q_OBJECT
  private slots:
    void passwordRules_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<long>("error");
        const long wrong = ErrorNumber::WrongPassword;
        QTest::newRow("Jet4 2000, right") << "password/V2000_with-password.mdb"
                                          << "password" << 0L;
        QTest::newRow("Jet4 2003, right") << "password/V2003_with-password.mdb"
                                          << "password" << 0L;
        QTest::newRow("wrong") << "password/V2003_with-password.mdb"
                               << "Password" << wrong;
        QTest::newRow("missing") << "password/V2000_with-password.mdb"
                                 << "" << wrong;
        QTest::newRow("longer") << "password/V2000_with-password.mdb"
                                << "password1" << wrong;
        QTest::newRow("none needed") << "password/V2003_no-password.mdb"
                                     << "anything" << 0L;
        QTest::newRow("Jet3 none") << "password/V1997_no-password.mdb"
                                   << "" << 0L;
    }
    void passwordRules() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(long, error);
        const QByteArray before = fileChecksum(accessFile(file));
        QString description;
        const long number = errorNumberOf(
            [&] {
                auto backend = openAccess(file, password);
                QVERIFY(!tablesOfType(*backend, QStringLiteral("TABLE")).isEmpty());
            },
            &description);
        QCOMPARE(number, error);
        if (error)
            QVERIFY2(description.startsWith(QLatin1String("Not a valid password.")),
                     qPrintable(description));
        QCOMPARE(fileChecksum(accessFile(file)), before);
    }

    void pageEncodedFilesAreRead_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("Jet4") << "encrypted/db-enc.mdb";
        QTest::newRow("Jet3") << "encrypted/db97-enc.mdb";
    }
    void pageEncodedFilesAreRead() {
        QFETCH(QString, file);
        auto backend = openAccess(file);
        auto cursor = fixture::readSql(*backend, QStringLiteral("SELECT * FROM [Table1];"));
        const auto rows = allRows(*cursor);
        QVERIFY(rows.size() >= 2);
        QCOMPARE(rows[0][1].toString(), QStringLiteral("hello"));
        QCOMPARE(rows[1][2].toInt(), 42);
    }

    // Through the program's own door: the registry picks the engine and passes the password.
    void officeEncryptedFilesOpenWithTheirPassword_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<long>("error");
        const long wrong = ErrorNumber::WrongPassword;
        QTest::newRow("agile 2007") << "encrypted/db2007-enc.accdb"
                                    << "Test123" << 0L;
        QTest::newRow("rc4 cryptoapi") << "encrypted/db2007-oldenc.accdb"
                                       << "Test123" << 0L;
        QTest::newRow("agile 2013") << "encrypted/db2013-enc.accdb"
                                    << "1234" << 0L;
        QTest::newRow("nonstandard") << "encrypted/db-nonstandard.accdb"
                                     << "password" << 0L;
        QTest::newRow("agile 4.2") << "encrypted/office-agile-4.2.accdb"
                                   << "password" << 0L;
        QTest::newRow("agile 4.4, wrong") << "encrypted/office-agile-4.4.accdb"
                                          << "nope" << wrong;
        QTest::newRow("password accdb") << "password/V2010_with-password.accdb"
                                        << "password" << 0L;
        QTest::newRow("no password") << "password/V2010_with-password.accdb"
                                     << "" << wrong;
    }
    void officeEncryptedFilesOpenWithTheirPassword() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(long, error);
        QString description;
        QCOMPARE(errorNumberOf(
                     [&] {
                         auto backend = openAccess(file, password);
                         QVERIFY(!tablesOfType(*backend, QStringLiteral("TABLE")).isEmpty());
                     },
                     &description),
                 error);
        if (error != 0)
            QVERIFY(description.contains(file.section(QLatin1Char('/'), -1)));
    }

    void bothProviderTextsOpenBothKinds() {
        for (const QString& file :
             {QStringLiteral("testV2000.mdb"), QStringLiteral("test2V2010.accdb")}) {
            for (const QString& provider :
                 {QString::fromLatin1(aceProvider), QString::fromLatin1(jetProvider)}) {
                Connection connection;
                connection.Mode = Connection::adModeReadWrite;
                connection.Open(provider + accessFile(file) + QString::fromLatin1(passwordKey));
                Recordset schema = connection.OpenSchema(Connection::adSchemaTables);
                QVERIFY(!schema.Eof());
                connection.Close();
            }
        }
    }

    void schemaListsEveryKindOfObject() {
        auto queries = openAccess(QStringLiteral("queryTestV2003.mdb"));
        QCOMPARE(tablesOfType(*queries, QStringLiteral("TABLE")),
                 QStringList({QStringLiteral("Table1"), QStringLiteral("Table2"),
                              QStringLiteral("Table3")}));
        QCOMPARE(tablesOfType(*queries, QStringLiteral("VIEW")),
                 QStringList{QStringLiteral("SelectQuery")});
        const QStringList system = tablesOfType(*queries, QStringLiteral("SYSTEM TABLE"));
        QVERIFY(system.contains(QStringLiteral("MSysObjects")));
        QVERIFY(system.contains(QStringLiteral("MSysNavPaneGroups"))); // flags 0x2 alone
        QCOMPARE(errorNumberOf([&] {
                     fixture::readSql(*queries, QStringLiteral("SELECT * FROM [SelectQuery]"));
                 }),
                 ErrorNumber::NotSupported);

        auto linker = openAccess(QStringLiteral("linkerTestV2007.accdb"));
        QCOMPARE(tablesOfType(*linker, QStringLiteral("LINK")),
                 QStringList{QStringLiteral("Table2")});
        QCOMPARE(tablesOfType(*linker, QStringLiteral("TABLE")),
                 QStringList{QStringLiteral("Table1")});
        QCOMPARE(errorNumberOf(
                     [&] { fixture::readSql(*linker, QStringLiteral("SELECT * FROM [Table2]")); }),
                 ErrorNumber::NotSupported);

        auto odbc = openAccess(QStringLiteral("odbcLinkerTestV2007.accdb"));
        QCOMPARE(tablesOfType(*odbc, QStringLiteral("PASS-THROUGH")),
                 QStringList{QStringLiteral("Ordrar")});
        QCOMPARE(tablesOfType(*odbc, QStringLiteral("TABLE")),
                 QStringList{QStringLiteral("Lokal")});
        QVERIFY(tablesOfType(*odbc, QStringLiteral("VIEW")).isEmpty()); // only hidden ~sq_ queries
    }

    void theProgramsSelectTexts_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("columns");
        QTest::newRow("preview") << "SELECT * FROM [Table1];" << 9;
        QTest::newRow("back-quoted star") << "SELECT * FROM `Table1`;" << 9;
        QTest::newRow("field query") << "SELECT `B` FROM `Table1`" << 1;
        QTest::newRow("field check") << "SELECT [b] FROM [table1]" << 1;
        QTest::newRow("lower case, blanks") << "  select\n[A] , `I`  from Table1 ; " << 2;
    }
    void theProgramsSelectTexts() {
        QFETCH(QString, sql);
        QFETCH(int, columns);
        auto backend = openAccess(QStringLiteral("testV2000.mdb"));
        auto cursor = fixture::readSql(*backend, sql);
        QCOMPARE(cursor->columnCount(), columns);
        QCOMPARE(cursor->rowCount(), qint64(allRows(*cursor).size()));
        QVERIFY(cursor->rowCount() > 0);
    }

    void wrongTextsAreErrors_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<long>("error");
        QTest::newRow("missing column")
            << "SELECT [Nope] FROM [Table1]" << ErrorNumber::ColumnNotFound;
        QTest::newRow("missing table") << "SELECT * FROM [Nope];" << ErrorNumber::TableNotFound;
        QTest::newRow("bracket in name")
            << "SELECT [a]b] FROM [Table1]" << ErrorNumber::NotSupported;
        QTest::newRow("open bracket") << "SELECT * FROM [Table1" << ErrorNumber::SyntaxError;
        QTest::newRow("open back-quote") << "SELECT `A FROM `Table1`" << ErrorNumber::NotSupported;
        QTest::newRow("where") << "SELECT * FROM [Table1] WHERE A = 1" << ErrorNumber::NotSupported;
        QTest::newRow("two statements")
            << "SELECT * FROM [Table1]; DROP TABLE [Table1]" << ErrorNumber::NotSupported;
        QTest::newRow("update") << "UPDATE [Table1] SET [A] = 'x'" << ErrorNumber::NotSupported;
        QTest::newRow("empty name") << "SELECT [] FROM [Table1]" << ErrorNumber::SyntaxError;
    }
    void wrongTextsAreErrors() {
        QFETCH(QString, sql);
        QFETCH(long, error);
        auto backend = openAccess(QStringLiteral("testV2000.mdb"));
        QCOMPARE(errorNumberOf([&] { fixture::readSql(*backend, sql); }), error);
    }

    void backQuotesAndBlanksInNames() {
        // The parser takes `` for one back-quote; the catalogue compares names ignoring case.
        auto backend = openAccess(QStringLiteral("test2V2003.mdb"));
        QString description;
        QCOMPARE(errorNumberOf(
                     [&] { fixture::readSql(*backend, QStringLiteral("SELECT * FROM `a``b c`")); },
                     &description),
                 ErrorNumber::TableNotFound);
        QVERIFY2(description.contains(QLatin1String("'a`b c'")), qPrintable(description));
    }

    void valuesAndTypes() {
        auto backend = openAccess(QStringLiteral("testV2000.mdb"));
        auto cursor = fixture::readSql(*backend, QStringLiteral("SELECT * FROM [Table1]"));
        const QList<int> types = {AdoType::VarWChar, AdoType::VarWChar, AdoType::UnsignedTinyInt,
                                  AdoType::SmallInt, AdoType::Integer,  AdoType::Double,
                                  AdoType::Date,     AdoType::Currency, AdoType::Boolean};
        for (int c = 0; c < cursor->columnCount(); ++c)
            QCOMPARE(cursor->columnType(c), types[c]);
        QVERIFY(cursor->next());
        QCOMPARE(cursor->value(0), QVariant(QStringLiteral("abcdefg")));
        QCOMPARE(cursor->value(2), QVariant(2));
        QCOMPARE(cursor->value(4), QVariant(333333333));
        QCOMPARE(cursor->value(5).toDouble(), 444.555);
        QCOMPARE(cursor->value(6).toDateTime().toString(Qt::ISODate),
                 QStringLiteral("1974-09-21T00:00:00Z"));
        QCOMPARE(cursor->value(7), QVariant(QStringLiteral("3.5")));
        QCOMPARE(cursor->value(8), QVariant(true));

        auto memo = openAccess(QStringLiteral("v2016/longtext.accdb"));
        for (const QString& table : tablesOfType(*memo, QStringLiteral("TABLE"))) {
            auto rows = fixture::readSql(*memo, QStringLiteral("SELECT * FROM [%1]").arg(table));
            qsizetype longest = 0;
            while (rows->next())
                for (int c = 0; c < rows->columnCount(); ++c)
                    longest = std::max(longest, rows->value(c).toString().size());
            QVERIFY(longest > 4096); // a chained long value spans several pages
        }
    }

    void charactersOutsideTheBasicPlane() {
        auto backend = openAccess(QStringLiteral("testEmoticonsV2010.accdb"));
        auto cursor = fixture::readSql(*backend, QStringLiteral("SELECT * FROM [data]"));
        bool found = false;
        while (cursor->next())
            for (int c = 0; c < cursor->columnCount(); ++c)
                found =
                    found || cursor->value(c).toString().contains(QStringLiteral("a\U0001F600a"));
        QVERIFY(found);
    }

    void calculatedColumnsReadTheirResultType() {
        // MonthlySalary is declared Double but holds [Salary]/12, a Currency result; IsRich
        // is an Integer holding a yes/no; AllNames is a memo wrapped inside its long value.
        auto backend = openAccess(QStringLiteral("calcFieldTestV2010.accdb"));
        auto cursor = fixture::readSql(
            *backend, QStringLiteral("SELECT [MonthlySalary], [IsRich], [AllNames], "
                                     "[WeeklySalary], [BigNumTest] FROM [Table1]"));
        QCOMPARE(cursor->columnType(0), AdoType::Currency);
        QVERIFY(cursor->next());
        QCOMPARE(cursor->value(0), QVariant(QStringLiteral("83333.3333")));
        QCOMPARE(cursor->value(1), QVariant(true));
        QCOMPARE(cursor->value(2), QVariant(QStringLiteral("Wayne, Bruce=Wayne, Bruce")));
        QVERIFY(cursor->value(3).toString().startsWith(QLatin1String("19230.769230769")));
        QVERIFY(cursor->value(4).toString().startsWith(QLatin1String("56505085819.42")));
        QVERIFY(cursor->next());
        QCOMPARE(cursor->value(0), QVariant(QStringLiteral("-0.0833")));
        QCOMPARE(cursor->value(1), QVariant(false));
    }

    void extendedDatesAgreeWithOrdinaryOnes() {
        // The file keeps each moment twice: as an extended date and as an ordinary one.
        auto backend = openAccess(QStringLiteral("extDateTestV2019.accdb"));
        auto cursor = fixture::readSql(
            *backend, QStringLiteral("SELECT [DateExt], [DateNormal] FROM [Table1]"));
        QCOMPARE(cursor->columnType(0), AdoType::Date);
        int compared = 0;
        while (cursor->next()) {
            QCOMPARE(cursor->value(0).isNull(), cursor->value(1).isNull());
            if (cursor->value(0).isNull())
                continue;
            const auto seconds = [](const QVariant& v) {
                return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            };
            QCOMPARE(seconds(cursor->value(0)), seconds(cursor->value(1)));
            ++compared;
        }
        QCOMPARE(compared, 8);
    }

    void oldDatesUseTheGregorianCalendarThroughout() {
        auto backend = openAccess(QStringLiteral("oldDatesV2007.accdb"));
        auto cursor =
            fixture::readSql(*backend, QStringLiteral("SELECT [DateField] FROM [Table1]"));
        QStringList dates;
        while (cursor->next())
            dates << cursor->value(0).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(dates, QStringList({QStringLiteral("1582-10-15 00:00:00"),
                                     QStringLiteral("1582-10-14 00:00:00"),
                                     QStringLiteral("1492-01-10 00:00:00"),
                                     QStringLiteral("1392-01-10 00:00:00")}));
    }

    void gridWindowsMatchTheCursor() {
        Connection connection;
        connection.Open(
            ConnectionString({accessFile(QStringLiteral("compIndexTestV2003.mdb")), {}}));
        connection.CursorLocation = Connection::adUseClient;
        Recordset recordset;
        recordset.Open(QStringLiteral("SELECT * FROM [Table1];"), connection,
                       Recordset::adOpenUnspecified, Recordset::adLockReadOnly);
        QCOMPARE(recordset.RecordCount(), qint64(512));
        auto model = recordset.DataSource();
        QCOMPARE(model->rowCount(), 512);

        auto cursor =
            fixture::readSql(connection.backend(), QStringLiteral("SELECT * FROM [Table1]"));
        const auto rows = allRows(*cursor);
        auto source = connection.backend().rowWindows({{QString(), QStringLiteral("Table1")}, {}});
        QCOMPARE(source->rowCount(), qint64(512));
        const auto window = source->fetch(500, 50);
        QCOMPARE(window.size(), std::size_t(12));
        QCOMPARE(window.front(), rows[500]);
        QCOMPARE(window.back(), rows[511]);
        QVERIFY(source->fetch(600, 10).empty());
    }

    void columnReaderHandsOutRowPositions() {
        auto backend = openAccess(QStringLiteral("overflowTestV2003.mdb"));
        for (const QString& table : tablesOfType(*backend, QStringLiteral("TABLE"))) {
            const QString column = backend->columns({{}, table}).front().name;
            auto cursor = fixture::readSql(
                *backend, QStringLiteral("SELECT [%1] FROM [%2]").arg(column, table));
            auto reader = access::makeRowReader(
                access::AccessDatabase::open(
                    access::PageFile::open(accessFile(QStringLiteral("overflowTestV2003.mdb"))),
                    QStringLiteral("overflowTestV2003.mdb"), {}),
                table, column);
            QSet<qint64> keys;
            while (reader->next()) {
                QVERIFY(cursor->next());
                QCOMPARE(reader->value(), cursor->value(0));
                QVERIFY(reader->key().id > 0xFF); // page << 8 | row, never page 0
                keys << reader->key().id;
            }
            QVERIFY(!cursor->next());
            QCOMPARE(qint64(keys.size()), cursor->rowCount());
        }
    }

    // Execute runs the two ALTER TABLE forms of the split on a copy; anything else is refused
    // and changes nothing.
    void onlyTheTwoAlterTableFormsAreRun() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("testV2000.mdb"));
        QVERIFY(QFile::copy(accessFile(QStringLiteral("testV2000.mdb")), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        auto backend = openDatabase({path, {}, true});
        auto* statements = dynamic_cast<StatementExecution*>(backend.get());
        QVERIFY(statements);
        const QByteArray before = fileChecksum(path);
        for (const char* sql :
             {"ALTER TABLE [Table1] ADD COLUMN [X] TEXT(255)", "UPDATE [Table1] SET [A] = 'x'",
              "DROP TABLE [Table1]",
              "ALTER TABLE [Table1] ADD COLUMN [X] VARCHAR; DROP TABLE [Table1]"}) {
            QString description;
            QCOMPARE(
                errorNumberOf([&] { statements->execute(QString::fromLatin1(sql)); }, &description),
                ErrorNumber::NotSupported);
            QVERIFY2(description.contains(QLatin1String("is not supported on Access files")),
                     qPrintable(description));
        }
        QCOMPARE(fileChecksum(path), before);
        auto names = [&] {
            QStringList list;
            for (const ColumnInfo& column : backend->columns({{}, QStringLiteral("Table1")}))
                list << column.name;
            return list;
        };
        statements->execute(QStringLiteral("alter table Table1 add column [Part 1] varchar;"));
        QCOMPARE(names().last(), QStringLiteral("Part 1"));
        statements->execute(QStringLiteral("ALTER TABLE [Table1] DROP COLUMN [Part 1]"));
        QVERIFY(!names().contains(QStringLiteral("Part 1")));
    }

    void identifiers() {
        auto backend = openAccess(QStringLiteral("testV2000.mdb"));
        QCOMPARE(backend->quoteIdentifier(QStringLiteral("a b")), QStringLiteral("[a b]"));
        QCOMPARE(errorNumberOf([&] { backend->quoteIdentifier(QStringLiteral("a]b")); }),
                 ErrorNumber::SyntaxError);
        QVERIFY(backend->sameIdentifier(QStringLiteral("Straße"), QStringLiteral("STRAßE")));
        QCOMPARE(backend->maxColumns(), 255);
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessEngineTest)
#include "test_access_engine.moc"
