/*
 * Changes one Access table and its records, and can measure instead of write. table_ is the
 * working definition, changed through editor_ and reparsed after each column edit. original_ stays
 * as read and is used to find and decode existing rows. New pages always come from allocatePage,
 * which appends to the file and marks the page in the global usage map. Records that outgrow their
 * row move to a page from roomyPages_ or to the current spill page, and their header row keeps a
 * forward pointer. finish runs any held writes, then writes the definition and checks that it
 * reads back.
 */
#include "engines/access/table/TableWriter.h"

#include "engines/access/file/ByteWriter.h"
#include "engines/access/rows/TextEncoding.h"
#include "engines/access/schema/PropertyListEditor.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/space/DataPageEditor.h"
#include "engines/access/space/UsageMap.h"
#include "engines/access/table/TableReader.h"
#include "engines/access/table/WriteChecks.h"

#include <cstring>

namespace tw::access {

namespace {

// Where the global usage map lives, the one every allocated page is added to.
constexpr RowPosition globalMapRow{1, 0};
constexpr std::size_t pointerSize = 4;
constexpr std::size_t maxTextLength = 255;
// writeText follows at most four forward pointers from a header before calling the record lost.
constexpr int maxForwardHops = 4;
// Both flags together mark a row left empty by a record that moved on.
constexpr std::uint16_t deletedRow = DataPage::deletedFlag | DataPage::overflowFlag;
// 2 GiB for Jet 4 and ACE files, 1 GiB for Jet 3. The refusal message prints limit >> 30, that is
// 2 or 1.
constexpr std::uint64_t maxFileBytesJet4 = std::uint64_t(2) << 30;
constexpr std::uint64_t maxFileBytesJet3 = std::uint64_t(1) << 30;

[[noreturn]] void refuse(const QString& text) {
    throw engine::EngineError(engine::ErrorNumber::NotSupported, text);
}

} // namespace

// The owned and free page maps get new pages through allocatePage, so any page they need is
// counted against the size limit and marked in the global map.
TableWriter::TableWriter(std::shared_ptr<AccessDatabase> db, const QString& table, bool measuring)
    : db_(std::move(db)), file_(db_->pages()), format_(db_->format()), name_(table),
      original_(*db_->table(table)), table_(original_), editor_(original_, format_),
      global_(file_, format_, globalMapRow, true, {}),
      owned_(file_, format_, RowPosition::fromPointer(original_.ownedPagesPointer), false,
             [this] { return allocatePage(); }),
      free_(file_, format_, RowPosition::fromPointer(original_.freePagesPointer), false,
            [this] { return allocatePage(); }),
      rowsHaveSlots_(original_.variableSlots > 0), measuring_(measuring) {
    decoder_.emplace(file_, format_, original_);
    global_.checkLayout();
}

std::uint32_t TableWriter::allocatePage() {
    // For example, with 4096-byte pages and 524287 pages present, the file grows to 524288 × 4096
    // = 2^31 bytes, exactly the Jet 4 limit, which is still allowed. The next page is refused.
    const std::uint64_t limit = format_.jet3 ? maxFileBytesJet3 : maxFileBytesJet4;
    if ((std::uint64_t(file_.pageCount()) + 1) * format_.pageSize > limit)
        refuse(QStringLiteral("The database would grow beyond the %1 GB an Access file can "
                              "hold.")
                   .arg(limit >> 30));
    // Pages are only ever appended, never reused: a page the global map wrongly calls free
    // would be handed to two owners.
    const std::uint32_t page = file_.appendPage();
    global_.add(page);
    return page;
}

std::uint32_t TableWriter::newIndexPage(RowPosition indexMap) {
    const std::uint32_t number = allocatePage();
    // The index page is also entered in that index's own usage map at indexMap.
    UsageMapEditor(file_, format_, indexMap, false, [this] { return allocatePage(); }).add(number);
    return number;
}

std::uint32_t TableWriter::newDataPage() {
    const std::uint32_t number = allocatePage();
    {
        auto page = file_.writablePage(number);
        // The new page is stamped as owned by this table. It goes into the owned map, so later
        // passes see it, and into the free map, so Access may place records there.
        DataPageEditor::initialise(*page, format_, table_.firstPage);
    }
    owned_.add(number);
    free_.add(number);
    return number;
}

void TableWriter::checkDroppable(const QString& name) {
    if (!table_.column(name))
        throw engine::EngineError(
            engine::ErrorNumber::ColumnNotFound,
            QStringLiteral("The table '%1' has no field '%2'.").arg(name_, name));
    // dropObstacle receives the database and names, so it can look beyond this table's own
    // definition.
    if (const std::optional<QString> obstacle = dropObstacle(db_, table_, name_, name))
        refuse(*obstacle);
}

void TableWriter::reparse() {
    std::vector<std::uint32_t> pages = table_.pages;
    const std::uint32_t first = table_.firstPage;
    // Parsing sees only the definition's bytes. firstPage and the page chain are carried over from
    // the definition being replaced.
    table_ = TableDefinition::parse(editor_.bytes(), format_);
    table_.firstPage = first;
    table_.pages = std::move(pages);
    // The rewriter was built for the old column layout, so rebuildRecord and writeText make a new
    // one on next use.
    rewriter_.reset();
}

void TableWriter::dropColumn(const QString& name) {
    checkDroppable(name);
    editor_.removeColumn(name);
    // Stored column properties are changed only in a real run. Measuring edits just the in-memory
    // definition.
    if (!measuring_)
        removeColumnProperties(*db_, name_, name);
    reparse();
}

void TableWriter::addTextColumn(const QString& name) {
    if (table_.column(name))
        refuse(QStringLiteral("The table '%1' already has a field '%2'.").arg(name_, name));
    if (const std::optional<QString> obstacle = fieldNameObstacle(name))
        refuse(*obstacle);
    if (const std::optional<QString> obstacle = columnCountObstacle(table_, name_, 1))
        refuse(*obstacle);
    const ColumnDef* like = nullptr;
    // The first Text column, if any, is passed as the model for the new one. A table without one
    // passes nullptr.
    for (const ColumnDef& column : table_.columns)
        if (column.type == ColumnType::Text && !like)
            like = &column;
    editor_.addTextColumn(name, like, db_->header().defaultSort);
    reparse();
}

std::vector<RowLocation> TableWriter::records() {
    // Rows are located through the original definition, as the records on disk were written for
    // it.
    return locateRows(file_, format_, original_);
}

QVariant TableWriter::originalValue(const RowLocation& at, const ColumnDef& column) {
    decoder_->load(rowAt(file_, format_, at.data));
    return decoder_->value(column);
}

void TableWriter::encodeText(QStringView text, std::vector<std::uint8_t>& out,
                             RowPosition where) const {
    // The limit counts UTF-16 units as QStringView::size reports them, so a character outside the
    // BMP counts twice.
    if (std::size_t(text.size()) > maxTextLength)
        refuse(QStringLiteral("A piece of %1 characters does not fit a Text field of %2 "
                              "(record at page %3, row %4). Nothing was changed.")
                   .arg(text.size())
                   .arg(maxTextLength)
                   .arg(where.page)
                   .arg(where.row));
    out.clear();
    if (format_.jet3) {
        auto bytes = encodeCodePage(text, format_.codePage);
        if (!bytes)
            refuse(QStringLiteral("The piece \"%1\" (record at page %2, row %3) has characters "
                                  "that this Access 97 file's code page %4 cannot hold. "
                                  "Nothing was changed.")
                       .arg(text.toString())
                       .arg(where.page)
                       .arg(where.row)
                       .arg(format_.codePage));
        out = std::move(*bytes);
        return;
    }
    // Stored text that begins FF FE reads as compressed text: such a piece cannot be kept.
    if (!text.isEmpty() && text.front() == QChar(0xFEFF))
        refuse(QStringLiteral("A piece that begins with the character U+FEFF (record at page "
                              "%1, row %2) cannot be stored in Access. Nothing was changed.")
                   .arg(where.page)
                   .arg(where.row));
    appendUnicodeText(text, out);
}

std::vector<std::uint32_t> TableWriter::originalPages() {
    // The pages listed in the table's owned-page usage map, read from the original definition's
    // pointer.
    return usageMapPages(file_, format_, RowPosition::fromPointer(original_.ownedPagesPointer));
}

void TableWriter::prepareRecords() {
    if (!rowsHaveSlots_)
        rebuildRowsWithoutSlots();
}

void TableWriter::rebuildRecord(ByteView row, const std::vector<const ColumnDef*>& columns,
                                const std::vector<NewValue>& values,
                                std::vector<std::uint8_t>& out) {
    // Created on first use and kept until reparse, so a run of records shares one rewriter.
    if (!rewriter_)
        rewriter_.emplace(table_, format_);
    rewriter_->build(row, rowsHaveSlots_, columns, values, out);
}

void TableWriter::writeText(RowPosition header, const std::vector<const ColumnDef*>& columns,
                            const std::vector<std::optional<QStringView>>& values) {
    // Slot-less rows are rebuilt first, so the row read below always has a slot table and can be
    // built with true.
    prepareRecords();
    // The record's current bytes: at its header, or where the header points.
    RowPosition data = header;
    for (int hop = 0;; ++hop) {
        if (hop == maxForwardHops)
            throwCorrupt(QStringLiteral("a moved record could not be found"));
        const DataPage page(file_.page(data.page), format_, data.page);
        if (page.owner() != table_.firstPage || data.row >= page.rowCount())
            throwCorrupt(QStringLiteral("a record's row is not the table's"));
        const std::uint16_t word = page.rowWord(std::uint16_t(data.row));
        // A deleted header means the record is gone, which is reported as Eof rather than
        // corruption. On later hops a deleted flag alone marks a moved record's new home.
        if (hop == 0 && (word & DataPage::deletedFlag))
            throw engine::EngineError(
                engine::ErrorNumber::Eof,
                QStringLiteral("The record at page %1, row %2 no longer exists.")
                    .arg(header.page)
                    .arg(header.row));
        if ((word & deletedRow) == deletedRow)
            throwCorrupt(QStringLiteral("a moved record points at a deleted row"));
        if (!(word & DataPage::overflowFlag))
            break;
        data = RowPosition::fromPointer(page.row(std::uint16_t(data.row)).u32(0));
    }
    valueScratch_.resize(columns.size());
    std::vector<NewValue> bytes(columns.size());
    for (std::size_t k = 0; k < columns.size(); ++k) {
        // Columns without a given value get a default NewValue. A shorter values vector leaves the
        // remaining columns in the same state.
        if (k < values.size() && values[k]) {
            encodeText(*values[k], valueScratch_[k], header);
            bytes[k] = NewValue::of(valueScratch_[k]);
        }
    }
    if (!rewriter_)
        rewriter_.emplace(table_, format_);
    rewriter_->build(rowAt(file_, format_, data), true, columns, bytes, rowScratch_);
    // Written at the header, not at data: putRow follows the header's pointer itself and may move
    // the record again.
    putRow(header, rowScratch_);
}

// Rows written while the table had no variable-length column have no slot table; once it has
// one, readers look for it in every row, so every row is written again with one.
void TableWriter::rebuildRowsWithoutSlots() {
    // Set before the walk, so rows rebuilt here get a slot table and a later prepareRecords does
    // nothing.
    rowsHaveSlots_ = true;
    if (!rewriter_)
        rewriter_.emplace(table_, format_);
    RowWalker walker = walkRecords();
    RowLocation at;
    while (walker.next(at)) {
        // Passes no columns or values, so only the row's layout changes.
        rewriter_->build(rowAt(file_, format_, at.data), false, {}, {}, rowScratch_);
        putRow(at.header, rowScratch_);
    }
}

void TableWriter::offerRoom(std::uint32_t page) {
    // A page offered twice in a row is kept once. Non-adjacent repeats stay, and placeInRoomyPage
    // drops each entry once it fails.
    if (roomyPages_.empty() || roomyPages_.back() != page)
        roomyPages_.push_back(page);
}

std::optional<RowPosition> TableWriter::placeInRoomyPage(std::span<const std::uint8_t> row,
                                                         std::uint32_t avoid) {
    while (!roomyPages_.empty()) {
        const std::uint32_t number = roomyPages_.back();
        // The avoided page is popped along with pages that have no room. So the page being laid
        // out is never offered again.
        if (number != avoid) {
            auto page = file_.writablePage(number);
            // A moved record is written with the deleted flag, so page scans skip it and reach it
            // only through its header's pointer.
            const int placed = DataPageEditor(*page, format_).appendRow(row, DataPage::deletedFlag);
            if (placed >= 0)
                return RowPosition{number, std::uint32_t(placed)};
        }
        roomyPages_.pop_back();
    }
    return std::nullopt;
}

RowPosition TableWriter::moveOut(std::span<const std::uint8_t> row, std::uint32_t avoid) {
    if (const auto placed = placeInRoomyPage(row, avoid))
        return *placed;
    // When no offered page takes the row, it goes to the spill page, which may be new.
    return appendToLastPage(row, DataPage::deletedFlag);
}

RowPosition TableWriter::appendToLastPage(std::span<const std::uint8_t> row, std::uint16_t flags) {
    // Zero means no spill page has been made yet by this writer.
    if (spillPage_ != 0) {
        auto page = file_.writablePage(spillPage_);
        DataPageEditor editor(*page, format_);
        const int placed = editor.appendRow(row, flags);
        if (placed >= 0)
            return {spillPage_, std::uint32_t(placed)};
        // Full now: Access should not look for room there.
        free_.remove(spillPage_);
    }
    spillPage_ = newDataPage();
    auto page = file_.writablePage(spillPage_);
    DataPageEditor editor(*page, format_);
    const int placed = editor.appendRow(row, flags);
    // A fresh page that cannot hold the row means the row is larger than any page takes. This is
    // reported as corruption.
    if (placed < 0)
        throwCorrupt(QStringLiteral("a record does not fit an empty page"));
    return {spillPage_, std::uint32_t(placed)};
}

void TableWriter::putRow(RowPosition header, const std::vector<std::uint8_t>& row) {
    auto headerBuffer = file_.writablePage(header.page);
    DataPageEditor headerPage(*headerBuffer, format_);
    const std::uint16_t word = headerPage.rowWord(std::uint16_t(header.row));
    if (!(word & DataPage::overflowFlag)) {
        // Fits where it is: the header row is resized and overwritten in place.
        if (headerPage.resizeRow(std::uint16_t(header.row), row.size())) {
            std::memcpy(headerPage.row(std::uint16_t(header.row)).data(), row.data(), row.size());
            return;
        }
        // Too big: the bytes go elsewhere, and the header shrinks to a 4-byte pointer with the
        // overflow flag. Index entries that point at the header stay valid.
        const RowPosition moved = moveOut(row);
        // The header keeps its number (indexes point at it) and now only points onwards.
        headerPage.resizeRow(std::uint16_t(header.row), pointerSize);
        ByteWriter(headerPage.row(std::uint16_t(header.row))).u32(0, moved.pointer());
        headerPage.setRowFlags(std::uint16_t(header.row), DataPage::overflowFlag);
        return;
    }
    const RowPosition old = RowPosition::fromPointer(
        ByteView(headerPage.row(std::uint16_t(header.row)).data(), 4).u32(0));
    {
        auto oldBuffer = file_.writablePage(old.page);
        DataPageEditor oldPage(*oldBuffer, format_);
        // Already moved: the record is first tried at its current home, so the header's pointer
        // stays the same.
        if (oldPage.resizeRow(std::uint16_t(old.row), row.size())) {
            std::memcpy(oldPage.row(std::uint16_t(old.row)).data(), row.data(), row.size());
            return;
        }
    }
    const RowPosition moved = moveOut(row);
    {
        // The row it leaves is deleted, not left as a second copy of the record; the room it
        // leaves takes the next record that moves.
        auto oldBuffer = file_.writablePage(old.page);
        DataPageEditor oldPage(*oldBuffer, format_);
        oldPage.resizeRow(std::uint16_t(old.row), 0);
        // Emptied and flagged with both bits, so scans skip the row and writeText treats it as no
        // record.
        oldPage.setRowFlags(std::uint16_t(old.row), deletedRow);
        offerRoom(old.page);
    }
    // The header page was opened before the moves. Only its pointer changes, as its size is
    // already 4 bytes.
    ByteWriter(headerPage.row(std::uint16_t(header.row))).u32(0, moved.pointer());
}

void TableWriter::addRecords(std::uint32_t records) {
    // Adds to the count kept in the definition bytes. table_ is kept equal, so later reads of
    // rowCount agree before finish.
    editor_.setRowCount(editor_.rowCount() + records);
    table_.rowCount = editor_.rowCount();
}

void TableWriter::holdWrites(std::function<void()> write) {
    // Only one held write per writer. A second caller is refused while the first is pending.
    if (heldWrites_)
        refuse(QStringLiteral("Records are already being added to '%1'.").arg(name_));
    heldWrites_ = std::move(write);
}

void TableWriter::finish() {
    // The held writes run first, so their changes to the definition and pages are included in what
    // is written and checked below.
    if (heldWrites_)
        heldWrites_();
    if (!finishFailure_.isEmpty())
        throwCorrupt(finishFailure_);
    // Writes the definition onto its page chain. New chain pages come from allocatePage, and pages
    // the chain no longer needs leave the global map.
    const std::vector<std::uint32_t> chain = editor_.write(
        file_, table_.pages, [this] { return allocatePage(); },
        [this](std::uint32_t page) { global_.remove(page); });
    // What was written must read back as the definition meant.
    const TableDefinition written = TableDefinition::read(file_, format_, table_.firstPage);
    // Compares from byte 8, so the first 8 bytes are left out of the comparison. A shorter
    // read-back, differing bytes or a different column count throws.
    if (written.bytes.size() < editor_.bytes().size() ||
        !std::equal(editor_.bytes().begin() + 8, editor_.bytes().end(),
                    written.bytes.begin() + 8) ||
        written.columns.size() != table_.columns.size())
        throwCorrupt(QStringLiteral("a changed table definition did not read back"));
    table_.pages = chain;
}

} // namespace tw::access
