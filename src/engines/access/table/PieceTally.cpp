/*
 * Counts how many pieces each record's value of one column would be cut into, reading the table's
 * rows in the walker's order. tallyStoredPieces keeps the page cache small for the length of the
 * pass and runs a StoredPieceTally over the table. That tally asks keepGoing at each new page and
 * returns false when it says no. Each row is either counted from its stored bytes or decoded to
 * text and cut with the split's own cutter.
 */
#include "engines/access/table/PieceTally.h"

#include "engine/ValueText.h"
#include "engines/access/AccessDatabase.h"
#include "engines/access/rows/RowDecoder.h"
#include "engines/access/rows/RowWalker.h"
#include "engines/access/rows/TextDecoding.h"
#include "engines/access/space/DataPage.h"
#include "engines/access/table/WriteChecks.h"

#include <optional>

namespace tw::access {

namespace {

// The pass reads each page once: caching what it passed would only hold memory (the split
// that follows reads its own copy of the file).
constexpr std::size_t passingCacheBytes = std::size_t(1) << 20;

// Lowers the page cache limit to at most passingCacheBytes while it lives and puts the old limit
// back when destroyed; copying is deleted so the old limit is restored only once.
class CacheHeldSmall {
  public:
    explicit CacheHeldSmall(PageFile& file) : file_(file), limit_(file.cacheLimit()) {
        file_.setCacheLimit(std::min(limit_, passingCacheBytes));
    }
    ~CacheHeldSmall() { file_.setCacheLimit(limit_); }
    CacheHeldSmall(const CacheHeldSmall&) = delete;
    CacheHeldSmall& operator=(const CacheHeldSmall&) = delete;

  private:
    PageFile& file_;
    std::size_t limit_;
};

const ColumnDef& columnOf(const TableDefinition& definition, const QString& table,
                          const QString& name) {
    if (const ColumnDef* column = definition.column(name))
        return *column;
    throw engine::EngineError(engine::ErrorNumber::ColumnNotFound,
                              QStringLiteral("The table '%1' has no field '%2'.").arg(table, name));
}

class StoredPieceTally {
  public:
    // Member order matters: column_ is found through table_, and counted_ reads column_ and
    // separator_, so each is declared before what uses it. The stored-byte count needs a non-Jet
    // 3, variable-length, non-calculated Text column and a plain separator that separatorCountable
    // accepts.
    StoredPieceTally(AccessDatabase& db, const QString& table, const QString& column,
                     const engine::PieceCutter& cut, const engine::CutRule& rule,
                     const engine::PieceCheck& check)
        : db_(db), table_(db.table(table)), column_(columnOf(*table_, table, column)), cut_(cut),
          check_(check), separator_(rule.plain() ? rule.separator().toStdString() : std::string()),
          walker_(db.pages(), db.format(), *table_), decoder_(db.pages(), db.format(), *table_),
          counted_(!db.format().jet3 && column_.type == ColumnType::Text && !column_.isFixed() &&
                   !column_.isCalculated() && separatorCountable(separator_)) {}

    bool run(engine::PieceTally& tally, const std::function<bool()>& keepGoing) {
        RowLocation at;
        while (walker_.next(at)) {
            // The page is loaded, and keepGoing asked, only when the page number changes, so
            // cancelling costs one check per page.
            if (!page_ || pageNumber_ != at.data.page) {
                if (!keepGoing())
                    return false;
                page_.emplace(db_.pages().page(at.data.page), db_.format(), at.data.page);
                pageNumber_ = at.data.page;
            }
            tallyRow(page_->row(std::uint16_t(at.data.row)), tally);
        }
        return true;
    }

  private:
    void tallyRow(ByteView row, engine::PieceTally& tally) {
        if (counted_) {
            const std::optional<ByteView> stored = jet4VariableValue(row, column_);
            if (!stored)
                return tally.addUnchecked(0); // Null
            // No count from countSeparators, or one whose pieces check might refuse, falls through
            // to decoding and cutting. Otherwise a value is one more piece than its separators:
            // "a;b;c" has 2 and makes 3, while an empty value makes 0.
            if (const std::optional<SeparatorCount> count = countSeparators(*stored, separator_))
                if (!check_ || cannotBeRefused(*count))
                    return tally.addUnchecked(count->units == 0 ? 0 : count->separators + 1);
        }
        // This path decodes the whole row and cuts the value's text form, reusing text_ and
        // pieces_ between rows.
        decoder_.load(row);
        text_ = engine::valueText(decoder_.value(column_)).toStdString();
        tally.cutAndAdd(cut_, text_, pieces_, check_);
    }

    // Whether no piece of this stored text can be one the engine refuses: a piece is never
    // longer than its value, and only a value that holds U+FEFF has a piece that begins with it.
    static bool cannotBeRefused(const SeparatorCount& count) {
        return count.units <= maxTextUnits && !count.byteOrderMark;
    }

    AccessDatabase& db_;
    std::shared_ptr<const TableDefinition> table_;
    const ColumnDef& column_;
    const engine::PieceCutter& cut_;
    const engine::PieceCheck& check_;
    const std::string separator_; // empty: the rule has options, and only cut_ follows it
    RowWalker walker_;
    RowDecoder decoder_;
    const bool counted_;
    std::optional<DataPage> page_;
    std::uint32_t pageNumber_ = 0;
    std::string text_;
    std::vector<std::string_view> pieces_;
};

} // namespace

bool tallyStoredPieces(AccessDatabase& db, const QString& table, const QString& column,
                       const engine::PieceCutter& cut, const engine::CutRule& rule,
                       const engine::PieceCheck& check, engine::PieceTally& tally,
                       const std::function<bool()>& keepGoing) {
    const CacheHeldSmall cache(db.pages());
    return StoredPieceTally(db, table, column, cut, rule, check).run(tally, keepGoing);
}

} // namespace tw::access
