#pragma once

#include "engine/Cutter.h"
#include "engine/PieceCount.h"
#include "split/SplitChoices.h"

#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace tw::split {

// The cut of a person's choices: at the chosen separator, every occurrence, left to right, not
// overlapping, with an exact comparison. An empty value gives no pieces, a value without the
// separator one piece, k separators k + 1 pieces (empty where separators meet or stand at an
// end). "Line Break" cuts at CR LF and at a lone LF; a lone CR stays in its piece. An empty
// "Other:" text cuts nothing. The command-line tool's options (more separators, a pattern,
// limits, trimming, quotes) refine it as engine::CutRule says.
class Cutter {
  public:
    Cutter(Separator separator, const QString& otherText);
    explicit Cutter(const SplitChoices& choices);

    // Replaces `pieces` with views into `value` (or into this cutter, until its next cut).
    // False, with no pieces, for a value whose quotes the rule cannot read and refuses.
    bool cut(std::string_view value, std::vector<std::string_view>& pieces) const;

    // The same on text, for callers that hold no UTF-8 (empty for a refused value).
    QStringList cut(const QString& value) const;

    // The cut as the engines take it, and its rule for engines that cut on a server.
    engine::PieceCutter pieceCutter() const;
    const engine::CutRule& rule() const { return cutter_.rule(); }

  private:
    mutable engine::Cutter cutter_; // keeps its scratch space between cuts
};

// The text of a chosen separator (empty for line breaks, which the rule names apart).
QByteArray separatorTextOf(Separator separator, const QString& otherText);

// The rule of the person's choices: the separator chosen first, then the options.
engine::CutRule cutRuleOf(const SplitChoices& choices);

} // namespace tw::split
