#pragma once

#include "engine/CutRule.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::engine {

// One column as the catalogue describes it.
struct ColumnInfo {
    QString name;
    int adoType = 0;
};

// One row of the tables schema: "TABLE", "SYSTEM TABLE", "VIEW", "LINK", ...
struct TableEntry {
    QString type;
    QString name;
};

// A table as a value. Engines of one file leave the schema empty; a server names it. Each
// engine quotes it in its one place (Backend::quoteTable).
struct TableRef {
    QString schema;
    QString name;

    bool operator==(const TableRef&) const = default;
};

// Which rows to read: every column of a table, or the chosen ones, in the table's order.
struct ReadRequest {
    TableRef table;
    QStringList columns; // empty: every column
};

// Forward-only rows of one read. value() of a Null is a null QVariant.
class Cursor {
  public:
    virtual ~Cursor() = default;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual int columnType(int column) const = 0; // an AdoType code
    // Moves to the next row; false once past the last row.
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    // The true number of rows of the whole read, however far the cursor has read.
    virtual qint64 rowCount() = 0;
};

// Random access to a read's rows in windows, for grids. Holds no open read between calls,
// so a preview never blocks a writer.
class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual QStringList columnNames() const = 0;
    virtual qint64 rowCount() = 0;
    virtual std::vector<std::vector<QVariant>> fetch(qint64 offset, int count) = 0;
};

// The identity of one record as the reading pass hands it out and the writing pass uses it:
// SQLite's rowid, the Access engine's row position, or the primary key's values where a table
// has no single integer identity.
struct RowKey {
    qint64 id = 0;
    QVariantList parts; // used only when the table has no integer identity
};

// Streams one column of a table with each record's identity, in the table's order.
class RowReader {
  public:
    virtual ~RowReader() = default;
    virtual bool next() = 0;
    virtual const RowKey& key() const = 0;
    virtual const QVariant& value() const = 0;
    // The value's text form (see valueText) as UTF-8, Null giving the empty text; valid until
    // the next call of next(). Engines that hold text as UTF-8 hand it out without copying.
    virtual std::string_view textUtf8();

  private:
    std::string text_;
};

// Writes the new columns of one record by its identity. Value c goes into column c; columns
// beyond the values given are written as Null: the run writes only into columns it has just
// added. The views need only last for the call.
class RowWriter {
  public:
    virtual ~RowWriter() = default;
    virtual void writeUtf8(const RowKey& key, const std::vector<std::string_view>& values) = 0;
};

// Cuts a value's text (UTF-8) into pieces that last until its next call. False, with no
// pieces, for a value the rule refuses to cut (its quotes cannot be read).
using PieceCutter =
    std::function<bool(std::string_view value, std::vector<std::string_view>& pieces)>;

// Why a piece (UTF-8) cannot be stored; nullopt when it can.
using PieceCheck = std::function<std::optional<QString>(std::string_view piece)>;

// Why a split fails when record `position` (from 1) gives more pieces than were counted.
QString tooManyPieces(qint64 position);
// Why a value is not cut: its quotes cannot be read; and why a split refuses the record
// `record` names for that reason.
QString unreadableQuotes();
QString uncutReasonOf(const QString& record);

// What the run's counting pass finds.
struct PieceTally {
    std::vector<qint64> byPieces;   // byPieces[n]: the records cut into n pieces
    std::optional<QString> refusal; // why the first piece that the check refused cannot be kept
    qint64 refusedRecord = 0;       // that piece's record, from 1 in the table's order

    // Counts one record's pieces and checks them until one is refused.
    void add(const std::vector<std::string_view>& pieces, const PieceCheck& check) {
        if (pieces.size() >= byPieces.size())
            byPieces.resize(pieces.size() + 1);
        ++byPieces[pieces.size()];
        ++records_;
        if (check && !refusal)
            for (const std::string_view piece : pieces)
                if ((refusal = check(piece))) {
                    refusedRecord = records_;
                    break;
                }
    }
    // Counts a record that `cut` refused to cut: the run refuses it as it refuses a piece.
    void addUncut() {
        ++records_;
        ++uncutRecords;
        if (uncut.size() < uncutListed)
            uncut.push_back(records_);
        if (!refusal) {
            refusal = unreadableQuotes();
            refusedRecord = records_;
        }
    }
    // Cuts `value` with `cut` and counts what comes of it.
    void cutAndAdd(const PieceCutter& cut, std::string_view value,
                   std::vector<std::string_view>& pieces, const PieceCheck& check) {
        if (cut(value, pieces))
            add(pieces, check);
        else
            addUncut();
    }
    void addUnchecked(std::size_t pieces) { addRecords(pieces, 1); }
    // `records` records cut into `pieces` pieces each, for an engine that counts them together.
    void addRecords(std::size_t pieces, qint64 records) {
        if (pieces >= byPieces.size())
            byPieces.resize(pieces + 1);
        byPieces[pieces] += records;
        records_ += records;
    }

    // The records `cut` refused: how many, and the first of them (from 1, in the table's order).
    static constexpr std::size_t uncutListed = 20;
    qint64 uncutRecords = 0;
    std::vector<qint64> uncut;

  private:
    qint64 records_ = 0;
};

// How values are cut (see engine::CutRule): engines that cut their own way (on a server, in
// stored text) follow it, and do so only for a plain rule.
using engine::CutRule;

// The whole change a split makes to one table, handed to the engine in one call. A record whose
// value gives more pieces than `add` has columns (it changed after the counting) fails the
// split with an EngineError that names the record.
struct SplitWork {
    QString field;    // whose text is cut
    QStringList drop; // columns left by an earlier run, dropped first
    QStringList add;  // the new text columns: piece k goes into add[k]
    PieceCutter cut;
    CutRule rule; // what `cut` does, said as a rule
    // What the counting pass found under the same lock (-1: not known): the records, and those
    // of them that give at least one piece. An engine may take the second as the records
    // written when it can tell that nothing but the split writes the new columns.
    qint64 countedRecords = -1;
    qint64 countedWithPieces = -1;
};

// The last record written, as far as the progress display needs it: its identity and its
// field's text (UTF-8), valid for the call it is passed to.
struct WrittenRecord {
    RowKey key;
    std::string_view value;
};

// What an engine tells the split while it applies it.
class SplitProgress {
  public:
    virtual ~SplitProgress() = default;
    // Before each column is dropped or added.
    virtual void columnChanging(bool drop, const QString& column) = 0;
    // After each record, in the table's order. Must be cheap: nothing is shown here.
    virtual void recordDone(qint64 records) = 0;
    // Between statements or batches: the window may catch up and show `last` (null when no
    // record has been written yet). False stops the split; the caller then rolls it back.
    virtual bool pause(const WrittenRecord* last) = 0;
};

struct SplitApplied {
    qint64 records = 0;        // records passed
    qint64 recordsWritten = 0; // those that had at least one piece
    bool stopped = false;      // pause() said false
};

// The write lock on one table, from Backend::beginWrite until commit() or the end of the
// session: a session ended without commit() is rolled back.
class WriteSession {
  public:
    virtual ~WriteSession() = default;
    // Whether dropping and adding columns are rolled back with the rest.
    virtual bool transactionalDdl() const = 0;
    // How the progress display names a record: the column(s) whose values RowKey holds, and
    // whether they form a pseudo column shown bare (SQLite's rowid) rather than quoted.
    virtual QStringList identityNames() const = 0;
    virtual bool identityIsPseudoColumn() const = 0;

    virtual void addTextColumn(const QString& column) = 0;
    virtual void dropColumn(const QString& column) = 0;
    // The whole split: the columns to drop are dropped and the new ones added (changeColumns
    // does that column by column), then every record gets its pieces, each engine its own
    // fastest way.
    virtual SplitApplied applySplit(const SplitWork& work, SplitProgress& progress) = 0;

    virtual void commit() = 0;
    virtual void rollback() = 0;

  protected:
    // Drops each column of `work.drop` and adds each of `work.add`, in order, telling `progress`.
    void changeColumns(const SplitWork& work, SplitProgress& progress);
};

// What a database engine offers the program. Each engine quotes identifiers in one place of
// its own, and values always travel as bound parameters.
class Backend {
  public:
    virtual ~Backend() = default;

    virtual QString quoteIdentifier(const QString& name) const = 0;
    // The table's name as this engine's statements write it: schema.name when it has one.
    virtual QString quoteTable(const TableRef& table) const;
    // The table that a name of the tables schema stands for.
    virtual TableRef tableNamed(const QString& listedName) const;
    // Whether two identifiers name the same object as this engine compares names.
    virtual bool sameIdentifier(const QString& a, const QString& b) const = 0;
    virtual int maxColumns() const = 0;

    virtual std::vector<TableEntry> tables() = 0;
    virtual std::vector<ColumnInfo> columns(const TableRef& table) = 0;

    virtual std::unique_ptr<Cursor> readRows(const ReadRequest& request) = 0;
    virtual std::unique_ptr<RowSource> rowWindows(const ReadRequest& request) = 0;
    // Calls `visit` with the text form (see RowReader::textUtf8) of `column` for every record
    // in the table's order, until `visit` says false. The view lasts for the call.
    virtual void scanText(const TableRef& table, const QString& column,
                          const std::function<bool(std::string_view)>& visit) = 0;
    // Adds one to tally.byPieces[n] for every record whose text form of `column` `cut` cuts
    // into n pieces (byPieces grows as needed), in the table's order, and keeps the first piece
    // that `check` (when set) refuses. `rule` says what `cut` does, for an engine that counts
    // without cutting. `keepGoing` is asked now and then; when it says false the count stops
    // and this returns false. This default cuts what scanText hands out.
    virtual bool tallyPieces(const TableRef& table, const QString& column, const PieceCutter& cut,
                             const CutRule& rule, const PieceCheck& check, PieceTally& tally,
                             const std::function<bool()>& keepGoing);

    // One statement that changes the database; text after the first statement is refused,
    // never run.
    virtual void execute(const QString& sql) = 0;
    // Takes the write lock on the table at once. Engines that cannot write throw EngineError.
    virtual std::unique_ptr<WriteSession> beginWrite(const TableRef& table) = 0;
    // Why this engine would refuse a split of `table` that drops and then adds these columns,
    // found without changing anything (a dry run asks it too); nullopt when nothing stands in
    // the way that the engine can see beforehand.
    virtual std::optional<QString> splitObstacle(const TableRef& table, const QStringList& drop,
                                                 const QStringList& add);
    // Why this engine would refuse a record while it writes `work` (Access: one that would
    // outgrow the largest row), found without changing anything; a dry run asks it once
    // nothing else stands in the way, the run finds it as it writes. nullopt when every record
    // can take its pieces.
    virtual std::optional<QString> recordObstacle(const TableRef& table, const SplitWork& work);
    // Why this engine could not store a piece (UTF-8) in a new text column of `table`, asked
    // by the counting pass of every piece, so that a dry run refuses what the writing would;
    // an empty function when the engine stores any text.
    virtual PieceCheck pieceCheck(const TableRef& table);
};

} // namespace tw::engine
