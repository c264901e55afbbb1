/*
 * Checks the provider string built from a path and password and the parse that reads it back. The
 * provider is chosen from the path's last five characters. The path and the password go into the
 * string unquoted. parseConnectionString recovers both values and throws on any other provider.
 */
#include "TestMain.h"
#include "classic/ConnectionString.h"

#include <QTest>

using tw::classic::ConnectionString;
using tw::classic::parseConnectionString;

class ConnectionStringTest : public QObject {
    Q_OBJECT
  private slots:
    // These rows pin the choice to the last five characters, compared without regard to case.
    // 'myaccdb' and a bare 'accdb' both count, while a blank after '.accdb' turns the result back
    // to Jet.
    void providerFollowsTheLastFiveCharacters_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ace");
        QTest::newRow("accdb") << "C:\\data\\shop.accdb" << true;
        QTest::newRow("upper") << "C:\\data\\shop.ACCDB" << true;
        QTest::newRow("mixed") << "/x/shop.AccDb" << true;
        QTest::newRow("no dot") << "C:\\x\\myaccdb" << true;
        QTest::newRow("whole path") << "accdb" << true;
        QTest::newRow("trailing blank") << "C:\\x\\a.accdb " << false;
        QTest::newRow("mdb") << "C:\\data\\shop.mdb" << false;
        QTest::newRow("mde") << "shop.mde" << false;
        QTest::newRow("short") << "db" << false;
        QTest::newRow("empty") << "" << false;
    }
    void providerFollowsTheLastFiveCharacters() {
        QFETCH(QString, path);
        QFETCH(bool, ace);
        // An empty password still ends the string with the password key and nothing after it.
        const QString text = ConnectionString({path, QString()});
        QCOMPARE(text, (ace ? QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=")
                            : QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=")) +
                           path + QStringLiteral(";JET OLEDB:Database Password="));
    }

    void passwordAndPathAreVerbatimAndReadBack() {
        // Both values hold semicolons and equals signs, and the password even holds the start of
        // the password key, so the round trip shows the parse does not cut at the first separator
        // it meets.
        const QString path = QStringLiteral("/tmp/a;b=c.db");
        const QString password = QStringLiteral("p;w=;JET");
        const QString text = ConnectionString({path, password});
        QCOMPARE(text, QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/a;b=c.db"
                                      ";JET OLEDB:Database Password=p;w=;JET"));
        const auto back = parseConnectionString(text);
        QCOMPARE(back.path, path);
        QCOMPARE(back.password, password);
        // An .accdb path gives the ACE form, which parses back too, with an empty password.
        const auto ace = parseConnectionString(ConnectionString({QStringLiteral("x.accdb"), {}}));
        QCOMPARE(ace.path, QStringLiteral("x.accdb"));
        QVERIFY(ace.password.isEmpty());
    }

    void otherProvidersAreRefused() {
        // A provider other than the two this test builds makes the parse throw.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 parseConnectionString(QStringLiteral("Provider=X;Data Source=a")));
    }
};

TARROWIND_TEST_GUILESS_MAIN(ConnectionStringTest)
#include "test_connection_string.moc"
