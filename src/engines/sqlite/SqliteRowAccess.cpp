// The split run's record access: read one column with each record's identity, and write the
// new columns back by that identity with one prepared statement. Both sides work on SQLite's
// own UTF-8 bytes so that a million records cost no more than the engine's own work.
#include "engine/EngineError.h"
#include "engines/sqlite/SqliteBackend.h"
#include "engines/sqlite/SqliteRowText.h"
#include "engines/sqlite/SqliteStatement.h"
#include "engines/sqlite/SqliteWriteSession.h"

#include <limits>

namespace tw::sqlite {

namespace {

// Rows read by rowid come in batches of at most this many rows or bytes; between batches no
// read statement is open, so the writes in between never touch a table under a live cursor.
constexpr int batchRows = 4096;
constexpr std::size_t batchBytes = std::size_t(8) << 20;

// Keys are compared with "=": a key is never Null, and the primary key is unique under its
// own collation, so at most one record matches; the count of changed rows checks it is one.
QString keyCondition(const SqliteBackend& backend, const SqliteBackend::Identity& identity,
                     int firstParameter) {
    if (!identity.rowidAlias.isEmpty())
        return QStringLiteral("%1 = ?%2").arg(backend.rowidSql(identity)).arg(firstParameter);
    QStringList parts;
    for (const QString& key : identity.keyColumns)
        parts << QStringLiteral("%1 = ?%2").arg(backend.quoteIdentifier(key)).arg(firstParameter++);
    return parts.join(QLatin1String(" AND "));
}

QString selectedKeys(const SqliteBackend& backend, const SqliteBackend::Identity& identity) {
    if (!identity.rowidAlias.isEmpty())
        return backend.rowidSql(identity);
    QStringList keys;
    for (const QString& key : identity.keyColumns)
        keys << backend.quoteIdentifier(key);
    return keys.join(QLatin1String(", "));
}

struct ValueFree {
    void operator()(sqlite3_value* value) const { sqlite3_value_free(value); }
};
using ExactValue = std::unique_ptr<sqlite3_value, ValueFree>;

struct BufferedRow {
    qint64 id = 0;
    int type = SQLITE_NULL;
    std::size_t offset = 0;
    std::size_t length = 0;
};

class SqliteRowReader final : public engine::RowReader {
  public:
    SqliteRowReader(SqliteBackend& backend, const engine::TableRef& table,
                    const SqliteBackend::Identity& identity, const QString& column)
        : db_(backend.handle()), identity_(identity) {
        const QString head = QStringLiteral("SELECT %1, %2 FROM %3")
                                 .arg(selectedKeys(backend, identity_),
                                      backend.quoteIdentifier(column), backend.quoteTable(table));
        if (byRowid()) {
            const QString rowid = backend.rowidSql(identity_);
            const QString order = QStringLiteral(" ORDER BY %1 LIMIT %2").arg(rowid).arg(batchRows);
            first_ = SqliteStatement(db_, head + order);
            after_ =
                SqliteStatement(db_, head + QStringLiteral(" WHERE %1 > ?1").arg(rowid) + order);
        } else {
            first_ = SqliteStatement(db_, head);
            keyCount_ = int(identity_.keyColumns.size());
        }
    }

    bool next() override {
        valueReady_ = false;
        if (++position_ < rows_.size())
            return true;
        return byRowid() ? readBatch() : readStreamed();
    }

    const engine::RowKey& key() const override {
        if (byRowid())
            key_.id = rows_[position_].id;
        return key_;
    }

    const QVariant& value() const override {
        if (!valueReady_) {
            value_ = variantOf(rows_[position_]);
            valueReady_ = true;
        }
        return value_;
    }

    std::string_view textUtf8() override {
        const BufferedRow& row = rows_[position_];
        return std::string_view(arena_).substr(row.offset, row.length);
    }

    bool isBinary() const { return rows_[position_].type == SQLITE_BLOB; }

    // The key's values with their own type and bytes, to be bound back exactly (the key is
    // read, so its text may be anything, Latin-1 included). Key tables only.
    const std::vector<ExactValue>& exactKey() const { return exactKey_; }

  private:
    bool byRowid() const { return !identity_.rowidAlias.isEmpty(); }

    void keep(sqlite3_stmt* statement, int valueColumn, qint64 id) {
        BufferedRow row;
        row.id = id;
        row.type = sqlite3_column_type(statement, valueColumn);
        row.offset = arena_.size();
        appendValueText(sqlite3_column_value(statement, valueColumn), arena_);
        row.length = arena_.size() - row.offset;
        rows_.push_back(row);
    }

    void startBuffer() {
        rows_.clear();
        arena_.clear();
        position_ = 0;
    }

    bool readBatch() {
        if (done_)
            return false;
        SqliteStatement& statement = started_ ? after_ : first_;
        statement.reset();
        if (started_)
            statement.bindInt(1, lastId_);
        started_ = true;
        startBuffer();
        while (arena_.size() < batchBytes && statement.step())
            keep(statement.handle(), 1, sqlite3_column_int64(statement.handle(), 0));
        const bool full = rows_.size() == std::size_t(batchRows) || arena_.size() >= batchBytes;
        statement.reset(); // no read stays open while the rows are written
        if (rows_.empty()) {
            done_ = true;
            return false;
        }
        done_ = !full;
        lastId_ = rows_.back().id;
        return true;
    }

    bool readStreamed() {
        startBuffer();
        if (done_ || !first_.step()) {
            done_ = true;
            return false;
        }
        key_.parts.clear();
        exactKey_.clear();
        for (int k = 0; k < keyCount_; ++k) {
            key_.parts << first_.value(k);
            exactKey_.emplace_back(sqlite3_value_dup(sqlite3_column_value(first_.handle(), k)));
            if (!exactKey_.back())
                throw engine::EngineError(engine::ErrorNumber::NotSupported,
                                          QStringLiteral("Out of memory."));
        }
        keep(first_.handle(), keyCount_, 0);
        return true;
    }

    QVariant variantOf(const BufferedRow& row) const {
        const char* data = arena_.data() + row.offset;
        const auto size = qsizetype(row.length);
        switch (row.type) {
        case SQLITE_TEXT:
            return QString::fromUtf8(data, size);
        case SQLITE_BLOB:
            return QByteArray(data, size);
        case SQLITE_INTEGER:
            return QByteArray(data, size).toLongLong();
        case SQLITE_FLOAT:
            return QByteArray(data, size).toDouble();
        default:
            return {};
        }
    }

    sqlite3* db_;
    SqliteBackend::Identity identity_;
    SqliteStatement first_;
    SqliteStatement after_;
    int keyCount_ = 0;
    bool started_ = false;
    bool done_ = false;
    qint64 lastId_ = std::numeric_limits<qint64>::min();
    std::vector<BufferedRow> rows_;
    std::string arena_;
    std::size_t position_ = 0;
    mutable engine::RowKey key_;
    std::vector<ExactValue> exactKey_;
    mutable QVariant value_;
    mutable bool valueReady_ = false;
};

// Writes one record's new columns by its identity, and checks that the statement changed
// exactly that one record: a trigger may skip it (RAISE(IGNORE)), a key may match nothing.
class SqliteRowWriter final : public engine::RowWriter {
  public:
    SqliteRowWriter(SqliteBackend& backend, const engine::TableRef& table,
                    const SqliteBackend::Identity& identity, const QStringList& columns)
        : backend_(backend), identity_(identity), columnCount_(int(columns.size())) {
        QStringList sets;
        for (int c = 0; c < columnCount_; ++c)
            sets << QStringLiteral("%1 = ?%2")
                        .arg(backend.quoteIdentifier(columns.at(c)))
                        .arg(c + 1);
        statement_ = SqliteStatement(
            backend.handle(), QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                  .arg(backend.quoteTable(table), sets.join(QLatin1String(", ")),
                                       keyCondition(backend, identity_, columnCount_ + 1)));
    }

    void writeUtf8(const engine::RowKey& key,
                   const std::vector<std::string_view>& values) override {
        bindValues(values);
        if (byRowid()) {
            sqlite3_bind_int64(statement_.handle(), columnCount_ + 1, key.id);
        } else {
            int parameter = columnCount_ + 1;
            for (const QVariant& part : key.parts)
                statement_.bind(parameter++, part);
        }
        run(byRowid() ? QVariantList{key.id} : key.parts);
    }

    // The same with the key's values exactly as they were read.
    void writeExact(const std::vector<ExactValue>& key, const QVariantList& shownKey,
                    const std::vector<std::string_view>& values) {
        bindValues(values);
        int parameter = columnCount_ + 1;
        for (const ExactValue& part : key)
            sqlite3_bind_value(statement_.handle(), parameter++, part.get());
        run(shownKey);
    }

  private:
    bool byRowid() const { return !identity_.rowidAlias.isEmpty(); }

    void bindValues(const std::vector<std::string_view>& values) {
        sqlite3_stmt* statement = statement_.handle();
        sqlite3_reset(statement);
        const int given = int(std::min(values.size(), std::size_t(columnCount_)));
        for (int c = 0; c < given; ++c) {
            const std::string_view value = values[std::size_t(c)];
            // The views outlive the step below, so SQLite need not copy them.
            sqlite3_bind_text64(statement, c + 1, value.data(), sqlite3_uint64(value.size()),
                                SQLITE_STATIC, SQLITE_UTF8);
        }
        for (int c = given; c < columnCount_; ++c)
            sqlite3_bind_null(statement, c + 1);
    }

    void run(const QVariantList& shownKey) {
        statement_.step();
        sqlite3_reset(statement_.handle());
        const qint64 changed = sqlite3_changes64(backend_.handle());
        if (changed != 1)
            throw engine::EngineError(
                engine::ErrorNumber::NotSplittable,
                QStringLiteral("The write for %1 changed %2 records instead of "
                               "that one (a trigger may have skipped it). The "
                               "split was undone; nothing was changed.")
                    .arg(backend_.recordName(identity_, shownKey))
                    .arg(changed));
    }

    SqliteBackend& backend_;
    SqliteBackend::Identity identity_;
    int columnCount_;
    SqliteStatement statement_;
};

} // namespace

engine::SplitApplied writePiecesByKey(SqliteBackend& backend, const engine::TableRef& table,
                                      const SqliteBackend::Identity& identity,
                                      const engine::SplitWork& work,
                                      engine::SplitProgress& progress) {
    SqliteRowWriter writer(backend, table, identity, work.add);
    SqliteRowReader reader(backend, table, identity, work.field);
    engine::SplitApplied applied;
    std::vector<std::string_view> pieces;
    std::optional<engine::WrittenRecord> last;
    std::string lastValue;
    while (reader.next()) {
        const QVariantList& shownKey = reader.key().parts;
        if (reader.isBinary())
            throw engine::EngineError(
                engine::ErrorNumber::NotSplittable,
                binaryValueMessage(work.field, backend.recordName(identity, shownKey)));
        const std::string_view text = reader.textUtf8();
        if (!work.cut(text, pieces))
            throw engine::EngineError(
                engine::ErrorNumber::NotSplittable,
                engine::uncutReasonOf(backend.recordName(identity, shownKey)));
        if (pieces.size() > std::size_t(work.add.size()))
            throw engine::EngineError(engine::ErrorNumber::NotSplittable,
                                      tooManyPiecesMessage(backend.recordName(identity, shownKey)));
        if (!pieces.empty()) {
            writer.writeExact(reader.exactKey(), shownKey, pieces);
            ++applied.recordsWritten;
            lastValue.assign(text);
            last = engine::WrittenRecord{reader.key(), lastValue};
        }
        progress.recordDone(++applied.records);
        if (!progress.pause(last ? &*last : nullptr)) {
            applied.stopped = true;
            break;
        }
    }
    return applied;
}

QString binaryValueMessage(const QString& field, const QString& record) {
    return QStringLiteral("The field \"%1\" holds binary data in %2. Binary values (pictures, "
                          "files) cannot be split. Nothing was changed.")
        .arg(field, record);
}

QString tooManyPiecesMessage(const QString& record) {
    return QStringLiteral("The value of %1 now gives more pieces than there are new columns: it "
                          "changed after the pieces were counted. The split was undone; nothing "
                          "was changed.")
        .arg(record);
}

// A binary value cannot be split; the counting pass finds the first one before anything has
// changed, and names its record.
[[noreturn]] void refuseBinary(SqliteBackend& backend, const engine::TableRef& table,
                               const QString& column) {
    QString record = QStringLiteral("a record");
    try {
        const SqliteBackend::Identity identity = backend.identityOf(table);
        SqliteStatement find(backend.handle(),
                             QStringLiteral("SELECT %1 FROM %2 WHERE typeof(%3) = 'blob' LIMIT 1")
                                 .arg(selectedKeys(backend, identity), backend.quoteTable(table),
                                      backend.quoteIdentifier(column)));
        if (find.step()) {
            QVariantList key;
            for (int k = 0; k < find.columnCount(); ++k)
                key << find.value(k);
            record = backend.recordName(identity, key);
        }
    } catch (const engine::EngineError&) {
        // A table without an identity is refused for that on its own; "a record" will do here.
    }
    throw engine::EngineError(engine::ErrorNumber::NotSplittable,
                              binaryValueMessage(column, record));
}

void SqliteBackend::scanText(const engine::TableRef& table, const QString& column,
                             const std::function<bool(std::string_view)>& visit) {
    // One plain pass: nothing writes while it reads, so SQLite's own bytes can be handed out.
    SqliteStatement scan(
        handle(),
        QStringLiteral("SELECT %1 FROM %2").arg(quoteIdentifier(column), quoteTable(table)));
    std::string converted;
    while (scan.step()) {
        sqlite3_value* value = sqlite3_column_value(scan.handle(), 0);
        const int type = sqlite3_value_type(value);
        if (type == SQLITE_TEXT) {
            if (!visit(valueUtf8(value)))
                return;
            continue;
        }
        if (type == SQLITE_BLOB) {
            scan = SqliteStatement(); // the search for its record reads the table afresh
            refuseBinary(*this, table, column);
        }
        converted.clear();
        appendValueText(value, converted);
        if (!visit(converted))
            return;
    }
}

} // namespace tw::sqlite
