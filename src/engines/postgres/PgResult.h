/*
 * Owns one libpq result through a shared_ptr with PQclear as deleter, so copies share the PGresult
 * and the last one to go clears it. Cells are read as sent: bytes keeps the cell's length, text
 * decodes UTF-8, int64 parses that text.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <libpq-fe.h>
#include <memory>

namespace tw::pg {

// A statement's result, cleared when it goes.
class PgResult {
  public:
    PgResult() = default;
    explicit PgResult(PGresult* result) : result_(result, &PQclear) {}

    PGresult* get() const { return result_.get(); }
    int rows() const { return PQntuples(result_.get()); }
    int columns() const { return PQnfields(result_.get()); }
    bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column); }
    QByteArray bytes(int row, int column) const {
        return QByteArray(PQgetvalue(result_.get(), row, column),
                          PQgetlength(result_.get(), row, column));
    }
    QString text(int row, int column) const {
        return QString::fromUtf8(PQgetvalue(result_.get(), row, column),
                                 PQgetlength(result_.get(), row, column));
    }
    qint64 int64(int row, int column) const { return bytes(row, column).toLongLong(); }
    // The number of rows a write statement changed.
    qint64 affected() const { return QByteArray(PQcmdTuples(result_.get())).toLongLong(); }

  private:
    std::shared_ptr<PGresult> result_;
};

} // namespace tw::pg
