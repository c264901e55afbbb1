#pragma once

#include "engine/Backend.h"
#include "split/SplitChoices.h"

#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace tw::split {

// Cuts a value at the chosen separator: every occurrence, left to right, not overlapping, with
// an exact comparison. An empty value gives no pieces, a value without the separator one piece,
// k separators k + 1 pieces (empty where separators meet or stand at an end). "Line Break" cuts
// at CR LF and at a lone LF; a lone CR stays in its piece. An empty "Other:" text cuts nothing.
//
// Works on UTF-8 bytes: a UTF-8 separator matches only at character boundaries, so cutting the
// bytes gives the same pieces as cutting the characters.
class Cutter {
  public:
    Cutter(Separator separator, const QString& otherText);

    // Replaces `pieces` with views into `value`.
    void cut(std::string_view value, std::vector<std::string_view>& pieces) const;

    // The same on text, for callers that hold no UTF-8.
    QStringList cut(const QString& value) const;

    // The cut as the engines take it, and its rule for engines that cut on a server.
    engine::PieceCutter pieceCutter() const;
    engine::CutRule rule() const;

  private:
    bool lineBreak_ = false;
    std::string separator_; // empty: nothing cuts
};

} // namespace tw::split
