#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tw::engine {

// Cuts a value's text (UTF-8) into pieces that last until its next call. False, with no
// pieces, for a value the rule refuses to cut (its quotes cannot be read).
using PieceCutter =
    std::function<bool(std::string_view value, std::vector<std::string_view>& pieces)>;

// Why a piece (UTF-8) cannot be stored; nullopt when it can.
using PieceCheck = std::function<std::optional<QString>(std::string_view piece)>;

// Why a value is not cut: its quotes cannot be read; and why a split refuses the record
// `record` names for that reason.
QString unreadableQuotes();
QString uncutReasonOf(const QString& record);

// What the run's counting pass finds.
struct PieceTally {
    std::vector<qint64> byPieces;   // byPieces[n]: the records cut into n pieces
    std::optional<QString> refusal; // why the first piece that the check refused cannot be kept
    qint64 refusedRecord = 0;       // that piece's record, from 1 in the table's order

    // Counts one record's pieces and checks them until one is refused.
    void add(const std::vector<std::string_view>& pieces, const PieceCheck& check) {
        if (pieces.size() >= byPieces.size())
            byPieces.resize(pieces.size() + 1);
        ++byPieces[pieces.size()];
        ++records_;
        if (check && !refusal)
            for (const std::string_view piece : pieces)
                if ((refusal = check(piece))) {
                    refusedRecord = records_;
                    break;
                }
    }
    // Counts a record that `cut` refused to cut: the run refuses it as it refuses a piece.
    void addUncut() {
        ++records_;
        ++uncutRecords;
        if (uncut.size() < uncutListed)
            uncut.push_back(records_);
        if (!refusal) {
            refusal = unreadableQuotes();
            refusedRecord = records_;
        }
    }
    // Cuts `value` with `cut` and counts what comes of it.
    void cutAndAdd(const PieceCutter& cut, std::string_view value,
                   std::vector<std::string_view>& pieces, const PieceCheck& check) {
        if (cut(value, pieces))
            add(pieces, check);
        else
            addUncut();
    }
    void addUnchecked(std::size_t pieces) { addRecords(pieces, 1); }
    // `records` records cut into `pieces` pieces each, for an engine that counts them together.
    void addRecords(std::size_t pieces, qint64 records) {
        if (pieces >= byPieces.size())
            byPieces.resize(pieces + 1);
        byPieces[pieces] += records;
        records_ += records;
    }

    // The records `cut` refused: how many, and the first of them (from 1, in the table's order).
    static constexpr std::size_t uncutListed = 20;
    qint64 uncutRecords = 0;
    std::vector<qint64> uncut;

  private:
    qint64 records_ = 0;
};

} // namespace tw::engine
