#pragma once

#include "engine/CutRule.h"

#include <QRegularExpression>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::engine {

// Cuts values by a CutRule (see there for what each option does). Works on UTF-8 bytes: a
// UTF-8 separator matches only at character boundaries, so cutting the bytes gives the same
// pieces as cutting the characters. One cutter keeps its scratch space from one value to the
// next: give each thread its own.
class Cutter {
  public:
    // `rule` must have no problem().
    explicit Cutter(CutRule rule);

    // Replaces `pieces` with the pieces of `value`, which view into `value` or into this cutter
    // and last until its next cut. False, with no pieces, when the value's quotes cannot be read
    // and the rule refuses such values.
    bool cut(std::string_view value, std::vector<std::string_view>& pieces);

    const CutRule& rule() const { return rule_; }

  private:
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    // The text between two cut points as it stands, and the piece it gives.
    struct Gap {
        Span raw;
        Span piece;
        bool doubledQuotes = false; // the piece still holds a doubled quote for each quote
    };

    void cutPlain(std::string_view value, std::vector<std::string_view>& pieces) const;
    bool findGaps(std::string_view value);
    void findCutsLeft(std::string_view value, std::size_t from, std::size_t most);
    void findCutsRight(std::string_view value, std::size_t most);
    void findPatternCuts(std::string_view value);
    void gapsBetweenCuts(std::string_view value);
    bool findQuotedGaps(std::string_view value);
    std::optional<Span> nextSeparator(std::string_view value, std::size_t from) const;
    std::size_t separatorAt(std::string_view value, std::size_t at) const;
    std::size_t skipSpaceBeforeText(std::string_view value, std::size_t at) const;
    Span trimmed(std::string_view value, Span span) const;
    std::string_view pieceOf(std::string_view value, const Gap& gap);
    void assemble(std::string_view value, std::vector<std::string_view>& pieces);

    CutRule rule_;
    std::vector<std::string> separators_; // longest first, so that the longest wins a tie
    std::string quote_;
    std::optional<QRegularExpression> pattern_;
    std::size_t most_ = 0; // 0: no limit

    std::vector<Span> cuts_;
    std::vector<Gap> gaps_;
    std::vector<std::size_t> kept_;        // the gaps whose pieces are kept
    std::string unquoted_;                 // pieces with their doubled quotes made single
    QString text_;                         // the value as UTF-16, for the pattern
    std::vector<std::size_t> unitOffsets_; // the byte where each UTF-16 unit of text_ begins
};

} // namespace tw::engine
