/*
 * Splits one text field of every record into new text columns, a data page at a time, and is also
 * run in measuring mode, which builds the same records but writes nothing. run walks the table's
 * original pages. splitPage loads each page into layout_ and rebuilds its records in place, then
 * stores the page back through TableWriter::moveOut. It leaves records that live on other pages
 * for splitMovedRecord. Each record is tried first by cutStored, which cuts the stored UTF-16
 * directly. Then readFieldText and cutPieces cut UTF-8 with the caller's cutter. encodePiece turns
 * each piece into stored bytes, falling back to TableWriter::encodeText, which also words every
 * refusal. values_ holds views into expanded_, encoded_ or the page's own bytes, so it is consumed
 * by rebuildRecord before any of these buffers change.
 */
#include "engines/access/table/SplitPass.h"

#include "engine/ValueText.h"
#include "engine/WriteSession.h"
#include "engines/access/rows/TableRows.h"
#include "engines/access/rows/TextDecoding.h"
#include "engines/access/rows/TextEncoding.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/space/DataPageEditor.h"
#include "engines/access/table/WriteChecks.h"

#include <bit>
#include <cstring>

namespace tw::access {

namespace {

// A page left with this much room (its records shrank) takes records that move.
constexpr std::size_t roomWorthOffering = 256;

// How many records pass between two pauses of the progress display.
constexpr qint64 recordsPerPause = 512;

// QString::fromUtf8 drops a byte order mark at the start, which would change the piece.
QString textOf(std::string_view utf8) {
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // Prepends only when the input began with the UTF-8 mark and the conversion dropped it, so a
    // mark that survived is not doubled.
    if (utf8.substr(0, bom.size()) == bom && !text.startsWith(QChar(0xFEFF)))
        text.prepend(QChar(0xFEFF));
    return text;
}

// Stored text that begins FF FE reads as compressed text.
bool startsWithByteOrderMark(const std::uint8_t* utf16, std::size_t units) {
    // U+FEFF stored little-endian is the byte pair FF FE; units counts UTF-16 units, so a positive
    // count guarantees both bytes exist.
    return units > 0 && utf16[0] == 0xFF && utf16[1] == 0xFE;
}

constexpr char16_t byteOrderMark = 0xFEFF;

bool isSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

} // namespace

std::string_view LastWritten::text() const {
    // The UTF-8 is made at most once per kept record. keepText makes it at once; keepUnits defers
    // it to the first call.
    if (!textMade_) {
        if (unitsKept_) {
            // Grows to the worst-case UTF-8 size first, then shrinks to the length actually
            // written. A failed conversion leaves an empty text.
            text_.resize(utf8Capacity(utf16_.size()));
            // Only text without surrogates is kept as units, so this converts whole.
            text_.resize(
                utf16TextToUtf8(ByteView(utf16_.data(), utf16_.size()), text_.data()).value_or(0));
        }
        textMade_ = true;
    }
    return text_;
}

void LastWritten::keepUnits(RowPosition header, const std::uint8_t* utf16, std::size_t bytes) {
    header_ = header;
    // Copies the units, because the page or expanded_ buffer they came from is reused by the next
    // record.
    utf16_.assign(utf16, utf16 + bytes);
    unitsKept_ = true;
    textMade_ = false;
}

void LastWritten::keepText(RowPosition header, std::string_view utf8) {
    header_ = header;
    text_.assign(utf8);
    unitsKept_ = false;
    textMade_ = true;
}

SplitPass::SplitPass(TableWriter& table, const ColumnDef& field,
                     std::vector<const ColumnDef*> targets, const engine::PieceCutter& cut,
                     engine::SplitProgress* progress, StoredCut storedCut, bool measuring)
    : table_(table), field_(field), targets_(std::move(targets)), cut_(cut), progress_(progress),
      unicodeFile_(!table.format().jet3),
      textFastPath_(unicodeFile_ && field.type == ColumnType::Text && !field.isFixed() &&
                    !field.isCalculated()),
      storedCut_(std::move(storedCut)),
      cutsStored_(textFastPath_ && separatorCountable(storedCut_.separator)), measuring_(measuring),
      decoder_(table.file(), table.format(), table.original()), layout_(table.format()),
      generalPieces_(targets_.size()) {}

engine::SplitApplied SplitPass::run() {
    // Listed first: pages this pass adds hold records already written.
    const std::vector<std::uint32_t> pages = table_.originalPages();
    // Measured, rows without a slot table are put together from their old form at once: the
    // same bytes as gaining the slot table first.
    if (!measuring_)
        table_.prepareRecords();
    // A false from splitPage means the progress display asked to stop. The records counted so far
    // are returned with stopped already set by report.
    for (const std::uint32_t number : pages)
        if (!splitPage(number))
            return count_;
    // One last pause after all pages shows the final record written. Refusing it still marks the
    // result stopped, though every record was done.
    if (progress_ && !progress_->pause(lastWritten()))
        count_.stopped = true;
    return count_;
}

bool SplitPass::splitPage(std::uint32_t number) {
    PageFile& file = table_.file();
    {
        // Freed pages keep their old content: only live data pages of this table count.
        const ByteView stored = file.page(number);
        // A page counts only if it is a data page and its owner field equals the table's first
        // page.
        if (stored.u8(0) != DataPage::pageType || stored.u32(4) != table_.original().firstPage)
            return true;
        // Measuring reads the stored page without taking a writable copy, so the file stays
        // unchanged.
        if (measuring_)
            layout_.load(std::span<const std::uint8_t>(stored.data(), stored.size()), number);
    }
    std::shared_ptr<PageFile::Buffer> page;
    // The writable buffer is loaded, so layout_.replace and layout_.store work on the same bytes
    // that go back to the file.
    if (!measuring_) {
        page = file.writablePage(number);
        layout_.load(*page, number);
    }
    movedRecords_.clear();
    bool going = true;
    // The loop stops mid-page when report returns false. The page is still stored below, with the
    // records already rebuilt.
    for (std::uint16_t r = 0; r < layout_.rowCount() && going; ++r) {
        const std::uint16_t word = layout_.rowWord(r);
        const RowPosition header{number, r};
        if (word & DataPage::deletedFlag)
            continue; // deleted, or the new home of a moved record (reached from its row)
        if (word & DataPage::overflowFlag) {
            // The row holds only a 4-byte pointer to where the record really lives. That record is
            // rewritten after this page is stored.
            movedRecords_.emplace_back(header, layout_.row(r).u32(0));
            continue;
        }
        const ByteView row = layout_.row(r);
        // nullopt means the stored-cut path cannot take this record, for example because of a
        // surrogate, an over-long piece or a leading U+FEFF. The text is then read and cut the
        // general way.
        std::optional<bool> written = cutStored(row, header);
        if (!written) {
            readFieldText(row);
            written = cutPieces(header);
            if (*written)
                last_.keepText(header, text_);
        }
        if (*written) {
            // record_ gets the whole new row: the old row's bytes with values_ put into the target
            // columns.
            table_.rebuildRecord(row, targets_, values_, record_);
            if (!measuring_)
                layout_.replace(r, record_);
        }
        going = report(*written);
    }
    if (!measuring_) {
        // Rows that no longer fit this page are moved out. The page number is passed so they are
        // not placed back on the page being laid out.
        layout_.store(*page, [this, number](std::span<const std::uint8_t> record) {
            return table_.moveOut(record, number);
        });
        if (DataPageEditor(*page, table_.format()).freeSpace() >= roomWorthOffering)
            table_.offerRoom(number);
    }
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
    // Moved records always take the general text form, read from the original definition, not the
    // stored-UTF-16 path.
    generalText_ = engine::valueText(table_.originalValue({header, *data}, field_)).toStdString();
    text_ = generalText_;
    const bool written = cutPieces(header);
    if (written && measuring_) {
        // Its pieces as cutPieces encoded them: the bytes writeText would store.
        table_.rebuildRecord(rowAt(table_.file(), table_.format(), *data), targets_, values_,
                             record_);
    } else if (written) {
        // views has one slot per target. Slots past the last piece stay empty, so writeText
        // encodes nothing for them. texts keeps the converted strings alive while the views point
        // into them.
        std::vector<std::optional<QStringView>> views(targets_.size());
        std::vector<QString> texts(pieces_.size());
        for (std::size_t k = 0; k < pieces_.size(); ++k) {
            texts[k] = textOf(pieces_[k]);
            views[k] = QStringView(texts[k]);
        }
        table_.writeText(header, targets_, views);
        last_.keepText(header, text_);
    }
    return report(written);
}

std::optional<bool> SplitPass::cutStored(ByteView row, RowPosition header) {
    if (!cutsStored_)
        return std::nullopt;
    const std::optional<ByteView> stored = jet4VariableValue(row, field_);
    // A value under 2 bytes holds no whole UTF-16 unit. Like Null, it yields no pieces, and the
    // record is counted but not written.
    if (!stored || stored->size() < 2) { // Null or empty: no pieces
        values_.assign(targets_.size(), NewValue{});
        return false;
    }
    const std::uint8_t* units = stored->data();
    std::size_t count = stored->size() / 2;
    // A leading FF FE marks compressed text. It is expanded into expanded_, which only grows: it
    // is sized at twice the stored bytes.
    if (units[0] == 0xFF && units[1] == 0xFE) {
        expanded_.resize(std::max(expanded_.size(), 2 * stored->size()));
        count = expandCompressedText(*stored, expanded_.data());
        units = expanded_.data();
        if (count == 0) {
            values_.assign(targets_.size(), NewValue{});
            return false;
        }
    }
    if (!findCuts(units, count))
        return std::nullopt; // a surrogate: as its UTF-8 would be made, by the general way
    const auto unitAt = [units](std::size_t k) {
        return char16_t(units[2 * k] | (units[2 * k + 1] << 8));
    };
    // Throws before any value is set, so nothing of this record reaches the page.
    if (cuts_.size() > targets_.size())
        refuseTooManyPieces(header, cuts_.size());
    values_.assign(targets_.size(), NewValue{});
    for (std::size_t k = 0; k < cuts_.size(); ++k) {
        const auto [from, to] = cuts_[k];
        // What the engine refuses is worded by the general way.
        if (to - from > maxTextUnits || (to > from && unitAt(from) == byteOrderMark))
            return std::nullopt;
        // The piece's bytes are referenced in place, not copied. They must stay valid until
        // rebuildRecord in splitPage uses values_.
        values_[k] = NewValue{units + 2 * from, 2 * (to - from), false};
    }
    // The kept units are the whole field, already expanded if compressed. The progress display
    // therefore sees the text before the cut.
    last_.keepUnits(header, units, 2 * count);
    return true;
}

void SplitPass::readFieldText(ByteView row) {
    if (textFastPath_) {
        const std::optional<ByteView> stored = jet4VariableValue(row, field_);
        if (!stored) {
            text_ = {};
            return;
        }
        // utf8_ only grows, so one buffer serves every record. text_ then views it until the next
        // record.
        utf8_.resize(std::max(utf8_.size(), utf8Capacity(stored->size())));
        // A failed conversion falls through to the decoder, the same route as a non-text or Jet 3
        // field.
        if (const auto length = unicodeTextToUtf8(*stored, utf8_.data())) {
            text_ = std::string_view(utf8_.data(), *length);
            return;
        }
    }
    decoder_.load(row);
    generalText_ = engine::valueText(decoder_.value(field_)).toStdString();
    text_ = generalText_;
}

bool SplitPass::cutPieces(RowPosition header) {
    pieces_.clear();
    // The cutter reports it cannot cut this text. The whole split is refused, naming the record's
    // page and row.
    if (!cut_(text_, pieces_))
        throw engine::EngineError(
            engine::ErrorNumber::NotSplittable,
            engine::uncutReasonOf(
                QStringLiteral("the record on page %1, row %2").arg(header.page).arg(header.row)));
    if (pieces_.size() > targets_.size())
        refuseTooManyPieces(header, pieces_.size());
    std::size_t total = 0;
    for (const std::string_view piece : pieces_)
        total += piece.size();
    // Sized for all pieces before the loop, so encoded_ cannot reallocate while values_ already
    // point into it. A conversion of total UTF-8 bytes never needs more than
    // unicodeCapacity(total).
    encoded_.resize(std::max(encoded_.size(), unicodeCapacity(total)));
    std::uint8_t* to = encoded_.data();
    values_.assign(targets_.size(), NewValue{});
    for (std::size_t k = 0; k < pieces_.size(); ++k)
        values_[k] = encodePiece(k, to, header);
    // A text that cuts into no pieces leaves the record as it is. report counts it as not written.
    return !pieces_.empty();
}

NewValue SplitPass::encodePiece(std::size_t k, std::uint8_t*& to, RowPosition header) {
    const std::string_view piece = pieces_[k];
    if (unicodeFile_) {
        // The fast path stores only pieces that are within the unit limit and do not begin with FF
        // FE. A rejected piece does not advance `to`, so the next piece overwrites its partial
        // output.
        const std::optional<std::size_t> units = utf8ToUnicodeText(piece, to);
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

bool SplitPass::findCuts(const std::uint8_t* units, std::size_t count) {
    // Reads unit k little-endian from the byte array. The 16-bit read below matches this only on
    // little-endian hosts.
    const auto unitAt = [units](std::size_t k) {
        return char16_t(units[2 * k] | (units[2 * k + 1] << 8));
    };
    const std::string_view separator = storedCut_.separator;
    cuts_.clear();
    std::size_t start = 0;
    // A separator ends at unit k.
    const auto cutAt = [&](std::size_t k) {
        // For example, separator "," and units "a,b": k=1 gives end 1, piece (0,1), start 2, and
        // the final emplace adds (2,3). With lineBreak and "a\r\nb", k=2 moves end back to 1,
        // giving (0,1) and then (3,4).
        std::size_t end = k + 1 - separator.size();
        // CR LF is one separator; the CR belongs to it only when it is inside this piece.
        if (storedCut_.lineBreak && end > start && unitAt(end - 1) == u'\r')
            --end;
        cuts_.emplace_back(start, end);
        start = k + 1;
    };
    std::size_t k = 0;
    if (separator.size() == 1) {
        const auto unit = char16_t(separator[0]);
        // The word-at-a-time scan is compiled only for little-endian hosts, where unit k+i sits in
        // bits 16i to 16i+15 of the memcpy'd word. Other hosts and the tail of under four units
        // use the loop below.
        if constexpr (std::endian::native == std::endian::little) {
            // Four units at a time, as the counting pass counts them.
            constexpr std::uint64_t lanes = 0x0001000100010001u;
            constexpr std::uint64_t low15 = 0x7FFF * lanes;
            constexpr std::uint64_t high = 0x8000 * lanes;
            const auto zeroLanes = [](std::uint64_t x) {
                // A 16-bit lane's top bit survives only if the lane is zero. Adding 0x7FFF to the
                // low 15 bits carries into bit 15 when any is set, and OR-ing x covers a set top
                // bit.
                return ~(((x & low15) + low15) | x) & high;
            };
            const std::uint64_t separators = unit * lanes;
            for (; k + 4 <= count; k += 4) {
                std::uint64_t four;
                std::memcpy(&four, units + 2 * k, sizeof four);
                // Masking each unit with F800 and comparing with D800 finds the range D800 to
                // DFFF, the same units isSurrogate rejects. The whole record then goes the general
                // way.
                if (zeroLanes((four & (0xF800 * lanes)) ^ (0xD800 * lanes)) != 0)
                    return false;
                // Each set bit marks a lane equal to the separator. countr_zero/16 gives its lane,
                // and hits &= hits-1 clears the lowest hit, so cuts come out left to right.
                for (std::uint64_t hits = zeroLanes(four ^ separators); hits != 0; hits &= hits - 1)
                    cutAt(k + std::size_t(std::countr_zero(hits)) / 16);
            }
        }
        for (; k < count; ++k) {
            const char16_t at = unitAt(k);
            if (isSurrogate(at))
                return false;
            if (at == unit)
                cutAt(k);
        }
        // The text after the last separator is always a piece, possibly empty. So n separators
        // give n+1 pieces.
        cuts_.emplace_back(start, count);
        return true;
    }
    // Left to right, not overlapping; a failed match can only start again at the unit itself,
    // as the separator's first character does not come again in it.
    std::size_t matched = 0;
    for (; k < count; ++k) {
        const char16_t unit = unitAt(k);
        if (isSurrogate(unit))
            return false;
        if (unit == char16_t(separator[matched])) {
            if (++matched == separator.size()) {
                cutAt(k);
                matched = 0;
            }
        } else {
            // For example, separator "::" in ":a::": ':' matches 1, 'a' resets to 0, and the next
            // two ':' complete a cut at k=3.
            matched = unit == char16_t(separator[0]) ? 1 : 0;
        }
    }
    cuts_.emplace_back(start, count);
    return true;
}

void SplitPass::refuseTooManyPieces(RowPosition header, std::size_t pieces) const {
    throw engine::EngineError(engine::ErrorNumber::NotSupported,
                              QStringLiteral("A record (page %1, row %2) has %3 pieces, more than "
                                             "the %4 new fields.")
                                  .arg(header.page)
                                  .arg(header.row)
                                  .arg(pieces)
                                  .arg(targets_.size()));
}

bool SplitPass::report(bool written) {
    ++count_.records;
    if (written)
        ++count_.recordsWritten;
    if (!progress_)
        return true;
    progress_->recordDone(count_.records);
    // The pause runs only on every 512th record. Its false return marks the result stopped and
    // ends the pass.
    if (count_.records % recordsPerPause != 0 || progress_->pause(lastWritten()))
        return true;
    count_.stopped = true;
    return false;
}

const engine::WrittenRecord* SplitPass::lastWritten() {
    // Nothing is shown until some record has been written.
    if (!last_.header())
        return nullptr;
    // written_ owns the shown record, so the pointer stays valid until lastWritten builds the next
    // one.
    written_ = engine::WrittenRecord{engine::RowKey{last_.header()->id(), {}}, last_.text()};
    return &*written_;
}

} // namespace tw::access
