#pragma once

#include "engine/Backend.h"

#include <QAbstractItemModel>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace tw::classic {

class Connection;
class Recordset;

// One column of the current row.
class Field {
  public:
    Field(const Recordset& owner, int index) : owner_(&owner), index_(index) {}
    QString Name() const;
    QVariant Value() const;
    int Type() const;

  private:
    const Recordset* owner_;
    int index_;
};

class Fields {
  public:
    explicit Fields(const Recordset& owner) : owner_(&owner) {}
    int count() const;
    Field operator[](int index) const;           // throws for an index out of range
    Field operator[](const QString& name) const; // throws for an unknown name

  private:
    const Recordset* owner_;
};

// The program's stand-in for an ADO recordset: rows of one table, read forward. Its SQL text
// is one of the classic reading statements (see parseSelectText).
class Recordset {
  public:
    static constexpr int adOpenUnspecified = -1;
    static constexpr int adOpenKeyset = 1;
    static constexpr int adOpenDynamic = 2;
    static constexpr int adOpenStatic = 3;
    static constexpr int adLockUnspecified = -1;
    static constexpr int adLockReadOnly = 1;

    Recordset() = default;
    // Rows that come from elsewhere than a table (the tables schema): no grid can show them.
    Recordset(std::unique_ptr<engine::Cursor> cursor, std::shared_ptr<engine::Backend> backend);
    Recordset(Recordset&&) noexcept = default;
    Recordset& operator=(Recordset&&) noexcept = default;
    ~Recordset() = default;

    void Open(const QString& sql, Connection& connection, int cursorType = adOpenUnspecified,
              int lockType = adLockUnspecified);
    // True once the current position is past the last row. (EOF itself is a C macro.)
    bool Eof() const;
    void MoveNext();
    Fields fields() const { return Fields(*this); }
    qint64 RecordCount();
    // A lazily fetching item model over the recordset's rows, for a table view.
    std::shared_ptr<QAbstractItemModel> DataSource();
    void Close();

    bool isOpen() const { return cursor_ != nullptr; }

  private:
    friend class Field;
    friend class Fields;
    const engine::Cursor& openCursor() const;
    void readFirstRow();

    std::unique_ptr<engine::Cursor> cursor_;
    std::shared_ptr<engine::Backend> backend_;
    std::optional<engine::ReadRequest> request_;
    bool eof_ = true;
};

} // namespace tw::classic
