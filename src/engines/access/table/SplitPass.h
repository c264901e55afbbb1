#pragma once

#include "engine/WriteSession.h"
#include "engines/access/rows/RowDecoder.h"
#include "engines/access/rows/RowRewriter.h"
#include "engines/access/space/DataPageLayout.h"
#include "engines/access/space/RowPosition.h"
#include "engines/access/table/TableWriter.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::access {

// The last record a split wrote, for a progress display: its identity, and its field's text
// (UTF-8) made only when asked for, since a display shows a few records out of millions.
class LastWritten {
  public:
    const std::optional<RowPosition>& header() const { return header_; }
    // Valid until the next record is passed.
    std::string_view text() const;

  private:
    friend class SplitPass;
    void keepUnits(RowPosition header, const std::uint8_t* utf16, std::size_t bytes);
    void keepText(RowPosition header, std::string_view utf8);

    std::optional<RowPosition> header_;
    std::vector<std::uint8_t> utf16_; // kept as stored, when `unitsKept_`
    bool unitsKept_ = false;
    mutable std::string text_;
    mutable bool textMade_ = false;
};

// The cut as a rule, when `cut` is one of the separator cuts (see CutRule): the pass then
// finds the pieces in the stored text itself. Empty: only `cut` is used.
struct StoredCut {
    std::string separator; // ASCII, its first character not again in it
    bool lineBreak = false;
};

// The stored cut of a plain rule; none for a rule with options, which only `cut` follows.
inline StoredCut storedCutOf(const engine::CutRule& rule) {
    if (!rule.plain())
        return {};
    return {rule.separator().toStdString(), rule.lineBreak};
}

// Writes the pieces of one field of every record into new text columns, a data page at a
// time: each page is read once, its records rebuilt and the page laid out again in one go.
// The common case (text in a Jet 4 or ACE file, cut at a separator the pass knows) is cut in
// the stored UTF-16 itself, and its pieces are stored as they are found; with another cut it
// goes from the stored bytes to UTF-8 and back through buffers kept from record to record,
// without a QString; everything else takes the value's general text form.
//
// `measuring` (with a measuring TableWriter) passes the records in the same order and puts
// each one together as the split would, but writes nothing: what the split would refuse of a
// record (one that outgrows the largest row) is refused the same way, before any change.
class SplitPass {
  public:
    // `progress`, when given, hears of every record and is paused every few hundred records
    // and once at the end, shown the last record written.
    SplitPass(TableWriter& table, const ColumnDef& field, std::vector<const ColumnDef*> targets,
              const engine::PieceCutter& cut, engine::SplitProgress* progress,
              StoredCut storedCut = {}, bool measuring = false);

    engine::SplitApplied run();

  private:
    bool splitPage(std::uint32_t number);
    bool splitMovedRecord(RowPosition header, std::uint32_t pointer);
    // The pieces of the record found in its stored UTF-16, into values_: whether it had any,
    // or nullopt when this record takes the general way (see cutPieces).
    std::optional<bool> cutStored(ByteView row, RowPosition header);
    // Where the separator cuts the units, into cuts_; false for text with a surrogate.
    bool findCuts(const std::uint8_t* units, std::size_t count);
    void readFieldText(ByteView row);
    // Cuts text_ and encodes its pieces into values_; false when it has none.
    bool cutPieces(RowPosition header);
    NewValue encodePiece(std::size_t k, std::uint8_t*& to, RowPosition header);
    [[noreturn]] void refuseTooManyPieces(RowPosition header, std::size_t pieces) const;
    bool report(bool written);
    const engine::WrittenRecord* lastWritten();

    TableWriter& table_;
    const ColumnDef field_;
    std::vector<const ColumnDef*> targets_;
    const engine::PieceCutter& cut_;
    engine::SplitProgress* progress_;
    const bool unicodeFile_;
    const bool textFastPath_;
    const StoredCut storedCut_;
    const bool cutsStored_;
    const bool measuring_;
    RowDecoder decoder_;
    DataPageLayout layout_;
    std::string_view text_; // into utf8_ or generalText_
    std::vector<char> utf8_;
    std::string generalText_;
    std::vector<std::string_view> pieces_;
    std::vector<std::uint8_t> encoded_;
    std::vector<std::uint8_t> expanded_;                    // compressed text as UTF-16
    std::vector<std::pair<std::size_t, std::size_t>> cuts_; // pieces, in units
    std::vector<std::vector<std::uint8_t>> generalPieces_;
    std::vector<NewValue> values_;
    std::vector<std::uint8_t> record_;
    std::vector<std::pair<RowPosition, std::uint32_t>> movedRecords_;
    engine::SplitApplied count_;
    LastWritten last_;
    std::optional<engine::WrittenRecord> written_; // what the progress was last shown
};

} // namespace tw::access
