/*
 * Splits one text field of every record into new columns by rewriting the table's data pages in
 * place. run walks the pages the table had before the pass; for each page it reads every live
 * record's text, has cut_ cut it into pieces, encodes them and rebuilds the record, then stores
 * the page once. Records moved out to other pages are queued and rewritten through TableWriter
 * afterwards. text_, pieces_ and values_ are views into the reused buffers utf8_, generalText_ and
 * encoded_. Those buffers must keep their storage from the read of one record until its rebuild,
 * and the progress callback can end the whole run after any record.
 */
#include "SplitPass.h"

#include "../ValueText.h"
#include "DataPage.h"
#include "PageEditing.h"
#include "TableRows.h"
#include "TextDecoding.h"
#include "TextEncoding.h"
#include "WriteChecks.h"

namespace tw::data::access {

namespace {

// A page left with this much room (its records shrank) takes records that move.
constexpr std::size_t roomWorthOffering = 256;

// QString::fromUtf8 drops a byte order mark at the start, which would change the piece.
QString textOf(std::string_view utf8) {
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    if (utf8.substr(0, bom.size()) == bom && !text.startsWith(QChar(0xFEFF)))
        text.prepend(QChar(0xFEFF));
    return text;
}

// Stored text that begins FF FE reads as compressed text.
bool startsWithByteOrderMark(const std::uint8_t* utf16, std::size_t units) {
    // units counts two-byte UTF-16 units, so units > 0 guarantees that both bytes read here exist.
    return units > 0 && utf16[0] == 0xFF && utf16[1] == 0xFE;
}

} // namespace

SplitPass::SplitPass(TableWriter& table, const ColumnDef& field,
                     std::vector<const ColumnDef*> targets, const PieceCut& cut,
                     const SplitProgressCall& progress)
    : table_(table), field_(field), targets_(std::move(targets)), cut_(cut), progress_(progress),
      unicodeFile_(!table.format().jet3),
      textFastPath_(unicodeFile_ && field.type == ColumnType::Text && !field.isFixed() &&
                    !field.isCalculated()),
      decoder_(table.file(), table.format(), table.original()), layout_(table.format()),
      generalPieces_(targets_.size()) {}

SplitCount SplitPass::run() {
    // Listed first: pages this pass adds hold records already written.
    const std::vector<std::uint32_t> pages = table_.originalPages();
    table_.prepareRecords();
    // The loop stops at the first page whose pass was stopped through the progress callback; the
    // pages after it are left untouched.
    for (const std::uint32_t number : pages)
        if (!splitPage(number))
            break;
    return count_;
}

bool SplitPass::splitPage(std::uint32_t number) {
    PageFile& file = table_.file();
    {
        // Freed pages keep their old content: only live data pages of this table count.
        const ByteView stored = file.page(number);
        // Returning true here skips the page without stopping the run.
        if (stored.u8(0) != DataPage::pageType || stored.u32(4) != table_.original().firstPage)
            return true;
    }
    const auto page = file.writablePage(number);
    layout_.load(*page, number);
    movedRecords_.clear();
    bool going = true;
    // When going turns false partway, the remaining rows are left as they are, but the rows
    // already replaced are still stored below.
    for (std::uint16_t r = 0; r < layout_.rowCount() && going; ++r) {
        const std::uint16_t word = layout_.rowWord(r);
        const RowPosition header{number, r};
        if (word & DataPage::deletedFlag)
            continue; // deleted, or the new home of a moved record (reached from its row)
        if (word & DataPage::overflowFlag) {
            // The first four bytes of a moved record's row hold the pointer to its new home. It is
            // handled only after this page is stored, because that later write goes through
            // TableWriter rather than layout_.
            movedRecords_.emplace_back(header, layout_.row(r).u32(0));
            continue;
        }
        const ByteView row = layout_.row(r);
        readFieldText(row);
        const bool written = cutPieces(header);
        if (written) {
            // Records with no pieces are not rebuilt, so their bytes stay exactly as stored.
            table_.rebuildRecord(row, targets_, values_, record_);
            layout_.replace(r, record_);
        }
        going = report(header, written);
    }
    // store lays out the edited rows again. Any record it hands to this callback is given to
    // table_.moveOut together with this page's number.
    layout_.store(*page, [this, number](std::span<const std::uint8_t> record) {
        return table_.moveOut(record, number);
    });
    if (DataPageEditor(*page, table_.format()).freeSpace() >= roomWorthOffering)
        table_.offerRoom(number);
    // Records that live on other pages are rewritten there, after this page is whole again.
    for (const auto& [header, pointer] : movedRecords_)
        if (going)
            going = splitMovedRecord(header, pointer);
    return going;
}

bool SplitPass::splitMovedRecord(RowPosition header, std::uint32_t pointer) {
    const auto data = followForward(table_.file(), table_.format(),
                                    RowPosition::fromPointer(pointer), table_.original());
    if (!data)
        return true; // its record was deleted
    // Moved records always take the general text form, because their bytes live on another page
    // and the fast path works only on a row of the loaded page.
    generalText_ = valueText(table_.originalValue({header, *data}, field_)).toStdString();
    text_ = generalText_;
    const bool written = cutPieces(header);
    if (written) {
        std::vector<std::optional<QStringView>> views(targets_.size());
        // texts owns each piece's QString so that the views stay valid until writeText returns.
        // View entries past the last piece stay std::nullopt.
        std::vector<QString> texts(pieces_.size());
        for (std::size_t k = 0; k < pieces_.size(); ++k) {
            texts[k] = textOf(pieces_[k]);
            views[k] = QStringView(texts[k]);
        }
        table_.writeText(header, targets_, views);
    }
    return report(header, written);
}

void SplitPass::readFieldText(ByteView row) {
    if (textFastPath_) {
        const std::optional<ByteView> stored = jet4VariableValue(row, field_);
        // A field with no stored value leaves text_ empty. It still goes to the cutter like any
        // other text.
        if (!stored) {
            text_ = {};
            return;
        }
        // utf8_ only ever grows, so after the longest value so far no more allocation is needed.
        utf8_.resize(std::max(utf8_.size(), utf8Capacity(stored->size())));
        // If the conversion to UTF-8 fails, the code falls through to the general decoder rather
        // than giving up on the record.
        if (const auto length = unicodeTextToUtf8(*stored, utf8_.data())) {
            text_ = std::string_view(utf8_.data(), *length);
            return;
        }
    }
    decoder_.load(row);
    generalText_ = valueText(decoder_.value(field_)).toStdString();
    text_ = generalText_;
}

bool SplitPass::cutPieces(RowPosition header) {
    pieces_.clear();
    cut_(text_, pieces_);
    // Fewer pieces than targets is allowed; the trailing values_ then keep their default NewValue.
    if (pieces_.size() > targets_.size())
        throw EngineError(ErrorNumber::NotSupported,
                          QStringLiteral("A record (page %1, row %2) has %3 pieces, more than "
                                         "the %4 new fields.")
                              .arg(header.page)
                              .arg(header.row)
                              .arg(pieces_.size())
                              .arg(targets_.size()));
    std::size_t total = 0;
    for (const std::string_view piece : pieces_)
        total += piece.size();
    // encoded_ is sized for every piece before any is written. values_ holds raw pointers into it,
    // so a reallocation between pieces would leave them dangling.
    encoded_.resize(std::max(encoded_.size(), unicodeCapacity(total)));
    std::uint8_t* to = encoded_.data();
    values_.assign(targets_.size(), NewValue{});
    for (std::size_t k = 0; k < pieces_.size(); ++k)
        values_[k] = encodePiece(k, to, header);
    // No pieces means nothing to write, and the record is still counted by report.
    return !pieces_.empty();
}

NewValue SplitPass::encodePiece(std::size_t k, std::uint8_t*& to, RowPosition header) {
    const std::string_view piece = pieces_[k];
    if (unicodeFile_) {
        const std::optional<std::size_t> units = utf8ToUnicodeText(piece, to);
        // A piece stays on the fast path only when it converts, fits in maxTextUnits and does not
        // start with FF FE, which would read back as compressed text. Each unit takes two bytes,
        // so the piece "abc" is 3 units, takes 6 bytes, and moves to on by 6 for the next piece.
        if (units && *units <= maxTextUnits && !startsWithByteOrderMark(to, *units)) {
            const NewValue value{to, 2 * *units, false};
            to += value.size;
            return value;
        }
    }
    // The general way, which also words every refusal.
    table_.encodeText(textOf(piece), generalPieces_[k], header);
    return NewValue::of(generalPieces_[k]);
}

bool SplitPass::report(RowPosition header, bool written) {
    ++count_.records;
    if (written)
        ++count_.recordsWritten;
    // Every record is counted, whether or not it had pieces. A false answer from the callback
    // marks the count as stopped and makes splitPage and run stop.
    if (progress_ && !progress_(count_.records, header, text_, written)) {
        count_.stopped = true;
        return false;
    }
    return true;
}

} // namespace tw::data::access
