#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tw::engine {

// What a cut does with a value whose quotes it cannot read (a quote left open, or text after a
// closing quote before the next separator): it never guesses.
enum class Unbalanced {
    Refuse,   // the value cannot be cut: the run refuses it, the dry run lists it
    KeepWhole // the whole value, as it stands, is the one piece
};

// How a value is cut into pieces: the one rule that every engine follows, whether it cuts in
// the program or on a server. All text is UTF-8.
//
// Cut points: every occurrence of any of `separators`, and where `lineBreak` holds at CR LF as
// at a lone LF (a lone CR is text). The search runs left to right, occurrences do not overlap,
// and where several separators match at one place the longest wins; with `fromRight` (and a
// `maxPieces`) it runs right to left instead. Or, instead of separators, every match of
// `pattern` (Perl-compatible, Unicode-aware); a match of no characters does not cut.
//
// Pieces are the texts between cut points. An empty value has none. Then, in this order:
// - `quote`: a piece that begins with the quote character (after white space, with `trim`) runs
//   to the next lone quote, separators inside included; a doubled quote inside stands for one,
//   and the quotes are removed. A quote anywhere else is text.
// - `trim`: white space is taken off both ends of each piece (outside its quotes): space, tab,
//   LF, VT, FF and CR, the same characters on every engine.
// - `dropEmpty`: pieces that are empty now are dropped, so consecutive separators count as one
//   and separators at either end give no piece.
// - `maxPieces` N: of more than N pieces, the first N - 1 are kept (the last N - 1 with
//   `fromRight`) and the rest of the value, as it stands between them and the value's end
//   (separators and quotes included, trimmed with `trim`), is the remaining piece. Nothing is
//   dropped.
struct CutRule {
    QList<QByteArray> separators;
    bool lineBreak = false;
    QString pattern;
    int maxPieces = 0; // 0: no limit
    bool fromRight = false;
    bool trim = false;
    bool dropEmpty = false;
    QByteArray quote; // one character, or empty for none
    Unbalanced unbalanced = Unbalanced::Refuse;

    // One separator (or line breaks, or nothing) and no option: the cut that engines may make
    // their own fast way, at every occurrence of separator().
    bool plain() const;
    // The separator of a plain rule: "\n" for line breaks, empty when nothing cuts.
    QByteArray separator() const;
    // Why the rule cannot cut, in words for the person who chose it; nullopt when it can.
    std::optional<QString> problem() const;
};

} // namespace tw::engine
