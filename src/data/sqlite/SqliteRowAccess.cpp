// The split run's record access: read one column with each record's identity, and write the
// new columns back by that identity with one prepared statement.
#include "../EngineError.h"
#include "SqliteBackend.h"
#include "SqliteStatement.h"

namespace tw::data {

namespace {

// With a rowid alias the condition is "rowid = ?3" when firstParameter is 3. Otherwise, for keys a
// and b it is "`a` IS ?3 AND `b` IS ?4". IS rather than = lets a Null key part match a Null. The
// alias is left unquoted because it is always one of the three fixed rowid names.
QString keyCondition(const SqliteBackend& backend, const SqliteBackend::Identity& identity,
                     int firstParameter) {
    if (!identity.rowidAlias.isEmpty())
        return QStringLiteral("%1 = ?%2").arg(identity.rowidAlias).arg(firstParameter);
    QStringList parts;
    for (const QString& key : identity.keyColumns)
        parts
            << QStringLiteral("%1 IS ?%2").arg(backend.quoteIdentifier(key)).arg(firstParameter++);
    return parts.join(QLatin1String(" AND "));
}

// Lists the keys in the same order as keyCondition, so the key parts a reader collects line up
// with the writer's parameters.
QString selectedKeys(const SqliteBackend& backend, const SqliteBackend::Identity& identity) {
    if (!identity.rowidAlias.isEmpty())
        return identity.rowidAlias;
    QStringList keys;
    for (const QString& key : identity.keyColumns)
        keys << backend.quoteIdentifier(key);
    return keys.join(QLatin1String(", "));
}

class SqliteRowReader final : public RowReader {
  public:
    // identity_ is declared before statement_, so it is built first and selectedKeys can read it.
    // Reordering the fields would build the SELECT from an empty identity.
    SqliteRowReader(SqliteBackend& backend, const QString& table, const QString& column)
        : identity_(backend.identityOf(table)),
          statement_(backend.handle(),
                     QStringLiteral("SELECT %1, %2 FROM %3")
                         .arg(backend.quoteIdentifier(column), selectedKeys(backend, identity_),
                              backend.quoteIdentifier(table))) {}

    bool next() override {
        if (!statement_.step())
            return false;
        // Column 0 holds the value, and the key starts at column 1.
        value_ = statement_.value(0);
        if (!identity_.rowidAlias.isEmpty()) {
            key_.id = statement_.int64(1);
        } else {
            key_.parts.clear();
            for (int k = 0; k < identity_.keyColumns.size(); ++k)
                key_.parts << statement_.value(k + 1);
        }
        return true;
    }

    const RowKey& key() const override { return key_; }
    const QVariant& value() const override { return value_; }

  private:
    SqliteBackend::Identity identity_;
    SqliteStatement statement_;
    RowKey key_;
    QVariant value_;
};

class SqliteRowWriter final : public RowWriter {
  public:
    // identity_, table_ and columns_ are declared before statement_, which depends on them through
    // updateText. The fields must keep that order.
    SqliteRowWriter(SqliteBackend& backend, const QString& table, const QStringList& columns)
        : backend_(backend), identity_(backend.identityOf(table)), table_(table), columns_(columns),
          statement_(backend.handle(), updateText()) {}

    void write(const RowKey& key, const std::vector<std::optional<QString>>& values) override {
        // Resetting before rebinding lets the one prepared statement run again for each record.
        statement_.reset();
        int parameter = 1;
        // The values take parameters 1 to n in column order. A missing or empty entry binds Null,
        // so a shorter values vector leaves the trailing columns Null.
        for (int c = 0; c < columns_.size(); ++c, ++parameter) {
            const auto index = std::size_t(c);
            if (index < values.size() && values[index])
                statement_.bindText(parameter, *values[index]);
            else
                statement_.bindNull(parameter);
        }
        // The key's parameters follow the values. For example, with two columns and a rowid alias,
        // the id goes to ?3.
        if (!identity_.rowidAlias.isEmpty()) {
            statement_.bindInt(parameter, key.id);
        } else {
            for (const QVariant& part : key.parts)
                statement_.bind(parameter++, part);
        }
        statement_.step();
        // The last key and values are kept only so that lastStatementText can rebuild the write.
        lastKey_ = key;
        lastValues_ = values;
    }

    // Renders the last write as literal SQL text, with values in single quotes (inner quotes
    // doubled) and key parts through QVariant::toString without quoting. The text is never
    // prepared or run here.
    QString lastStatementText() const override {
        QStringList sets;
        for (int c = 0; c < columns_.size(); ++c) {
            const auto index = std::size_t(c);
            QString shown = QStringLiteral("Null");
            if (index < lastValues_.size() && lastValues_[index]) {
                QString escaped = *lastValues_[index];
                shown = QLatin1Char('\'') +
                        escaped.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
            }
            sets << backend_.quoteIdentifier(columns_.at(c)) + QLatin1Char('=') + shown;
        }
        QString where;
        if (!identity_.rowidAlias.isEmpty()) {
            where = identity_.rowidAlias + QLatin1String(" = ") + QString::number(lastKey_.id);
        } else {
            QStringList parts;
            // The loop is bounded by both sizes, so a key with fewer parts than key columns simply
            // yields fewer conditions.
            for (int k = 0; k < identity_.keyColumns.size() && k < lastKey_.parts.size(); ++k)
                parts << backend_.quoteIdentifier(identity_.keyColumns.at(k)) +
                             QLatin1String(" = ") + lastKey_.parts.at(k).toString();
            where = parts.join(QLatin1String(" AND "));
        }
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
            .arg(backend_.quoteIdentifier(table_), sets.join(QLatin1String(", ")), where);
    }

  private:
    QString updateText() const {
        QStringList sets;
        for (int c = 0; c < columns_.size(); ++c)
            sets << QStringLiteral("%1 = ?%2")
                        .arg(backend_.quoteIdentifier(columns_.at(c)))
                        .arg(c + 1);
        // Key parameters are numbered after the columns. For example, with three columns the key
        // starts at ?4.
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
            .arg(backend_.quoteIdentifier(table_), sets.join(QLatin1String(", ")),
                 keyCondition(backend_, identity_, int(columns_.size()) + 1));
    }

    SqliteBackend& backend_;
    SqliteBackend::Identity identity_;
    QString table_;
    QStringList columns_;
    SqliteStatement statement_;
    RowKey lastKey_;
    std::vector<std::optional<QString>> lastValues_;
};

} // namespace

std::unique_ptr<RowReader> SqliteBackend::readColumn(const QString& table, const QString& column) {
    return std::make_unique<SqliteRowReader>(*this, table, column);
}

std::unique_ptr<RowWriter> SqliteBackend::prepareWriter(const QString& table,
                                                        const QStringList& columns) {
    return std::make_unique<SqliteRowWriter>(*this, table, columns);
}

} // namespace tw::data
