/*
 * Adds new records to a table: it fills missing AutoNumbers, encodes each value as the table
 * stores it, and builds the row. It then appends that row together with its index entries and any
 * long values. append() orders its steps so that every refusal comes before the file changes.
 * encodeVariable() and placeLongValues() share variable_, stored_, raw_ and bytes_ within one
 * call. The constructor has the table hold its writes, and the destructor flushes the kept index
 * pages and releases them unless the table writer is already gone.
 */
#include "engines/access/table/RecordAppender.h"

#include "engine/EngineError.h"
#include "engines/access/file/ByteWriter.h"
#include "engines/access/index/RecordIndexer.h"
#include "engines/access/rows/FixedValueEncoding.h"
#include "engines/access/rows/RowRewriter.h"
#include "engines/access/rows/TextEncoding.h"
#include "engines/access/rows/ValueDecoding.h"
#include "engines/access/space/DataPage.h"

#include <QUuid>

#include <algorithm>
#include <limits>

namespace tw::access {

namespace {

constexpr std::uint8_t autoNumberFlag = 0x04;
constexpr std::uint8_t guidAutoNumberFlag = 0x40;
constexpr std::size_t maxTextCharacters = 255;

[[noreturn]] void refuse(const QString& text) {
    throw engine::EngineError(engine::ErrorNumber::NotSupported, text);
}

// A row of the table's current layout with the fixed columns' values and no variable-length
// part: the row rewriter then adds the variable-length values as it does to any stored row.
std::vector<std::uint8_t> fixedPartRow(const TableDefinition& definition, const JetFormat& format,
                                       const std::vector<QVariant>& values) {
    // The fixed area ends where the furthest fixed column ends, a type with no fixed width taking
    // its declared length; columns at offset 0 width 4 and offset 4 width 8 give 12.
    std::size_t fixedSize = 0;
    for (const ColumnDef& column : definition.columns)
        if (column.isFixed()) {
            const std::size_t width = fixedWidthOf(column.type);
            fixedSize =
                std::max(fixedSize, column.fixedOffset + (width != 0 ? width : column.length));
        }
    const std::size_t countSize = format.rowCountSize;
    const std::size_t maskStart = countSize + fixedSize;
    // Layout: column count, fixed area, then one null-mask bit per column rounded up to whole
    // bytes, so maxColumns 10 gives 2 mask bytes. The count is one byte in Jet 3 and two
    // otherwise.
    std::vector<std::uint8_t> row(maskStart + (std::size_t(definition.maxColumns) + 7) / 8, 0);
    if (format.jet3)
        row[0] = std::uint8_t(definition.maxColumns);
    else
        ByteWriter(row).u16(0, definition.maxColumns);
    const auto setMaskBit = [&](std::size_t number) {
        row[maskStart + number / 8] |= std::uint8_t(1u << (number % 8));
    };
    for (std::size_t c = 0; c < definition.columns.size(); ++c) {
        const ColumnDef& column = definition.columns[c];
        if (!column.isFixed())
            continue;
        const std::vector<std::uint8_t> bytes =
            encodeFixedValue(column, c < values.size() ? values[c] : QVariant());
        // A Boolean has no fixed bytes here: its value is its mask bit, set only when true.
        if (column.type == ColumnType::Boolean) {
            if (!bytes.empty() && bytes[0] != 0)
                setMaskBit(column.number);
            continue;
        }
        if (bytes.empty())
            continue;
        // The copy is clipped to the fixed area, so a value longer than its column's room cannot
        // run into the mask.
        std::copy_n(bytes.begin(), std::min(bytes.size(), fixedSize - column.fixedOffset),
                    row.begin() + std::ptrdiff_t(countSize + column.fixedOffset));
        setMaskBit(column.number);
    }
    return row;
}

} // namespace

RecordAppender::RecordAppender(TableWriter& table, std::size_t keptIndexPages)
    : table_(table), tableLife_(table.lifetime()),
      indexes_(table.file(), table.format(), table.definition(), table.name(), keptIndexPages),
      longValues_(table) {
    const TableDefinition& definition = table.definition();
    for (std::size_t c = 0; c < definition.columns.size(); ++c) {
        // Positions, not column numbers, are kept, because fillAutoNumbers indexes the values by
        // position.
        if (definition.columns[c].flags & autoNumberFlag)
            counted_.push_back(c);
        if (definition.columns[c].flags & guidAutoNumberFlag)
            guids_.push_back(c);
    }
    // Whether the indexes can take new records is checked before the table is prepared for them;
    // holdWrites gets a callback that flushes this appender's kept index pages.
    indexes_.checkAddable();
    table.prepareRecords();
    table.holdWrites([this] { indexes_.flush(); });
}

RecordAppender::~RecordAppender() {
    // A writer that is gone finished first, and its finish() wrote the pages kept here.
    if (tableLife_.expired())
        return;
    // An exception cannot leave the destructor, so a flush failure is recorded through failFinish,
    // and the writes are released either way.
    try {
        indexes_.flush();
    } catch (const std::exception& e) {
        table_.failFinish(QStringLiteral("the index pages of new records could not be written "
                                         "(%1)")
                              .arg(QString::fromUtf8(e.what())));
    }
    table_.releaseWrites();
}

// Missing AutoNumbers filled in: the next number, or a new GUID. An explicit number is kept
// and moves the counter on when larger, as Access does; the counter is only written once the
// record is stored.
std::optional<std::int32_t> RecordAppender::fillAutoNumbers(const std::vector<QVariant>& given) {
    std::optional<std::int32_t> last;
    if (counted_.empty() && guids_.empty())
        return last;
    filled_ = given;
    filled_.resize(std::max(filled_.size(), table_.definition().columns.size()));
    std::int32_t counter = table_.lastAutoNumber();
    // With lastAutoNumber 7, a Null gets 8. An explicit 12 moves the counter to 12, which is
    // returned. An explicit 5 or a non-number leaves 7 and returns nothing, so the stored counter
    // is not rewritten.
    for (const std::size_t c : counted_) {
        if (filled_[c].isNull()) {
            // Refuses rather than wrap past the largest 32-bit value.
            if (counter == std::numeric_limits<std::int32_t>::max())
                refuse(QStringLiteral("The AutoNumber field '%1' has handed out its last "
                                      "number; no record was added.")
                           .arg(table_.definition().columns[c].name));
            filled_[c] = ++counter;
        } else {
            bool ok = false;
            const qint64 number = filled_[c].toLongLong(&ok);
            if (ok && number > counter && number <= std::numeric_limits<std::int32_t>::max())
                counter = std::int32_t(number);
        }
    }
    for (const std::size_t c : guids_)
        if (filled_[c].isNull())
            filled_[c] = QUuid::createUuid();
    if (counter != table_.lastAutoNumber())
        last = counter;
    return last;
}

void RecordAppender::append(const std::vector<QVariant>& given) {
    const std::optional<std::int32_t> counter = fillAutoNumbers(given);
    // filled_ only holds this record's values when fillAutoNumbers filled it; otherwise the given
    // values are used as they are.
    const std::vector<QVariant>& values = counted_.empty() && guids_.empty() ? given : filled_;
    // First pass: long values are sized but not placed, so the row can be built and its keys
    // checked before any page is taken.
    const bool outOfRow = encodeVariable(values);
    const std::vector<std::uint8_t> fixedPart =
        fixedPartRow(table_.definition(), table_.format(), values);
    const ByteView fixed(fixedPart.data(), fixedPart.size());
    if (!rewriter_)
        rewriter_.emplace(table_.definition(), table_.format());
    rewriter_->build(fixed, false, variable_, bytes_, row_);
    // Every key is made and checked before the record is stored, so a refusal changes nothing;
    // long values go to their pages only then, and the row is made again with their places.
    indexes_.prepare(ByteView(row_.data(), row_.size()));
    if (outOfRow) {
        placeLongValues(values);
        rewriter_->build(fixed, false, variable_, bytes_, row_);
    }
    // Only once the row is stored are the record count and AutoNumber counter moved on and the
    // index entries added, new index pages coming from the table as needed.
    const RowPosition header = table_.appendToLastPage(row_, 0);
    table_.addRecords(1);
    if (counter)
        table_.setLastAutoNumber(*counter);
    indexes_.add(header, [this](RowPosition map) { return table_.newIndexPage(map); });
}

// The stored bytes of every variable-length value (memo and OLE values as their references,
// none placed yet); whether any of them leaves the row.
bool RecordAppender::encodeVariable(const std::vector<QVariant>& values) {
    const TableDefinition& definition = table_.definition();
    variable_.clear();
    bytes_.clear();
    // stored_ and raw_ are indexed by column position and reused across records; variable_ and
    // bytes_ run in the same order, one entry per variable-length column, with an empty NewValue
    // for Null.
    stored_.resize(definition.columns.size());
    raw_.resize(definition.columns.size());
    bool outOfRow = false;
    for (std::size_t c = 0; c < definition.columns.size(); ++c) {
        const ColumnDef& column = definition.columns[c];
        const QVariant& value = c < values.size() ? values[c] : null_;
        if (column.isFixed())
            continue;
        variable_.push_back(&column);
        if (value.isNull()) {
            bytes_.push_back({});
            continue;
        }
        if (column.type == ColumnType::Text) {
            const QString text = value.toString();
            encodeTextValue(column, text, stored_[c]);
        } else if (column.type == ColumnType::Binary) {
            const QByteArray raw = value.toByteArray();
            stored_[c].assign(raw.begin(), raw.end());
        } else if (column.type == ColumnType::Memo || column.type == ColumnType::Ole) {
            encodeLongValue(column, value, raw_[c]);
            // With place false the reference has its final length and flags but pointer 0, so the
            // row is sized as it will be stored.
            longValues_.reference(column, raw_[c], false, stored_[c]);
            // Any value over maxInline bytes means the row must be built again once its pages are
            // taken.
            outOfRow = outOfRow || !LongValueStore::staysInline(raw_[c].size());
        } else {
            refuse(QStringLiteral("Adding a value to the field '%1' is not supported yet.")
                       .arg(column.name));
        }
        bytes_.push_back(NewValue::of(stored_[c]));
    }
    return outOfRow;
}

// A Text field holds the characters it was declared with, not only the 255 of any Text field.
void RecordAppender::checkTextLength(const ColumnDef& column, const QString& text) const {
    // Jet 3 declares Text lengths in single-byte characters, later formats in bytes of two-byte
    // units: a Jet 4 length of 100 allows 50 characters, 600 allows 255, and 0 falls back to 255.
    const std::size_t declared = table_.format().jet3 ? column.length : column.length / 2u;
    const std::size_t limit =
        declared == 0 ? maxTextCharacters : std::min(declared, maxTextCharacters);
    if (std::size_t(text.size()) > limit)
        refuse(QStringLiteral("A value of %1 characters does not fit the field '%2', which holds "
                              "%3. The record was not added.")
                   .arg(text.size())
                   .arg(column.name)
                   .arg(limit));
}

// As a Text field stores it, with refusals that speak of the record being added.
void RecordAppender::encodeTextValue(const ColumnDef& column, const QString& text,
                                     std::vector<std::uint8_t>& out) const {
    checkTextLength(column, text);
    out.clear();
    if (table_.format().jet3) {
        // Access 97 text is stored in the file's code page; a character it lacks makes
        // encodeCodePage give nothing.
        auto bytes = encodeCodePage(text, table_.format().codePage);
        if (!bytes)
            refuse(QStringLiteral("The value \"%1\" for the field '%2' has characters that this "
                                  "Access 97 file's code page %3 cannot hold. The record was not "
                                  "added.")
                       .arg(text, column.name)
                       .arg(table_.format().codePage));
        out = std::move(*bytes);
        return;
    }
    // Stored text that begins FF FE reads as compressed text.
    if (!text.isEmpty() && text.front() == QChar(0xFEFF))
        refuse(QStringLiteral("A value that begins with the character U+FEFF cannot be stored "
                              "in the field '%1'. The record was not added.")
                   .arg(column.name));
    appendUnicodeText(text, out);
}

void RecordAppender::encodeLongValue(const ColumnDef& column, const QVariant& value,
                                     std::vector<std::uint8_t>& out) const {
    if (table_.format().jet3)
        refuse(QStringLiteral("Adding a value to the memo or OLE field '%1' of an Access 97 "
                              "file is not supported yet.")
                   .arg(column.name));
    out.clear();
    // OLE values are stored as their raw bytes, memo text as Unicode text after the U+FEFF check.
    if (column.type == ColumnType::Ole) {
        const QByteArray raw = value.toByteArray();
        out.assign(raw.begin(), raw.end());
        return;
    }
    const QString text = value.toString();
    // Stored text that begins FF FE reads as compressed text.
    if (!text.isEmpty() && text.front() == QChar(0xFEFF))
        refuse(QStringLiteral("A memo that begins with the character U+FEFF cannot be stored "
                              "in the field '%1'.")
                   .arg(column.name));
    appendUnicodeText(text, out);
}

void RecordAppender::placeLongValues(const std::vector<QVariant>& values) {
    bytes_.clear();
    for (const ColumnDef* column : variable_) {
        // The position is recovered from the pointer into definition.columns, so variable_ must
        // still point into the definition encodeVariable used.
        const auto c = std::size_t(column - table_.definition().columns.data());
        const QVariant& value = c < values.size() ? values[c] : null_;
        // Only memo and OLE values longer than maxInline are placed now, the real pointer
        // replacing the 0 in stored_[c]; every other value keeps the bytes encodeVariable made.
        if (!value.isNull() &&
            (column->type == ColumnType::Memo || column->type == ColumnType::Ole) &&
            !LongValueStore::staysInline(raw_[c].size()))
            longValues_.reference(*column, raw_[c], true, stored_[c]);
        bytes_.push_back(value.isNull() ? NewValue{} : NewValue::of(stored_[c]));
    }
}

void appendRecord(TableWriter& table, const std::vector<QVariant>& values) {
    // Each call makes and destroys its own appender, so the index pages are flushed and the writes
    // released for every record.
    RecordAppender(table).append(values);
}

} // namespace tw::access
