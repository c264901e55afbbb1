#pragma once

#include "engine/CutRule.h"
#include "engine/PieceCount.h"
#include "engine/RowReading.h"
#include "engine/TableCatalogue.h"
#include "engine/WriteSession.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The seam by concern: the catalogue (TableCatalogue.h), reading (RowReading.h), the counting
// pass (PieceCount.h) and writing (WriteSession.h). Code that needs only one of them includes
// that one; this header composes them into what an engine offers.
namespace tw::engine {

// What a database engine offers the program. Each engine quotes identifiers in one place of
// its own, and values always travel as bound parameters.
class Backend {
  public:
    virtual ~Backend() = default;

    virtual QString quoteIdentifier(const QString& name) const = 0;
    // The table's name as this engine's statements write it: schema.name when it has one.
    virtual QString quoteTable(const TableRef& table) const;
    // The table that a name of the tables schema stands for.
    virtual TableRef tableNamed(const QString& listedName) const;
    // Whether two identifiers name the same object as this engine compares names.
    virtual bool sameIdentifier(const QString& a, const QString& b) const = 0;
    virtual int maxColumns() const = 0;

    virtual std::vector<TableEntry> tables() = 0;
    virtual std::vector<ColumnInfo> columns(const TableRef& table) = 0;

    virtual std::unique_ptr<Cursor> readRows(const ReadRequest& request) = 0;
    virtual std::unique_ptr<RowSource> rowWindows(const ReadRequest& request) = 0;
    // Calls `visit` with the text form (see RowReader::textUtf8) of `column` for every record
    // in the table's order, until `visit` says false. The view lasts for the call.
    virtual void scanText(const TableRef& table, const QString& column,
                          const std::function<bool(std::string_view)>& visit) = 0;
    // Adds one to tally.byPieces[n] for every record whose text form of `column` `cut` cuts
    // into n pieces (byPieces grows as needed), in the table's order, and keeps the first piece
    // that `check` (when set) refuses. `rule` says what `cut` does, for an engine that counts
    // without cutting. `keepGoing` is asked now and then; when it says false the count stops
    // and this returns false. This default cuts what scanText hands out.
    virtual bool tallyPieces(const TableRef& table, const QString& column, const PieceCutter& cut,
                             const CutRule& rule, const PieceCheck& check, PieceTally& tally,
                             const std::function<bool()>& keepGoing);

    // Takes the write lock on the table at once. Engines that cannot write throw EngineError.
    virtual std::unique_ptr<WriteSession> beginWrite(const TableRef& table) = 0;
    // Why this engine would refuse a split of `table` that drops and then adds these columns,
    // found without changing anything (a dry run asks it too); nullopt when nothing stands in
    // the way that the engine can see beforehand.
    virtual std::optional<QString> splitObstacle(const TableRef& table, const QStringList& drop,
                                                 const QStringList& add);
    // Why this engine would refuse a record while it writes `work` (Access: one that would
    // outgrow the largest row), found without changing anything; a dry run asks it once
    // nothing else stands in the way, the run finds it as it writes. nullopt when every record
    // can take its pieces.
    virtual std::optional<QString> recordObstacle(const TableRef& table, const SplitWork& work);
    // Why this engine could not store a piece (UTF-8) in a new text column of `table`, asked
    // by the counting pass of every piece, so that a dry run refuses what the writing would;
    // an empty function when the engine stores any text.
    virtual PieceCheck pieceCheck(const TableRef& table);
};

} // namespace tw::engine
