#pragma once

#include "engine/Backend.h"
#include "split/Cutter.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <exception>
#include <functional>
#include <map>

namespace tw::split {

// A run refused for a reason the person can mend (label, field kind, table size); nothing has
// changed. The message is shown as a plain message.
class SplitRefused : public std::exception {
  public:
    explicit SplitRefused(QString message)
        : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

  private:
    QString message_;
    QByteArray utf8_;
};

// The field's name as the field page hands it over: between two back-quotes, a back-quote
// inside the name not doubled.
QString fieldNameFromList(const QString& fieldList);

// label1, label2, ... labelN.
QStringList newColumnNames(const QString& label, int count);

// Throws SplitRefused for an empty label; the rest of the label's checks need the count.
void checkLabel(const QString& label);

// Throws EngineError when the field is missing, SplitRefused when it holds binary data.
void checkSplittable(engine::Backend& backend, const engine::TableRef& table, const QString& field);

struct SampleRecord {
    QString value;
    QStringList pieces;
};

// What the counting pass learns: how many records, the most pieces of any record, how many
// records give 0, 1, 2, ... pieces, and the first few records with their pieces.
struct PieceCounts {
    qint64 records = 0;
    std::size_t widest = 0;
    std::map<std::size_t, qint64> recordsByPieces;
    std::vector<SampleRecord> samples;
    // The first piece the engine could not store (see Backend::pieceCheck), naming its record.
    std::optional<QString> pieceRefusal;
    // The records whose quotes the cut cannot read: how many, and the first of them (from 1).
    qint64 uncutRecords = 0;
    std::vector<qint64> uncut;

    // Takes the counting pass's tally: records by pieces and the first piece refused.
    void tallied(const engine::PieceTally& tally);

    // At least one column, as many as the widest record needs.
    int columnCount() const {
        return int(std::clamp<std::size_t>(widest, 1, std::size_t(INT_MAX)));
    }
};

// Reads every record's value once. `keepGoing` is asked now and
// then (about thirty times a second); when it says false the pass stops and returns nullopt.
std::optional<PieceCounts> countPieces(engine::Backend& backend, const engine::TableRef& table,
                                       const QString& field, const Cutter& cutter,
                                       std::size_t sampleCount,
                                       const std::function<bool()>& keepGoing);

// The columns a run adds, and those of them that are there already and so are dropped first;
// and the columns of the same label with higher numbers, left from an earlier run with more
// pieces, which keep their values (their records then mix two runs).
struct ColumnPlan {
    QStringList names;
    QStringList existing;
    QStringList leftover;
};

// Throws SplitRefused when a new name would be the split field's own name, or when the table
// cannot hold the new columns; EngineError when the catalogue cannot be read.
ColumnPlan planColumns(engine::Backend& backend, const engine::TableRef& table,
                       const QString& field, const QString& label, int columnCount);

// The same for the person's choices: with names given, those names (at least as many as
// `columnCount`, none of them a field the table has), else the label's.
ColumnPlan planColumns(engine::Backend& backend, const engine::TableRef& table,
                       const QString& field, const SplitChoices& choices, int columnCount);

// Throws SplitRefused when the engine can tell beforehand that it would refuse the run: the
// plan's column changes (a column to drop that an index or a view uses, a table whose records
// cannot be told apart, names or tables it does not take) or a piece the counting found it
// cannot store. The run and the dry run both ask this, so both refuse with the same words.
void checkBeforeChange(engine::Backend& backend, const engine::TableRef& table,
                       const ColumnPlan& plan, const PieceCounts& counts);

// Runs `body`; an engine's refusal that the person can mend (EngineError NotSplittable)
// becomes a SplitRefused with the engine's words.
void asRefusal(const std::function<void()>& body);

} // namespace tw::split
