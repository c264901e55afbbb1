/*
 * Keeps one undo step per file. A split leaves a backup of the file beside it and a JSON note
 * holding the table, the columns added and dropped, the record count and a SHA-256 digest of the
 * file the split wrote. Undo renames the backup over the file only when all of these hold: the
 * note names the same table and is not yet undone, the backup is a plain file with one name, and
 * the file still has the recorded digest. The note is then rewritten as undone. Notes and backups
 * that are links, or that have a second name, are not read or renamed.
 */
#include "engines/access/undo/AccessUndo.h"

#include "engine/EngineError.h"
#include "engines/access/crypto/OpenSslCrypto.h"
#include "engines/access/file/FileIo.h"
#include "engines/access/file/FileReplacement.h"
#include "engines/access/file/LockFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tw::access {

namespace {

// A note of any other kind is treated as absent, so a file with the same name written by something
// else never drives an undo.
const QLatin1String noteKind("tarrowind access undo 1");

[[noreturn]] void refuse(const QString& why) {
    throw engine::EngineError(engine::ErrorNumber::NotSplittable, why);
}

// Paths are passed to POSIX calls in the encoding Qt uses for file names.
QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// A plain file with one name, not a link: what undo may rename or read as its own.
bool plainFile(const QString& path) {
    // lstat does not follow links, so a symbolic link is not a regular file here; a link count of
    // 1 refuses a file that also has another name.
    struct stat found {};
    return ::lstat(encoded(path).constData(), &found) == 0 && S_ISREG(found.st_mode) &&
           found.st_nlink == 1;
}

// SHA-256 of the whole file by OpenSSL, which uses the processor's SHA instructions: on a
// file of 70 MB it takes a fifth of the time of Qt's own.
QByteArray digestOf(const QString& path) {
    // A file that cannot be opened or read gives an empty result. The digest is lowercase hex of
    // reads in 1 MiB chunks, the same form the note stores.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::unique_ptr<Digest> hash = Digest::named("SHA256");
    hash->begin();
    std::vector<std::uint8_t> chunk(std::size_t(1) << 20);
    for (;;) {
        const qint64 read = file.read(reinterpret_cast<char*>(chunk.data()), qint64(chunk.size()));
        if (read < 0)
            return {};
        if (read == 0)
            break;
        hash->add(ByteSpan(chunk.data(), std::size_t(read)));
    }
    const Bytes digest = hash->finish();
    return QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size()))
        .toHex();
}

struct UndoNote {
    engine::UndoEntry entry;
    QByteArray digest; // of the file the split wrote
};

// A missing, non-plain, unparsable or foreign note, or one above 1 MiB, reads as no note. Fields
// missing from a note of our kind take defaults: an empty table, an invalid time, zero records and
// not undone.
std::optional<UndoNote> readNote(const QString& target) {
    const QString path = undoNotePathFor(target);
    if (!plainFile(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
        return std::nullopt;
    const QJsonObject note = QJsonDocument::fromJson(file.readAll()).object();
    if (note.value(QStringLiteral("kind")).toString() != noteKind)
        return std::nullopt;
    UndoNote read;
    read.entry.table = note.value(QStringLiteral("table")).toString();
    read.entry.when =
        QDateTime::fromString(note.value(QStringLiteral("when")).toString(), Qt::ISODate);
    for (const QJsonValue& name : note.value(QStringLiteral("added")).toArray())
        read.entry.added << name.toString();
    for (const QJsonValue& name : note.value(QStringLiteral("dropped")).toArray())
        read.entry.dropped << name.toString();
    // JSON keeps numbers as doubles, so the record count is written and read as one.
    read.entry.records = qint64(note.value(QStringLiteral("records")).toDouble());
    read.entry.state = note.value(QStringLiteral("undone")).toBool()
                           ? engine::UndoEntry::State::Undone
                           : engine::UndoEntry::State::Complete;
    read.digest = note.value(QStringLiteral("digest")).toString().toLatin1();
    return read;
}

void writeNote(const QString& target, const UndoNote& note) {
    const QJsonObject object{
        {QStringLiteral("kind"), noteKind},
        {QStringLiteral("table"), note.entry.table},
        {QStringLiteral("when"), note.entry.when.toString(Qt::ISODate)},
        {QStringLiteral("added"), QJsonArray::fromStringList(note.entry.added)},
        {QStringLiteral("dropped"), QJsonArray::fromStringList(note.entry.dropped)},
        {QStringLiteral("records"), double(note.entry.records)},
        {QStringLiteral("undone"), note.entry.state == engine::UndoEntry::State::Undone},
        {QStringLiteral("digest"), QString::fromLatin1(note.digest)},
    };
    const QString path = undoNotePathFor(target);
    struct stat found {};
    // An existing note that is a link or has a second name is refused rather than overwritten; an
    // absent note is created.
    if (::lstat(encoded(path).constData(), &found) == 0 && !plainFile(path))
        refuse(QStringLiteral("\"%1\" is not a plain file; undo leaves it alone.").arg(path));
    QSaveFile file(path); // written whole beside, then renamed over the old note
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson()) < 0 ||
        !file.commit())
        refuse(QStringLiteral("The undo note \"%1\" could not be written: %2")
                   .arg(path, file.errorString()));
}

} // namespace

QString backupPathFor(const QString& target) {
    // For example, shop.accdb gives shop.before-split.accdb, and a name with no suffix such as
    // shop gives shop.before-split. completeBaseName keeps inner dots, so a.b.mdb gives
    // a.b.before-split.mdb.
    const QFileInfo info(target);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(stem + QStringLiteral(".before-split") +
                               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

QString undoNotePathFor(const QString& target) {
    return target + QStringLiteral(".tarrowind-undo");
}

std::optional<QString> backupObstacle(const QString& target) {
    const QString backup = backupPathFor(target);
    struct stat found {};
    // A free backup name is no obstacle. An existing one is accepted only while a note of our kind
    // sits beside the target.
    if (::lstat(encoded(backup).constData(), &found) != 0 || readNote(target))
        return std::nullopt;
    return QStringLiteral("\"%1\" is there already and is not a backup of ours; it is left "
                          "alone.")
        .arg(nameOf(backup));
}

void writeUndoNote(const QString& target, const engine::UndoEntry& entry) {
    // The digest is taken of the target as it is now, so this must be called after the split has
    // written the file.
    writeNote(target, {entry, digestOf(target)});
}

std::vector<engine::UndoEntry> undoEntriesAt(const QString& target) {
    if (const std::optional<UndoNote> note = readNote(target))
        return {note->entry};
    return {};
}

// The checks run in this order: a note for this table, not yet undone, backup present and plain,
// file unchanged. The digest comes last because it reads the whole file.
std::optional<QString> undoObstacleAt(const QString& target, const QString& table) {
    const std::optional<UndoNote> note = readNote(target);
    if (!note || note->entry.table.compare(table, Qt::CaseInsensitive) != 0)
        return QStringLiteral("No split of the table \"%1\" is kept for undo: the last split "
                              "of this file %2.")
            .arg(table, note ? QStringLiteral("was of the table \"%1\"").arg(note->entry.table)
                             : QStringLiteral("is not known"));
    if (note->entry.state == engine::UndoEntry::State::Undone)
        return QStringLiteral("The last split of the table \"%1\" has been undone already.")
            .arg(table);
    if (!plainFile(backupPathFor(target)))
        return QStringLiteral("The backup \"%1\" of the file before its split is gone (or is not "
                              "a plain file with one name); the split cannot be undone.")
            .arg(nameOf(backupPathFor(target)));
    if (digestOf(target) != note->digest)
        return QStringLiteral("The file has changed since the split of the table \"%1\"; undo "
                              "would lose that change, so it was not done. Nothing was changed.")
            .arg(table);
    return std::nullopt;
}

void undoSplitAt(const QString& target, const QString& table) {
    // No other program may have the file open while it is put back.
    const LockFile lock(FileReplacement::lockPathFor(target), nameOf(target));
    // The checks run again under the lock, so they apply to the file as it stands while locked.
    if (const std::optional<QString> refusal = undoObstacleAt(target, table))
        refuse(*refusal);
    std::optional<UndoNote> note = readNote(target);
    // The note is marked undone only after the rename succeeds and the folder is synced. A failed
    // rename leaves the file, the backup and the note as they were.
    if (::rename(encoded(backupPathFor(target)).constData(), encoded(target).constData()) != 0)
        throw engine::EngineError(
            engine::ErrorNumber::NotSplittable,
            QStringLiteral("The backup could not be put back: %1. Nothing was "
                           "changed.")
                .arg(ioReason(errno)));
    syncFolder(QFileInfo(target).absolutePath());
    note->entry.state = engine::UndoEntry::State::Undone;
    writeNote(target, *note);
}

bool forgetUndoAt(const QString& target) {
    // The backup is deleted only when a note of ours vouches for it and it is a plain file with
    // one name. The note path is unlinked either way, and the result says whether a note was
    // there.
    const bool kept = readNote(target).has_value();
    if (kept && plainFile(backupPathFor(target)))
        ::unlink(encoded(backupPathFor(target)).constData());
    ::unlink(encoded(undoNotePathFor(target)).constData());
    return kept;
}

} // namespace tw::access
