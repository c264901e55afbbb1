// The Access writer on the file system as people use it: databases named through symbolic
// links, files with a second name, permissions beyond the mode (ACLs, extended attributes,
// owner and group), lock files left by a killed run or held by a live one, and a disk that
// fills. After every refusal or failure the file is byte for byte as it was and none of our
// files is left beside it; every file split is read by the independent readers.
#include "AccessBuiltTable.h"
#include "TestMain.h"
#include "TestNeeds.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <cerrno>
#include <functional>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace access_write;
using namespace tw::engine;
namespace {
// Not at global scope, where the name is POSIX's access().
namespace access = tw::access;
} // namespace

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString refusalOf(const std::function<void()>& change) {
    try {
        change();
    } catch (const EngineError& error) {
        return error.description();
    }
    return {};
}

void splitOnce(const QString& path) {
    splitBuiltTable(path, 2);
}

// A POSIX ACL as the kernel stores it in system.posix_acl_access: a version, then entries of
// tag, permissions and id, in the order of their tags.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};
constexpr std::uint16_t userObj = 0x01, namedUser = 0x02, groupObj = 0x04, mask = 0x10,
                        other = 0x20;
constexpr std::uint32_t noId = 0xFFFFFFFFu;

QByteArray aclBytes(std::initializer_list<AclEntry> entries) {
    QByteArray bytes;
    const auto put = [&](std::uint32_t value, int size) {
        for (int k = 0; k < size; ++k)
            bytes.append(char((value >> (8 * k)) & 0xFF));
    };
    put(2, 4);
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

std::map<QByteArray, QByteArray> attributesOf(const QString& path) {
    std::map<QByteArray, QByteArray> attributes;
    QByteArray names(65536, '\0');
    const ssize_t length = ::listxattr(encoded(path).constData(), names.data(), 65536);
    for (const QByteArray& name : names.left(std::max<ssize_t>(length, 0)).split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t size = ::getxattr(encoded(path).constData(), name.constData(), value.data(),
                                        std::size_t(value.size()));
        attributes[name] = value.left(std::max<ssize_t>(size, 0));
    }
    return attributes;
}

struct Permissions {
    mode_t mode;
    uid_t owner;
    gid_t group;
    std::map<QByteArray, QByteArray> attributes;
    bool operator==(const Permissions&) const = default;
};

Permissions permissionsOf(const QString& path) {
    struct stat file {};
    ::stat(encoded(path).constData(), &file);
    return {file.st_mode & 07777, file.st_uid, file.st_gid, attributesOf(path)};
}

// The lock record a run of ours on this computer writes, as one killed leaves it.
QByteArray ourStaleRecord() {
    QByteArray record = QSysInfo::machineHostName().toLatin1().left(31);
    record.resize(32, '\0');
    QByteArray user("Tarrowind");
    user.resize(32, '\0');
    return record + user;
}

// A folder on the disk the build is on (not a tmpfs, which may lack user attributes).
std::unique_ptr<QTemporaryDir> diskFolder() {
    return std::make_unique<QTemporaryDir>(QCoreApplication::applicationDirPath() +
                                           QStringLiteral("/files-XXXXXX"));
}

// A tmpfs of `bytes` mounted on a folder of its own, unmounted when it goes.
class SmallDisk {
  public:
    explicit SmallDisk(std::uint64_t bytes) {
        const QByteArray options = "size=" + QByteArray::number(quint64(bytes));
        mounted_ = ::mount("tmpfs", encoded(dir_.path()).constData(), "tmpfs", 0,
                           options.constData()) == 0;
        error_ = errno;
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(encoded(dir_.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    QString why() const { return QString::fromLocal8Bit(std::strerror(error_)); }
    QString path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    int error_ = 0;
};

// Calls `atRecord` after each record that a split passes.
class RecordWatch final : public SplitProgress {
  public:
    explicit RecordWatch(std::function<void(qint64 records)> atRecord)
        : atRecord_(std::move(atRecord)) {}
    void columnChanging(bool, const QString&) override {}
    void recordDone(qint64 records) override { atRecord_(records); }
    bool pause(const WrittenRecord*) override { return true; }

  private:
    std::function<void(qint64 records)> atRecord_;
};

} // namespace

class AccessWriteFilesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> folder_;
    QString base_; // a small built table, copied by each case

    QString freshCopy(const QString& folder, const QString& name = QStringLiteral("db.mdb")) {
        const QString path = QDir(folder).filePath(name);
        QFile::remove(path);
        QFile::copy(base_, path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

  private slots:
    void initTestCase() {
        TARROWIND_REQUIRE_NEEDS();
        folder_ = std::make_unique<QTemporaryDir>();
        base_ = buildTable(folder_->path(), QStringLiteral("base.mdb"), 1000,
                           [](int r) { return QStringLiteral("first%1 second%1").arg(r); });
    }

    // The link stays a link to the same file, which gets the change; the lock file is beside
    // the target while the change lasts, and neither folder keeps anything of ours after it.
    void aLinkedDatabaseIsChangedAtItsTarget_data() {
        QTest::addColumn<int>("hops");
        QTest::newRow("a link") << 1;
        QTest::newRow("a link to a link") << 2;
    }
    void aLinkedDatabaseIsChangedAtItsTarget() {
        QFETCH(int, hops);
        QTemporaryDir targetFolder;
        QTemporaryDir linkFolder;
        const QString target = freshCopy(targetFolder.path());
        QString linked = target;
        for (int hop = 0; hop < hops; ++hop) {
            const QString link = linkFolder.filePath(QStringLiteral("link%1.mdb").arg(hop));
            QVERIFY(QFile::link(linked, link));
            linked = link;
        }
        const QByteArray before = fileChecksum(target);
        {
            access::AccessWriter writer(linked, {}, builtTable);
            QVERIFY(QFile::exists(access::FileReplacement::lockPathFor(target)));
            QVERIFY(!QFile::exists(access::FileReplacement::lockPathFor(linked)));
            const QStringList labels = labelNames(QStringLiteral("Part"), 2);
            for (const QString& column : labels)
                writer.table().addTextColumn(column);
            writer.splitInto(QStringLiteral("a"), labels, cutAtSpaces, {});
            writer.commit();
        }
        QVERIFY(QFileInfo(linked).isSymLink());
        QCOMPARE(QFileInfo(linked).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
        QVERIFY(fileChecksum(target) != before);
        QVERIFY(readOurs(target, builtTable).columns.contains(QStringLiteral("Part1")));
        checkReadersAgree(target);
        QCOMPARE(namesIn(targetFolder.path()), QStringList{QStringLiteral("db.mdb")});
        QCOMPARE(namesIn(linkFolder.path()).size(), hops);
    }

    // Another program that opened the database by the link's name keeps its lock file there.
    void aLockBesideTheLinkIsRefused() {
        QTemporaryDir targetFolder;
        QTemporaryDir linkFolder;
        const QString target = freshCopy(targetFolder.path());
        const QString link = linkFolder.filePath(QStringLiteral("shop.mdb"));
        QVERIFY(QFile::link(target, link));
        QFile lock(linkFolder.filePath(QStringLiteral("shop.ldb")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
        const QByteArray before = fileChecksum(target);
        const QString message = refusalOf([&] { splitOnce(link); });
        QVERIFY2(message.contains(QLatin1String("shop.ldb")), qPrintable(message));
        QCOMPARE(fileChecksum(target), before);
        QCOMPARE(namesIn(targetFolder.path()), QStringList{QStringLiteral("db.mdb")});
    }

    // A rename would give the change to one name only: refused before, and at the end when
    // the second name appeared during the change.
    void aFileWithASecondNameIsRefused() {
        QTemporaryDir dir;
        const QString path = freshCopy(dir.path());
        const QString second = dir.filePath(QStringLiteral("second.mdb"));
        QCOMPARE(::link(encoded(path).constData(), encoded(second).constData()), 0);
        const QByteArray before = fileChecksum(path);
        QString message = refusalOf([&] { splitOnce(path); });
        QVERIFY2(message.contains(QLatin1String("hard links")), qPrintable(message));
        QCOMPARE(fileChecksum(path), before);
        QCOMPARE(namesIn(dir.path()),
                 (QStringList{QStringLiteral("db.mdb"), QStringLiteral("second.mdb")}));

        QVERIFY(QFile::remove(second));
        message = refusalOf([&] {
            access::AccessWriter writer(path, {}, builtTable);
            writer.table().addTextColumn(QStringLiteral("Part1"));
            QCOMPARE(::link(encoded(path).constData(), encoded(second).constData()), 0);
            writer.commit();
        });
        QVERIFY2(message.contains(QLatin1String("hard links")), qPrintable(message));
        QCOMPARE(fileChecksum(path), before);
        QCOMPARE(fileChecksum(second), before);
        QCOMPARE(namesIn(dir.path()),
                 (QStringList{QStringLiteral("db.mdb"), QStringLiteral("second.mdb")}));
    }

    // An ACL with an extra user (whose mask gives the group class write), a user attribute,
    // an unusual exact mode and, as root, another owner and group: all of it as before.
    void permissionsBeyondTheModeAreKept() {
        const auto dir = diskFolder();
        const QString path = freshCopy(dir->path());
        const QByteArray acl = aclBytes({{userObj, 6, noId},
                                         {namedUser, 6, 4242},
                                         {groupObj, 4, noId},
                                         {mask, 6, noId},
                                         {other, 4, noId}});
        if (::setxattr(encoded(path).constData(), "system.posix_acl_access", acl.constData(),
                       std::size_t(acl.size()), 0) != 0)
            QSKIP(qPrintable(QStringLiteral("this file system takes no ACL: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        if (::setxattr(encoded(path).constData(), "user.origin", "inventory 2019", 14, 0) != 0)
            QSKIP(qPrintable(QStringLiteral("this file system takes no user attribute: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        if (::geteuid() == 0)
            QCOMPARE(::chown(encoded(path).constData(), 4242, 4343), 0);
        const Permissions before = permissionsOf(path);
        QCOMPARE(before.mode, mode_t(0664)); // the group bits show the ACL's mask
        splitOnce(path);
        QCOMPARE(permissionsOf(path), before);
        checkReadersAgree(path);
        QCOMPARE(namesIn(dir->path()), QStringList{QStringLiteral("db.mdb")});
    }

    // A folder's default ACL reaches every new file in it, the copy too; the database had no
    // ACL and must not gain one.
    void aFolderDefaultAclDoesNotReachTheFile() {
        const auto dir = diskFolder();
        const QString path = freshCopy(dir->path());
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QByteArray folderDefault = aclBytes({{userObj, 7, noId},
                                                   {namedUser, 7, 4242},
                                                   {groupObj, 5, noId},
                                                   {mask, 7, noId},
                                                   {other, 5, noId}});
        if (::setxattr(encoded(dir->path()).constData(), "system.posix_acl_default",
                       folderDefault.constData(), std::size_t(folderDefault.size()), 0) != 0)
            QSKIP("this file system takes no default ACL");
        const Permissions before = permissionsOf(path);
        QVERIFY(!before.attributes.contains("system.posix_acl_access"));
        splitOnce(path);
        QCOMPARE(permissionsOf(path), before);
    }

    // A run in progress holds its lock: a second writer, even in the same process, is
    // refused, and the lock stays the first one's.
    void aHeldLockIsRefused() {
        QTemporaryDir dir;
        const QString path = freshCopy(dir.path());
        const QByteArray before = fileChecksum(path);
        access::AccessWriter first(path, {}, builtTable);
        const QString message = refusalOf([&] { splitOnce(path); });
        QVERIFY2(message.contains(QLatin1String("another run")), qPrintable(message));
        QVERIFY(QFile::exists(access::FileReplacement::lockPathFor(path)));
        QCOMPARE(fileChecksum(path), before);
    }

    // What a run killed by kill -9 leaves: our lock record, held by nobody, and a copy. The
    // next run removes both and splits, also when the database is named by a roundabout path.
    void aStaleLockOfOursAndItsCopyAreRemoved() {
        QTemporaryDir dir;
        const QString path = freshCopy(dir.path());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QFile lock(access::FileReplacement::lockPathFor(path));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(ourStaleRecord());
        lock.close();
        QFile copy(dir.filePath(QStringLiteral(".db.mdb.tarrowind-new")));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write("half a copy");
        copy.close();
        const QByteArray before = fileChecksum(path);
        splitOnce(dir.filePath(QStringLiteral("sub/../db.mdb")));
        QVERIFY(fileChecksum(path) != before);
        checkReadersAgree(path);
        QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("db.mdb")});
    }

    // The copy a dead run left is removed before the room is measured: on a disk it fills, the
    // next run still has the room of a copy.
    void aStaleCopyLeavesItsRoomToTheNextRun() {
        const std::uint64_t size = std::uint64_t(QFileInfo(base_).size());
        SmallDisk disk(4 * size + 8192);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("a tmpfs cannot be mounted here (%1); that needs "
                                            "root")
                                 .arg(disk.why())));
        const QString path = freshCopy(disk.path());
        QFile lock(access::FileReplacement::lockPathFor(path));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(ourStaleRecord());
        lock.close();
        QFile copy(QDir(disk.path()).filePath(QStringLiteral(".db.mdb.tarrowind-new")));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        QCOMPARE(copy.write(QByteArray(qsizetype(2 * size), 'x')), qint64(2 * size));
        copy.close();
        splitOnce(path);
        QCOMPARE(namesIn(disk.path()), QStringList{QStringLiteral("db.mdb")});
    }

    // A lock file like ours but from another computer (the folder may be shared, and that
    // computer's lock is not seen from here) is left alone and refuses.
    void anotherComputersLockIsRefused() {
        QTemporaryDir dir;
        const QString path = freshCopy(dir.path());
        QByteArray record = QByteArray("elsewhere-host");
        record.resize(32, '\0');
        QByteArray user("Tarrowind");
        user.resize(32, '\0');
        QVERIFY(QSysInfo::machineHostName() != QLatin1String("elsewhere-host"));
        QFile lock(access::FileReplacement::lockPathFor(path));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(record + user);
        lock.close();
        const QByteArray before = fileChecksum(path);
        const QString message = refusalOf([&] { splitOnce(path); });
        QVERIFY2(message.contains(QLatin1String("can be deleted")), qPrintable(message));
        QVERIFY(QFile::exists(lock.fileName()));
        QCOMPARE(fileChecksum(path), before);
    }

    // Less room than the copy, or than the copy and the table's growth: refused at once.
    void aDiskWithoutRoomIsRefusedAtOnce_data() {
        QTest::addColumn<double>("room"); // free space, in sizes of the file
        QTest::newRow("not the copy") << 0.5;
        QTest::newRow("the copy, not its growth") << 1.05;
    }
    void aDiskWithoutRoomIsRefusedAtOnce() {
        QFETCH(double, room);
        const std::uint64_t size = std::uint64_t(QFileInfo(base_).size());
        SmallDisk disk(size + std::uint64_t(double(size) * room));
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("a tmpfs cannot be mounted here (%1); that needs "
                                            "root")
                                 .arg(disk.why())));
        const QString path = freshCopy(disk.path());
        const QByteArray before = fileChecksum(path);
        const QString message = refusalOf([&] { splitOnce(path); });
        QVERIFY2(message.contains(QLatin1String("not enough room")), qPrintable(message));
        QCOMPARE(fileChecksum(path), before);
        QCOMPARE(namesIn(disk.path()), QStringList{QStringLiteral("db.mdb")});
    }

    // Room enough at the start, then another program takes the rest of the disk: as the
    // writing starts, half-way through the records (with a cache small enough that pages are
    // written during the pass), or just before the commit. The change ends with the reason,
    // the copy is removed and the file is as it was; with the filler gone, a run succeeds.
    void aDiskThatFillsDuringTheChangeEndsItCleanly_data() {
        QTest::addColumn<int>("fillAt"); // -1 before the pass, 0 before the commit, else a record
        QTest::newRow("as the writing starts") << -1;
        QTest::newRow("half-way through the records") << 500;
        QTest::newRow("before the commit") << 0;
    }
    void aDiskThatFillsDuringTheChangeEndsItCleanly() {
        QFETCH(int, fillAt);
        const std::uint64_t size = std::uint64_t(QFileInfo(base_).size());
        SmallDisk disk(4 * size);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("a tmpfs cannot be mounted here (%1); that needs "
                                            "root")
                                 .arg(disk.why())));
        const QString path = freshCopy(disk.path());
        const QString filler = QDir(disk.path()).filePath(QStringLiteral("filler"));
        const auto fill = [&] {
            QFile file(filler);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray chunk(4096, 'x');
            while (file.write(chunk) == chunk.size()) {
            }
        };
        const QByteArray before = fileChecksum(path);
        bool passEnded = false;
        const QString message = refusalOf([&] {
            access::AccessWriter writer(path, {}, builtTable);
            writer.database().pages().setCacheLimit(16 * 4096);
            const QStringList labels = labelNames(QStringLiteral("Part"), 2);
            for (const QString& column : labels)
                writer.table().addTextColumn(column);
            if (fillAt < 0)
                fill();
            RecordWatch watch([&](qint64 records) {
                if (records == fillAt)
                    fill();
            });
            writer.splitInto(QStringLiteral("a"), labels, cutAtSpaces, &watch);
            passEnded = true;
            if (fillAt == 0)
                fill();
            writer.commit();
        });
        QVERIFY2(message.contains(QLatin1String("disk is full")), qPrintable(message));
        QCOMPARE(fileChecksum(path), before);
        QCOMPARE(namesIn(disk.path()),
                 (QStringList{QStringLiteral("db.mdb"), QStringLiteral("filler")}));
        QVERIFY(QFile::remove(filler));
        splitOnce(path);
        checkReadersAgree(path);
        QCOMPARE(namesIn(disk.path()), QStringList{QStringLiteral("db.mdb")});
    }
};

TARROWIND_TEST_GUILESS_MAIN(AccessWriteFilesTest)
#include "test_access_write_files.moc"
