// Writing the pieces of a whole table in chunks of records: one UPDATE statement per chunk,
// in which a function of ours cuts each record's own value. Every record is still written by
// its own rowid, but SQLite walks the table once instead of seeking each record, which makes
// the writing about as fast as the engine can change rows.
//
// Only the first new column's call is handed the value: SQLite reads a column afresh for each
// expression that names it, and a long value read once per column would cost its size times
// the number of columns. Each chunk's count of changed rows is checked against the records the
// function cut, so a record that a trigger skipped fails the run instead of passing unwritten.
#include "engine/EngineError.h"
#include "engines/sqlite/SqliteBackend.h"
#include "engines/sqlite/SqliteRowText.h"
#include "engines/sqlite/SqliteStatement.h"
#include "engines/sqlite/SqliteWriteSession.h"

#include <climits>
#include <exception>
#include <limits>

namespace tw::sqlite {

namespace {

// About 4 ms of work per statement: the window can catch up between chunks often enough.
constexpr int chunkRows = 4096;
constexpr auto functionName = "tarrowind_piece";

// A function of ours registered on a connection for as long as this object lives, callable
// only from our own statements: a trigger or view of the file cannot reach it.
class ScopedFunction {
  public:
    ScopedFunction(sqlite3* db, const char* name, int arguments, void* data,
                   void (*call)(sqlite3_context*, int, sqlite3_value**))
        : db_(db), name_(name), arguments_(arguments) {
        const int rc =
            sqlite3_create_function_v2(db_, name_, arguments_, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                       data, call, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throwSqliteError(db_, rc);
    }
    ScopedFunction(const ScopedFunction&) = delete;
    ScopedFunction& operator=(const ScopedFunction&) = delete;
    ~ScopedFunction() {
        sqlite3_create_function_v2(db_, name_, arguments_, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
    }

  private:
    sqlite3* db_;
    const char* name_;
    int arguments_;
};

class ChunkedPieceWriter {
  public:
    ChunkedPieceWriter(SqliteBackend& backend, const SqliteBackend::Identity& identity,
                       const engine::TableRef& table, const engine::SplitWork& work,
                       engine::SplitProgress& progress)
        : backend_(backend), identity_(identity), db_(backend.handle()),
          alias_(backend.rowidSql(identity)), quotedTable_(backend.quoteTable(table)),
          field_(work.field), firstColumn_(backend.quoteIdentifier(work.add.value(0))),
          columnCount_(std::size_t(work.add.size())), cut_(work.cut), progress_(progress),
          function_(db_, functionName, 3, this, &ChunkedPieceWriter::callPiece) {
        const QString quotedField = backend.quoteIdentifier(work.field);
        QStringList sets;
        for (int c = 0; c < work.add.size(); ++c)
            sets << QStringLiteral("%1 = %2(%3, %4, %5)")
                        .arg(backend.quoteIdentifier(work.add.at(c)), QLatin1String(functionName),
                             alias_, c == 0 ? quotedField : QStringLiteral("NULL"))
                        .arg(c);
        update_ =
            SqliteStatement(db_, QStringLiteral("UPDATE %1 SET %2 WHERE %3 BETWEEN ?1 AND ?2")
                                     .arg(quotedTable_, sets.join(QLatin1String(", ")), alias_));
        chunkEnd_ = SqliteStatement(db_, QStringLiteral("SELECT %1 FROM %2 WHERE %1 >= ?1 "
                                                        "ORDER BY %1 LIMIT 1 OFFSET %3")
                                             .arg(alias_, quotedTable_)
                                             .arg(chunkRows - 1));
        SqliteStatement range(
            db_, QStringLiteral("SELECT min(%1), max(%1) FROM %2").arg(alias_, quotedTable_));
        range.step();
        if (!range.isNull(0))
            range_ = {range.int64(0), range.int64(1)};
    }
    ChunkedPieceWriter(const ChunkedPieceWriter&) = delete;
    ChunkedPieceWriter& operator=(const ChunkedPieceWriter&) = delete;

    engine::SplitApplied run() {
        // Chunks are rowid ranges; their span follows how densely the rowids lie, so that a
        // chunk holds about chunkRows records without a query to find its end.
        quint64 span = chunkRows;
        for (qint64 from = range_.first; range_.first <= range_.second;) {
            bool last = quint64(range_.second) - quint64(from) < span;
            qint64 to = last ? range_.second : qint64(quint64(from) + span - 1);
            if (span > 2 * chunkRows) {
                // Sparse rowids so far: a dense stretch ahead must not become one long chunk.
                const std::optional<qint64> end = lastOfChunk(from);
                if (end && *end < to) {
                    to = *end;
                    last = to == range_.second;
                }
            }
            const qint64 before = result_.records;
            writeChunk(from, to);
            const qint64 rows = result_.records - before;
            if (rows < chunkRows / 2 && span < (quint64(1) << 62))
                span *= 2;
            else if (rows > chunkRows * 2 && span > 1)
                span /= 2;
            if (!progress_.pause(lastWritten())) {
                result_.stopped = true;
                break;
            }
            if (last)
                break;
            from = to + 1;
        }
        return result_;
    }

  private:
    // The rowid of the chunkRows-th record from `from` on, if there are that many.
    std::optional<qint64> lastOfChunk(qint64 from) {
        chunkEnd_.reset();
        chunkEnd_.bindInt(1, from);
        const std::optional<qint64> end =
            chunkEnd_.step() ? std::optional<qint64>(chunkEnd_.int64(0)) : std::nullopt;
        chunkEnd_.reset();
        return end;
    }

    void writeChunk(qint64 from, qint64 to) {
        update_.reset();
        update_.bindInt(1, from);
        update_.bindInt(2, to);
        chunkRecords_.clear();
        try {
            update_.step();
        } catch (...) {
            if (failure_) // our own failure inside the statement says more than SQLite's
                std::rethrow_exception(std::exchange(failure_, nullptr));
            throw;
        }
        if (sqlite3_changes64(db_) != qint64(chunkRecords_.size()))
            refuseUnwritten();
    }

    // The statement changed fewer records than the function cut: a trigger skipped some. A
    // skipped record that had pieces still has Null in its first new column.
    [[noreturn]] void refuseUnwritten() {
        QString record = QStringLiteral("a record with %1 from %2 to %3")
                             .arg(identity_.rowidAlias)
                             .arg(chunkRecords_.empty() ? 0 : chunkRecords_.front().first)
                             .arg(chunkRecords_.empty() ? 0 : chunkRecords_.back().first);
        SqliteStatement check(db_, QStringLiteral("SELECT %1 IS NULL FROM %2 WHERE %3 = ?1")
                                       .arg(firstColumn_, quotedTable_, alias_));
        for (const auto& [id, hadPieces] : chunkRecords_) {
            if (!hadPieces)
                continue;
            check.reset();
            check.bindInt(1, id);
            if (check.step() && check.int64(0) != 0) {
                record = backend_.recordName(identity_, {id});
                break;
            }
        }
        throw engine::EngineError(
            engine::ErrorNumber::NotSplittable,
            QStringLiteral("The split could not write %1: the database left it "
                           "unchanged (a trigger may skip it). The split was "
                           "undone; nothing was changed.")
                .arg(record));
    }

    static void callPiece(sqlite3_context* context, int, sqlite3_value** arguments) {
        static_cast<ChunkedPieceWriter*>(sqlite3_user_data(context))->piece(context, arguments);
    }

    // Called for every new column of every record, in column order; cuts a record's value
    // once, at its first column, the only call that is handed the value.
    void piece(sqlite3_context* context, sqlite3_value** arguments) noexcept {
        try {
            const qint64 id = sqlite3_value_int64(arguments[0]);
            const auto index = std::size_t(sqlite3_value_int(arguments[2]));
            if (index == 0)
                startRecord(id, arguments[1]);
            else if (!inRecord_ || id != recordId_)
                throw engine::EngineError(
                    engine::ErrorNumber::SyntaxError,
                    QStringLiteral("The split's statement met %1 before its first "
                                   "column; nothing was changed.")
                        .arg(backend_.recordName(identity_, {id})));
            if (index < pieces_.size())
                // The pieces view into value_, which stays put until the record is written.
                sqlite3_result_text64(context, pieces_[index].data(), pieces_[index].size(),
                                      SQLITE_STATIC, SQLITE_UTF8);
        } catch (...) {
            failure_ = std::current_exception();
            sqlite3_result_error(context, "the split was interrupted", -1);
        }
    }

    void startRecord(qint64 id, sqlite3_value* value) {
        inRecord_ = false;
        if (sqlite3_value_type(value) == SQLITE_BLOB)
            throw engine::EngineError(
                engine::ErrorNumber::NotSplittable,
                binaryValueMessage(field_, backend_.recordName(identity_, {id})));
        value_.clear();
        appendValueText(value, value_);
        if (!cut_(value_, pieces_))
            throw engine::EngineError(engine::ErrorNumber::NotSplittable,
                                      engine::uncutReasonOf(backend_.recordName(identity_, {id})));
        if (pieces_.size() > columnCount_)
            throw engine::EngineError(engine::ErrorNumber::NotSplittable,
                                      tooManyPiecesMessage(backend_.recordName(identity_, {id})));
        inRecord_ = true;
        recordId_ = id;
        chunkRecords_.emplace_back(id, !pieces_.empty());
        if (!pieces_.empty()) {
            ++result_.recordsWritten;
            last_.key.id = id;
            lastValue_ = value_;
        }
        progress_.recordDone(++result_.records);
    }

    const engine::WrittenRecord* lastWritten() {
        if (result_.recordsWritten == 0)
            return nullptr;
        last_.value = lastValue_;
        return &last_;
    }

    SqliteBackend& backend_;
    const SqliteBackend::Identity& identity_;
    sqlite3* db_;
    QString alias_;
    QString quotedTable_;
    QString field_;
    QString firstColumn_;
    std::size_t columnCount_;
    const engine::PieceCutter& cut_;
    engine::SplitProgress& progress_;
    ScopedFunction function_; // outlives the statements below, which call it
    SqliteStatement update_;
    SqliteStatement chunkEnd_;
    std::pair<qint64, qint64> range_{1, 0}; // the least and greatest rowid; empty if first > second
    std::exception_ptr failure_;
    bool inRecord_ = false;
    qint64 recordId_ = 0;
    std::string value_;
    std::vector<std::string_view> pieces_;
    std::vector<std::pair<qint64, bool>> chunkRecords_; // this chunk's records: rowid, any pieces
    engine::WrittenRecord last_;
    std::string lastValue_;
    engine::SplitApplied result_;
};

} // namespace

engine::SplitApplied writePiecesByRowidChunks(SqliteBackend& backend, const engine::TableRef& table,
                                              const SqliteBackend::Identity& identity,
                                              const engine::SplitWork& work,
                                              engine::SplitProgress& progress) {
    return ChunkedPieceWriter(backend, identity, table, work, progress).run();
}

} // namespace tw::sqlite
