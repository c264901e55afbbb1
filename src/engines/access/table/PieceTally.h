#pragma once

#include "engine/CutRule.h"
#include "engine/PieceCount.h"

#include <memory>

namespace tw::access {

class AccessDatabase;

// The counting pass of a split (see Backend::tallyPieces): every record of the table, a data
// page at a time. Jet 4 and ACE text is counted straight from its stored bytes when the
// separator allows it and no piece can be one that `check` refuses (the whole value is short
// enough and holds no U+FEFF); anything else is cut from the value's text
// form, as the split cuts it, and its pieces are checked.
bool tallyStoredPieces(AccessDatabase& db, const QString& table, const QString& column,
                       const engine::PieceCutter& cut, const engine::CutRule& rule,
                       const engine::PieceCheck& check, engine::PieceTally& tally,
                       const std::function<bool()>& keepGoing);

} // namespace tw::access
