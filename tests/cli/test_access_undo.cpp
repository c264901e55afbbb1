// Undo of a split of an Access file through the command-line tool: the file comes back to the
// byte (the backup is the file as it was, never rewritten), encrypted files stay encrypted, and
// undo refuses whenever the file is no longer what the split wrote.
#include "AccessTestFiles.h"
#include "TestMain.h"
#include "ToolRunner.h"

#include "engine/AdoType.h"
#include "engine/EngineError.h"
#include "engine/EngineRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using fixture::ToolResult;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

struct AccessCopy {
    QTemporaryDir dir;
    QString path;
    QString password;
    QString table;

    AccessCopy(const QString& file, const QString& secret, const QString& name)
        : password(secret), table(name) {
        path = dir.filePath(QFileInfo(file).fileName());
        QFile::copy(accessFile(file), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    ToolResult tool(const QStringList& arguments) const {
        tw::cli::ToolEnvironment environment;
        environment.passwordVariable = password;
        return fixture::runTool(QStringList{s("--database"), path, s("--table"), table} + arguments,
                                environment);
    }
    ToolResult split(const QString& field, const char* at) const {
        return tool({s("--field"), field, s("--separator"), s("other"), s("--other"), s(at)});
    }
    QString backup() const {
        const QFileInfo info(path);
        return info.dir().filePath(info.completeBaseName() + s(".before-split.") + info.suffix());
    }
};

// The first table of a file with a text field: its name and the field's.
std::optional<std::pair<QString, QString>> textFieldOf(const QString& path) {
    try {
        const auto backend = tw::engine::openDatabase({path, QString()});
        for (const tw::engine::TableEntry& table : backend->tables()) {
            if (table.type != s("TABLE"))
                continue;
            for (const tw::engine::ColumnInfo& column : backend->columns({QString(), table.name}))
                if (column.adoType == tw::engine::AdoType::VarWChar)
                    return std::make_pair(table.name, column.name);
        }
    } catch (const tw::engine::EngineError&) {
        // A file this engine does not open has nothing to split.
    }
    return std::nullopt;
}

} // namespace

class AccessUndoTest : public QObject {
    Q_OBJECT
  private slots:
    // Jet 3, Jet 4, ACE, a database password (RC4-encoded pages) and Office encryption.
    void undoPutsTheFileBackToTheByte_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::newRow("Jet 3") << s("testV1997.mdb") << QString() << s("Table1") << s("A");
        QTest::newRow("Jet 4") << s("testV2000.mdb") << QString() << s("Table1") << s("A");
        QTest::newRow("ACE") << s("testV2007.accdb") << QString() << s("Table1") << s("A");
        QTest::newRow("database password")
            << s("password/V2000_with-password.mdb") << s("password") << s("Table1") << s("Data");
        QTest::newRow("Office-encrypted")
            << s("encrypted/db2013-enc.accdb") << s("1234") << s("Customers") << s("Field1");
    }
    void undoPutsTheFileBackToTheByte() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, table);
        QFETCH(QString, field);
        const AccessCopy copy(file, password, table);
        const QByteArray original = fileChecksum(copy.path);

        QCOMPARE(copy.split(field, "e").code, 0);
        const QByteArray afterFirst = fileChecksum(copy.path);
        QVERIFY(afterFirst != original);
        QCOMPARE(fileChecksum(copy.backup()), original); // a second name, not a copy
        QCOMPARE(copy.split(field, "n").code, 0);        // drops the first split's columns
        QCOMPARE(fileChecksum(copy.backup()), afterFirst);

        const ToolResult dry = copy.tool({s("--undo"), s("--dry-run")});
        QCOMPARE(dry.code, 0);
        QCOMPARE(copy.tool({s("--undo")}).code, 0);
        QCOMPARE(fileChecksum(copy.path), afterFirst);
        QVERIFY(!QFile::exists(copy.backup()));
        const ToolResult again = copy.tool({s("--undo")});
        QCOMPARE(again.code, 1);
        QVERIFY2(again.err.contains(s("undone already")), qPrintable(again.err));
        QVERIFY2(!again.err.contains(s("1234")), qPrintable(again.err));
    }

    // Every plain test file with a table that has a text field: each split the engine takes is
    // undone to the byte; a split it refuses leaves the file and no backup behind.
    void everyTestFileWithTextComesBack() {
        int restored = 0;
        QStringList refused;
        const QDir folder(accessFile(QString()));
        for (const QString& name :
             folder.entryList({s("*.mdb"), s("*.accdb")}, QDir::Files, QDir::Name)) {
            const std::optional<std::pair<QString, QString>> target = textFieldOf(accessFile(name));
            if (!target)
                continue;
            const AccessCopy copy(name, QString(), target->first);
            const QByteArray original = fileChecksum(copy.path);
            const ToolResult split = copy.split(target->second, " ");
            if (split.code != 0) {
                QCOMPARE(fileChecksum(copy.path), original);
                QVERIFY2(!QFile::exists(copy.backup()), qPrintable(name));
                refused << name;
                continue;
            }
            const ToolResult undone = copy.tool({s("--undo")});
            QVERIFY2(undone.code == 0, qPrintable(name + s(": ") + undone.err));
            QVERIFY2(fileChecksum(copy.path) == original, qPrintable(name));
            ++restored;
        }
        qInfo("%d files split and restored; refused by the split: %s", restored,
              qPrintable(refused.join(s(", "))));
        QVERIFY(restored >= 60);
    }

    // A file changed since its split, or a backup that is not ours, is left alone.
    void undoRefusesWhatItCannotTrust() {
        const AccessCopy copy(s("testV2000.mdb"), QString(), s("Table1"));
        QCOMPARE(copy.split(s("A"), "e").code, 0);
        {
            QFile file(copy.path);
            QVERIFY(file.open(QIODevice::Append));
            file.write(QByteArray(4096, '\0')); // another program's page
        }
        const QByteArray changed = fileChecksum(copy.path);
        for (const bool dryRun : {true, false}) {
            QStringList arguments{s("--undo")};
            if (dryRun)
                arguments << s("--dry-run");
            const ToolResult result = copy.tool(arguments);
            QCOMPARE(result.code, 1);
            QVERIFY2(result.err.contains(s("has changed since the split")), qPrintable(result.err));
        }
        QCOMPARE(fileChecksum(copy.path), changed);

        const AccessCopy linked(s("testV2000.mdb"), QString(), s("Table1"));
        QVERIFY(QFile::link(linked.path, linked.backup())); // a link squats the backup's name
        const ToolResult split = linked.split(s("A"), "e");
        QCOMPARE(split.code, 0);
        QVERIFY2(split.err.contains(s("cannot be undone")), qPrintable(split.err));
        QVERIFY(QFileInfo(linked.backup()).isSymLink());
        QCOMPARE(linked.tool({s("--undo")}).code, 1);
        QCOMPARE(linked.tool({s("--forget-undo")}).code, 1);

        // A file of the person's own under the backup's name is never replaced.
        const AccessCopy theirs(s("testV2000.mdb"), QString(), s("Table1"));
        {
            QFile own(theirs.backup());
            QVERIFY(own.open(QIODevice::WriteOnly));
            own.write("notes of mine");
        }
        const ToolResult kept = theirs.split(s("A"), "e");
        QCOMPARE(kept.code, 0);
        QVERIFY2(kept.err.contains(s("not a backup of ours")), qPrintable(kept.err));
        QFile own(theirs.backup());
        QVERIFY(own.open(QIODevice::ReadOnly));
        QCOMPARE(own.readAll(), QByteArray("notes of mine"));
        QCOMPARE(theirs.tool({s("--undo")}).code, 1);
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessUndoTest)
#include "test_access_undo.moc"
