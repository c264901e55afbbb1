#include "engines/access/table/AccessWriter.h"

#include "engines/access/schema/TableCreation.h"
#include "engines/access/space/RowPosition.h"
#include "engines/access/space/UsageMap.h"
#include "engines/access/table/WriteChecks.h"

#include <QFileInfo>

namespace tw::access {

namespace {

// Pages this writer changes are few at a time: a small cache keeps memory flat.
constexpr std::size_t writeCacheBytes = std::size_t(16) << 20;

// Room the change may need beyond the copy: the table's own pages once more (its records
// gain the pieces of a field they hold already) and a few pages of definitions.
std::uint64_t expectedGrowth(AccessDatabase& db, const QString& table) {
    constexpr std::uint64_t definitionPages = 16;
    if (table.isEmpty())
        return definitionPages * db.format().pageSize;
    const auto definition = db.table(table);
    const std::uint64_t tablePages =
        usageMapPages(db.pages(), db.format(),
                      RowPosition::fromPointer(definition->ownedPagesPointer))
            .size();
    return (tablePages + definitionPages) * db.format().pageSize;
}

} // namespace

void AccessWriter::checkWritable(AccessDatabase& db, const QString& table) {
    // Office-encrypted pages are encrypted again one by one as they are written back; only
    // what the encryption cannot renew (an integrity block) keeps the file as it is.
    if (!db.writeRefusal().isEmpty())
        throw engine::EngineError(engine::ErrorNumber::NotSupported,
                                  QStringLiteral("'%1': %2 Nothing was changed.")
                                      .arg(db.displayName(), db.writeRefusal()));
    const std::size_t pageSize = db.format().pageSize;
    if (db.format().jet3 != (pageSize == 2048) || (!db.format().jet3 && pageSize != 4096))
        throw engine::EngineError(
            engine::ErrorNumber::NotSupported,
            QStringLiteral("'%1' has a page layout this program was not built to "
                           "change. Nothing was changed.")
                .arg(db.displayName()));
    if (db.pages().fileSize() % pageSize != 0)
        throw engine::EngineError(engine::ErrorNumber::NotSupported,
                                  QStringLiteral("'%1' does not end on a whole page; this program "
                                                 "does not change such a file.")
                                      .arg(db.displayName()));
    if (!table.isEmpty()) {
        (void)db.table(table);
        if (const std::optional<QString> obstacle = systemTableObstacle(db.objects(), table))
            throw engine::EngineError(engine::ErrorNumber::NotSplittable, *obstacle);
    }
    checkPagesInsideFile(db);
}

AccessWriter::AccessWriter(const QString& path, const QString& password, const QString& table) {
    // The file is checked before the lock and the copy are made: a refusal leaves no trace.
    const QString target = FileReplacement::targetOf(path);
    target_ = target;
    std::uint64_t growth = 0;
    {
        auto probe =
            AccessDatabase::open(PageFile::open(target), QFileInfo(path).fileName(), password);
        checkWritable(*probe, table);
        growth = expectedGrowth(*probe, table);
    }
    replacement_ = std::make_unique<FileReplacement>(path, target, growth);
    auto pages = PageFile::openHandle(replacement_->copyHandle(), replacement_->copyPath());
    pages->setCacheLimit(writeCacheBytes);
    db_ = AccessDatabase::open(std::move(pages), QFileInfo(path).fileName(), password);
    db_->pages().setCacheLimit(writeCacheBytes);
    if (!table.isEmpty())
        table_ = std::make_unique<TableWriter>(db_, table);
}

TableWriter& AccessWriter::table() {
    if (!table_)
        throw engine::EngineError(
            engine::ErrorNumber::NotOpen,
            QStringLiteral("This change of '%1' names no table.").arg(db_->displayName()));
    return *table_;
}

AccessWriter::~AccessWriter() {
    // The copy goes before the lock: the order of members does that (table, file, copy).
    created_.clear();
    catalogue_.reset();
    table_.reset();
    db_.reset();
    replacement_.reset();
}

namespace {

// The split's field and its new columns, in the writer's current definition.
std::pair<ColumnDef, std::vector<const ColumnDef*>>
splitColumns(TableWriter& writer, const QString& field, const QStringList& into) {
    const ColumnDef* source = writer.definition().column(field);
    if (!source)
        throw engine::EngineError(
            engine::ErrorNumber::ColumnNotFound,
            QStringLiteral("The table '%1' has no field '%2'.").arg(writer.name(), field));
    std::vector<const ColumnDef*> targets;
    for (const QString& name : into) {
        const ColumnDef* column = writer.definition().column(name);
        if (!column || column->type != ColumnType::Text || column->isFixed())
            throw engine::EngineError(
                engine::ErrorNumber::ColumnNotFound,
                QStringLiteral("The table '%1' has no text field '%2'.").arg(writer.name(), name));
        targets.push_back(column);
    }
    return {*source, std::move(targets)};
}

} // namespace

engine::SplitApplied AccessWriter::splitInto(const QString& field, const QStringList& into,
                                             const engine::PieceCutter& cut,
                                             engine::SplitProgress* progress, StoredCut rule) {
    auto [source, targets] = splitColumns(table(), field, into);
    return SplitPass(table(), source, std::move(targets), cut, progress, std::move(rule)).run();
}

std::optional<QString>
AccessWriter::recordObstacle(std::shared_ptr<AccessDatabase> db, const QString& table,
                             const QString& field, const QStringList& drop, const QStringList& into,
                             const engine::PieceCutter& cut, StoredCut rule) {
    TableWriter writer(std::move(db), table, true);
    try {
        for (const QString& name : drop)
            writer.dropColumn(name);
        for (const QString& name : into)
            writer.addTextColumn(name);
        auto [source, targets] = splitColumns(writer, field, into);
        SplitPass(writer, source, std::move(targets), cut, nullptr, std::move(rule), true).run();
    } catch (const engine::EngineError& error) {
        // The run refuses with these words too (its other failures are not refusals).
        if (error.number() != engine::ErrorNumber::NotSupported)
            throw;
        return error.description();
    }
    return std::nullopt;
}

TableWriter& AccessWriter::createTable(const NewTable& table) {
    if (!catalogue_)
        catalogue_ = std::make_unique<TableWriter>(db_, QStringLiteral("MSysObjects"));
    const std::uint32_t pages = db_->pages().pageCount();
    try {
        tw::access::createTable(*db_, *catalogue_, table);
    } catch (...) {
        // A table left half made (pages taken, no catalogue row) must never reach the file.
        halfWritten_ = halfWritten_ || db_->pages().pageCount() != pages;
        throw;
    }
    created_.push_back(std::make_unique<TableWriter>(db_, table.name));
    return *created_.back();
}

void AccessWriter::commit() {
    if (halfWritten_)
        throw engine::EngineError(engine::ErrorNumber::NotSupported,
                                  QStringLiteral("A table could not be created in '%1'; the file "
                                                 "was left as it was.")
                                      .arg(db_->displayName()));
    for (const auto& created : created_)
        created->finish();
    if (catalogue_)
        catalogue_->finish();
    if (table_)
        table_->finish();
    db_->pages().flush();
    // Nothing reads or writes the copy once it is closed and in the file's place.
    created_.clear();
    catalogue_.reset();
    table_.reset();
    db_.reset();
    replacement_->commit();
    backupProblem_ = replacement_->backupProblem();
    committed_ = true;
}

void AccessWriter::keepOriginalAs(const QString& path) {
    replacement_->keepOriginalAs(path);
}

} // namespace tw::access
