#include "AccessWriter.h"

#include "../ValueText.h"
#include "UsageMap.h"

#include <QFileInfo>

namespace tw::data::access {

namespace {

// Pages this writer changes are few at a time: a small cache keeps memory flat.
constexpr std::size_t writeCacheBytes = std::size_t(16) << 20;

// QString::fromUtf8 drops a byte order mark at the start, which would change the piece.
QString textOf(std::string_view utf8) {
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    if (utf8.substr(0, bom.size()) == bom && !text.startsWith(QChar(0xFEFF)))
        text.prepend(QChar(0xFEFF));
    return text;
}

// New pages are appended at the end of the file. A file cut short may still have tables whose
// pages lay past its end; a new page there would belong to two tables.
void checkPagesInsideFile(AccessDatabase& db) {
    for (const CatalogueObject& object : db.objects()) {
        if (object.type != ObjectType::LocalTable)
            continue;
        const auto table = db.table(object.name);
        (void)usageMapPages(db.pages(), db.format(),
                            RowPosition::fromPointer(table->ownedPagesPointer));
        (void)usageMapPages(db.pages(), db.format(),
                            RowPosition::fromPointer(table->freePagesPointer));
    }
}

} // namespace

void AccessWriter::checkWritable(const AccessDatabase& db) {
    // Office-encrypted pages are encrypted again one by one as they are written back; only
    // what the encryption cannot renew (an integrity block) keeps the file as it is.
    if (!db.writeRefusal().isEmpty())
        throw EngineError(ErrorNumber::NotSupported, QStringLiteral("'%1': %2 Nothing was changed.")
                                                         .arg(db.displayName(), db.writeRefusal()));
    const std::size_t pageSize = db.format().pageSize;
    if (db.format().jet3 != (pageSize == 2048) || (!db.format().jet3 && pageSize != 4096))
        throw EngineError(ErrorNumber::NotSupported,
                          QStringLiteral("'%1' has a page layout this program was not built to "
                                         "change. Nothing was changed.")
                              .arg(db.displayName()));
}

AccessWriter::AccessWriter(const QString& path, const QString& password, const QString& table) {
    // The file is checked before the lock and the copy are made: a refusal leaves no trace.
    {
        auto probe =
            AccessDatabase::open(PageFile::open(path), QFileInfo(path).fileName(), password);
        checkWritable(*probe);
        if (probe->pages().fileSize() % probe->format().pageSize != 0)
            throw EngineError(ErrorNumber::NotSupported,
                              QStringLiteral("'%1' does not end on a whole page; this program "
                                             "does not change such a file.")
                                  .arg(probe->displayName()));
        (void)probe->table(table);
        checkPagesInsideFile(*probe);
    }
    replacement_ = std::make_unique<FileReplacement>(path);
    auto pages = PageFile::open(replacement_->copyPath(), true);
    pages->setCacheLimit(writeCacheBytes);
    db_ = AccessDatabase::open(std::move(pages), QFileInfo(path).fileName(), password);
    db_->pages().setCacheLimit(writeCacheBytes);
    table_ = std::make_unique<TableWriter>(db_, table);
}

AccessWriter::~AccessWriter() {
    // The copy goes before the lock: the order of members does that (table, file, copy).
    table_.reset();
    db_.reset();
    replacement_.reset();
}

AccessWriter::SplitCount AccessWriter::splitInto(const QString& field, const QStringList& into,
                                                 const Cutter& cut, const Progress& progress) {
    TableWriter& writer = *table_;
    const ColumnDef* source = writer.definition().column(field);
    if (!source)
        throw EngineError(
            ErrorNumber::ColumnNotFound,
            QStringLiteral("The table '%1' has no field '%2'.").arg(writer.name(), field));
    const ColumnDef fieldColumn = *source;
    std::vector<const ColumnDef*> targets;
    for (const QString& name : into) {
        const ColumnDef* column = writer.definition().column(name);
        if (!column || column->type != ColumnType::Text || column->isFixed())
            throw EngineError(
                ErrorNumber::ColumnNotFound,
                QStringLiteral("The table '%1' has no text field '%2'.").arg(writer.name(), name));
        targets.push_back(column);
    }
    SplitCount count;
    std::vector<std::string_view> pieces;
    std::vector<QString> texts;
    std::vector<std::optional<QStringView>> values;
    std::string text;
    RowWalker walker = writer.walkRecords();
    RowLocation at;
    while (walker.next(at)) {
        text = valueText(writer.originalValue(at, fieldColumn)).toStdString();
        pieces.clear();
        cut(text, pieces);
        if (pieces.size() > targets.size())
            throw EngineError(ErrorNumber::NotSupported,
                              QStringLiteral("A record (page %1, row %2) has %3 pieces, more "
                                             "than the %4 new fields.")
                                  .arg(at.header.page)
                                  .arg(at.header.row)
                                  .arg(pieces.size())
                                  .arg(targets.size()));
        texts.resize(pieces.size());
        values.assign(targets.size(), std::nullopt);
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            texts[k] = textOf(pieces[k]);
            values[k] = QStringView(texts[k]);
        }
        // A record without pieces keeps its bytes: its new fields read as Null already.
        if (!pieces.empty()) {
            writer.writeText(at.header, targets, values);
            ++count.recordsWritten;
        }
        ++count.records;
        if (progress && !progress(count.records, at.header, text, !pieces.empty())) {
            count.stopped = true;
            break;
        }
    }
    return count;
}

void AccessWriter::commit() {
    table_->finish();
    db_->pages().flush();
    replacement_->commit();
    committed_ = true;
}

} // namespace tw::data::access
