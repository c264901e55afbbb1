#pragma once

#include "../Backend.h"
#include "../OpenRequest.h"

#include <memory>

namespace tw::data {

namespace access {
class AccessDatabase;
}

// Opens a Jet 3, Jet 4 or ACE file with the native engine, or throws EngineError.
std::shared_ptr<Backend> openAccessFile(const OpenRequest& request);

// The native Access engine. It reads for now: every member that would change the file
// throws before touching it, and the file is only ever opened read-only.
class AccessBackend final : public Backend {
  public:
    explicit AccessBackend(std::shared_ptr<access::AccessDatabase> db);

    QString formatName() const override;
    bool isReadOnly() const override { return true; }
    QString quoteIdentifier(const QString& name) const override;
    bool sameIdentifier(const QString& a, const QString& b) const override;
    int maxColumns() const override { return 255; }

    std::vector<TableEntry> tables() override;
    std::vector<ColumnInfo> columns(const QString& table) override;

    std::unique_ptr<Cursor> query(const QString& sql) override;
    void execute(const QString& sql) override;
    std::unique_ptr<RowSource> rowSource(const QString& sql) override;

    void beginWrite() override;
    void commit() override;
    void rollback() override;
    void addTextColumn(const QString& table, const QString& column) override;
    void dropColumn(const QString& table, const QString& column) override;
    std::unique_ptr<RowReader> readColumn(const QString& table, const QString& column) override;
    std::unique_ptr<RowWriter> prepareWriter(const QString& table,
                                             const QStringList& columns) override;

  private:
    [[noreturn]] void refuseChange(const QString& what) const;

    std::shared_ptr<access::AccessDatabase> db_;
};

} // namespace tw::data
