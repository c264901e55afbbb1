#include "engine/Cutter.h"

#include "engine/Utf16Offsets.h"

#include <algorithm>

namespace tw::engine {

namespace {

constexpr std::string_view whiteSpace(" \t\n\v\f\r");

bool isWhiteSpace(char c) {
    return whiteSpace.find(c) != std::string_view::npos;
}

constexpr std::size_t none = std::string_view::npos;

} // namespace

Cutter::Cutter(CutRule rule) : rule_(std::move(rule)) {
    for (const QByteArray& separator : rule_.separators)
        separators_.push_back(separator.toStdString());
    if (rule_.lineBreak) {
        // CR LF first: where it stands, it is the one separator, not a CR and a break.
        separators_.push_back("\r\n");
        separators_.push_back("\n");
    }
    std::stable_sort(
        separators_.begin(), separators_.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    quote_ = rule_.quote.toStdString();
    if (!rule_.pattern.isEmpty())
        pattern_.emplace(rule_.pattern, QRegularExpression::UseUnicodePropertiesOption);
    most_ = rule_.maxPieces > 0 ? std::size_t(rule_.maxPieces) : 0;
}

bool Cutter::cut(std::string_view value, std::vector<std::string_view>& pieces) {
    pieces.clear();
    if (value.empty())
        return true;
    if (rule_.plain()) {
        cutPlain(value, pieces);
        return true;
    }
    if (!findGaps(value)) {
        if (rule_.unbalanced == Unbalanced::Refuse)
            return false;
        pieces.push_back(value);
        return true;
    }
    assemble(value, pieces);
    return true;
}

// Every occurrence of the one separator, as the designed split has always cut.
void Cutter::cutPlain(std::string_view value, std::vector<std::string_view>& pieces) const {
    const std::string_view separator = rule_.lineBreak       ? std::string_view("\n")
                                       : separators_.empty() ? std::string_view()
                                                             : std::string_view(separators_[0]);
    if (separator.empty()) {
        pieces.push_back(value);
        return;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t found =
            separator.size() == 1 ? value.find(separator[0], start) : value.find(separator, start);
        if (found == none)
            break;
        std::size_t end = found;
        // CR LF is one separator; the CR belongs to it only when it is inside this piece.
        if (rule_.lineBreak && end > start && value[end - 1] == '\r')
            --end;
        pieces.push_back(value.substr(start, end - start));
        start = found + separator.size();
    }
    pieces.push_back(value.substr(start));
}

bool Cutter::findGaps(std::string_view value) {
    cuts_.clear();
    gaps_.clear();
    unquoted_.clear();
    // No piece is longer than the value: reserved once, the unquoted pieces never move.
    unquoted_.reserve(value.size());
    if (!quote_.empty())
        return findQuotedGaps(value);
    // Without dropped pieces the cuts past the most pieces are never used.
    const std::size_t most = most_ > 0 && !rule_.dropEmpty ? most_ - 1 : none;
    if (pattern_)
        findPatternCuts(value);
    else if (rule_.fromRight)
        findCutsRight(value, most);
    else
        findCutsLeft(value, 0, most);
    gapsBetweenCuts(value);
    return true;
}

// The next separator at or after `from`: the leftmost, and of those the longest (the longest
// come first, and a later one must begin before the best so far to replace it).
std::optional<Cutter::Span> Cutter::nextSeparator(std::string_view value, std::size_t from) const {
    std::optional<Span> best;
    for (const std::string& separator : separators_) {
        std::size_t end = value.size();
        if (best) {
            if (best->begin == from)
                break;
            end = std::min(end, best->begin - 1 + separator.size());
        }
        const std::size_t found = value.substr(0, end).find(separator, from);
        if (found != none && (!best || found < best->begin))
            best = Span{found, found + separator.size()};
    }
    return best;
}

void Cutter::findCutsLeft(std::string_view value, std::size_t from, std::size_t most) {
    while (cuts_.size() < most || most == none) {
        const std::optional<Span> found = nextSeparator(value, from);
        if (!found)
            return;
        cuts_.push_back(*found);
        from = found->end;
    }
}

// Right to left: the separator that ends last before `limit`, and of those the longest.
void Cutter::findCutsRight(std::string_view value, std::size_t most) {
    std::size_t limit = value.size();
    while (cuts_.size() < most || most == none) {
        std::optional<Span> best;
        for (const std::string& separator : separators_) {
            if (separator.size() > limit)
                continue;
            const std::size_t found = value.rfind(separator, limit - separator.size());
            if (found != none && (!best || found + separator.size() > best->end))
                best = Span{found, found + separator.size()};
        }
        if (!best)
            break;
        cuts_.push_back(*best);
        limit = best->begin;
    }
    std::reverse(cuts_.begin(), cuts_.end());
}

void Cutter::findPatternCuts(std::string_view value) {
    decodeWithOffsets(value, text_, unitOffsets_);
    QRegularExpressionMatchIterator matches = pattern_->globalMatch(text_);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedLength() > 0)
            cuts_.push_back({unitOffsets_[std::size_t(match.capturedStart())],
                             unitOffsets_[std::size_t(match.capturedEnd())]});
    }
}

void Cutter::gapsBetweenCuts(std::string_view value) {
    std::size_t begin = 0;
    for (const Span& cut : cuts_) {
        const Span raw{begin, cut.begin};
        gaps_.push_back({raw, trimmed(value, raw)});
        begin = cut.end;
    }
    const Span last{begin, value.size()};
    gaps_.push_back({last, trimmed(value, last)});
}

Cutter::Span Cutter::trimmed(std::string_view value, Span span) const {
    if (!rule_.trim)
        return span;
    while (span.begin < span.end && isWhiteSpace(value[span.begin]))
        ++span.begin;
    while (span.end > span.begin && isWhiteSpace(value[span.end - 1]))
        --span.end;
    return span;
}

// The longest separator that begins at `at`: its length, or 0.
std::size_t Cutter::separatorAt(std::string_view value, std::size_t at) const {
    for (const std::string& separator : separators_)
        if (value.substr(at, separator.size()) == separator)
            return separator.size();
    return 0;
}

// Past the white space that trimming takes off at `at`; a separator made of white space
// still cuts there.
std::size_t Cutter::skipSpaceBeforeText(std::string_view value, std::size_t at) const {
    if (rule_.trim)
        while (at < value.size() && isWhiteSpace(value[at]) && separatorAt(value, at) == 0)
            ++at;
    return at;
}

// Left to right, piece by piece: a piece that opens with a quote runs to its closing quote,
// which a separator or the value's end must follow. False when the quotes cannot be read.
bool Cutter::findQuotedGaps(std::string_view value) {
    const std::size_t q = quote_.size();
    std::size_t begin = 0;
    for (;;) {
        const std::size_t open = skipSpaceBeforeText(value, begin);
        if (value.substr(open, q) != quote_) {
            const std::optional<Span> found = nextSeparator(value, open);
            const Span raw{begin, found ? found->begin : value.size()};
            gaps_.push_back({raw, trimmed(value, raw)});
            if (!found)
                return true;
            cuts_.push_back(*found);
            begin = found->end;
            continue;
        }
        bool doubled = false;
        std::size_t close = open + q;
        for (;; close += 2 * q, doubled = true) {
            close = value.find(quote_, close);
            if (close == none)
                return false; // left open
            if (value.substr(close + q, q) != quote_)
                break;
        }
        const std::size_t after = skipSpaceBeforeText(value, close + q);
        const std::size_t separator = after < value.size() ? separatorAt(value, after) : 0;
        if (after < value.size() && separator == 0)
            return false; // text after the closing quote
        gaps_.push_back({{begin, after}, {open + q, close}, doubled});
        if (after == value.size())
            return true;
        cuts_.push_back({after, after + separator});
        begin = after + separator;
    }
}

std::string_view Cutter::pieceOf(std::string_view value, const Gap& gap) {
    const std::string_view piece = value.substr(gap.piece.begin, gap.piece.end - gap.piece.begin);
    if (!gap.doubledQuotes)
        return piece;
    const std::size_t start = unquoted_.size();
    for (std::size_t at = 0; at < piece.size();) {
        const std::size_t found = piece.find(quote_, at);
        const std::size_t upTo = found == none ? piece.size() : found + quote_.size();
        unquoted_.append(piece.substr(at, upTo - at));
        at = found == none ? upTo : upTo + quote_.size(); // the second quote of the pair
    }
    return std::string_view(unquoted_).substr(start);
}

void Cutter::assemble(std::string_view value, std::vector<std::string_view>& pieces) {
    kept_.clear();
    for (std::size_t g = 0; g < gaps_.size(); ++g)
        if (!rule_.dropEmpty || gaps_[g].piece.end > gaps_[g].piece.begin)
            kept_.push_back(g);
    const std::size_t count = kept_.size();
    if (most_ == 0 || count <= most_) {
        for (const std::size_t g : kept_)
            pieces.push_back(pieceOf(value, gaps_[g]));
        return;
    }
    if (!rule_.fromRight) {
        for (std::size_t k = 0; k + 1 < most_; ++k)
            pieces.push_back(pieceOf(value, gaps_[kept_[k]]));
        const Span rest = trimmed(value, {gaps_[kept_[most_ - 1]].raw.begin, value.size()});
        pieces.push_back(value.substr(rest.begin, rest.end - rest.begin));
        return;
    }
    const Span rest = trimmed(value, {0, gaps_[kept_[count - most_]].raw.end});
    pieces.push_back(value.substr(rest.begin, rest.end - rest.begin));
    for (std::size_t k = count - most_ + 1; k < count; ++k)
        pieces.push_back(pieceOf(value, gaps_[kept_[k]]));
}

} // namespace tw::engine
