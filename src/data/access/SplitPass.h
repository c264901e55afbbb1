#pragma once

#include "DataPageLayout.h"
#include "RowDecoder.h"
#include "RowRewriter.h"
#include "TableWriter.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::data::access {

using PieceCut = std::function<void(std::string_view utf8, std::vector<std::string_view>& pieces)>;
// Called after each record with the number done, the record's identity, its field's text and
// whether it had pieces to write; false stops the run (to be rolled back).
using SplitProgressCall =
    std::function<bool(qint64 records, RowPosition header, std::string_view text, bool written)>;

struct SplitCount {
    qint64 records = 0;
    qint64 recordsWritten = 0;
    bool stopped = false;
};

// Writes the pieces of one field of every record into new text columns, a data page at a
// time: each page is read once, its records rebuilt and the page laid out again in one go.
// The common case (text in a Jet 4 or ACE file) goes from the stored bytes to UTF-8 and back
// through buffers kept from record to record, without a QString; everything else takes the
// value's general text form.
class SplitPass {
  public:
    SplitPass(TableWriter& table, const ColumnDef& field, std::vector<const ColumnDef*> targets,
              const PieceCut& cut, const SplitProgressCall& progress);

    SplitCount run();

  private:
    bool splitPage(std::uint32_t number);
    bool splitMovedRecord(RowPosition header, std::uint32_t pointer);
    void readFieldText(ByteView row);
    // Cuts text_ and encodes its pieces into values_; false when it has none.
    bool cutPieces(RowPosition header);
    NewValue encodePiece(std::size_t k, std::uint8_t*& to, RowPosition header);
    bool report(RowPosition header, bool written);

    TableWriter& table_;
    const ColumnDef field_;
    std::vector<const ColumnDef*> targets_;
    const PieceCut& cut_;
    const SplitProgressCall& progress_;
    const bool unicodeFile_;
    const bool textFastPath_;
    RowDecoder decoder_;
    DataPageLayout layout_;
    std::string_view text_; // into utf8_ or generalText_
    std::vector<char> utf8_;
    std::string generalText_;
    std::vector<std::string_view> pieces_;
    std::vector<std::uint8_t> encoded_;
    std::vector<std::vector<std::uint8_t>> generalPieces_;
    std::vector<NewValue> values_;
    std::vector<std::uint8_t> record_;
    std::vector<std::pair<RowPosition, std::uint32_t>> movedRecords_;
    SplitCount count_;
};

} // namespace tw::data::access
