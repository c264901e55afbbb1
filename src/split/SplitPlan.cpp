/*
 * Plans and checks a split into columns before anything changes. checkLabel and checkSplittable
 * test the label and the field; countPieces reads the field's text once into PieceCounts;
 * planColumns chooses the new names and compares the resulting width with the backend's
 * maxColumns. checkBeforeChange turns engine obstacles and a stored-piece refusal into
 * SplitRefused. asRefusal is the shared conversion of NotSplittable engine errors into refusals.
 */
#include "split/SplitPlan.h"

#include "engine/AdoType.h"
#include "engine/EngineError.h"
#include "split/Pacer.h"

#include <algorithm>

#include <QCoreApplication>

namespace tw::split {

QString fieldNameFromList(const QString& fieldList) {
    // Strips one pair of surrounding backticks, so "`Name`" gives "Name"; a lone "`" or unquoted
    // text comes back unchanged.
    if (fieldList.size() >= 2 && fieldList.startsWith(QLatin1Char('`')) &&
        fieldList.endsWith(QLatin1Char('`')))
        return fieldList.mid(1, fieldList.size() - 2);
    return fieldList;
}

QStringList newColumnNames(const QString& label, int count) {
    QStringList names;
    names.reserve(count);
    // Numbered from 1: label "PART" and count 3 give PART1, PART2, PART3; a count of 0 or less
    // gives no names.
    for (int k = 1; k <= count; ++k)
        names << label + QString::number(k);
    return names;
}

void checkLabel(const QString& label) {
    if (label.isEmpty())
        throw SplitRefused(
            QCoreApplication::translate("Tarrowind", "Please enter a label for the new fields."));
}

void checkSplittable(engine::Backend& backend, const engine::TableRef& table,
                     const QString& field) {
    const std::vector<engine::ColumnInfo> columns = backend.columns(table);
    // The field is matched with the backend's identifier comparison, so the backend's rules on
    // case decide the match.
    const auto found = std::find_if(columns.begin(), columns.end(), [&](const auto& column) {
        return backend.sameIdentifier(column.name, field);
    });
    if (found == columns.end())
        throw engine::EngineError(
            engine::ErrorNumber::ColumnNotFound,
            QCoreApplication::translate("Tarrowind", "The table '%1' has no field named '%2'.")
                .arg(table.name, field));
    if (engine::isBinaryAdoType(found->adoType))
        throw SplitRefused(QCoreApplication::translate(
                               "Tarrowind", "The field \"%1\" holds binary data (pictures, files "
                                            "or OLE objects), which cannot be split. Please "
                                            "choose a text field.")
                               .arg(field));
}

namespace {

// The first piece the engine could not store, with its record, as both passes word it.
std::optional<QString> refusalText(const engine::PieceTally& tally) {
    // Nothing when every piece fitted; otherwise the refused record's number joined with the
    // engine's own reason.
    if (!tally.refusal)
        return std::nullopt;
    return QCoreApplication::translate("Tarrowind",
                                       "Record %1 of the table (in the order the preview lists "
                                       "them): %2 Nothing was changed.")
        .arg(QString::number(tally.refusedRecord), *tally.refusal);
}

// The dry run's pass: it also keeps the first records with their pieces. One pass, never
// stopped early to read the samples apart (a server's cancelled statement could reach the
// next one).
std::optional<PieceCounts> countWithSamples(engine::Backend& backend, const engine::TableRef& table,
                                            const QString& field, const Cutter& cutter,
                                            std::size_t sampleCount,
                                            const std::function<bool()>& keepGoing) {
    PieceCounts counts;
    const engine::PieceCheck check = backend.pieceCheck(table);
    std::vector<std::string_view> pieces;
    engine::PieceTally tally;
    Pacer pacer;
    bool stopped = false;
    backend.scanText(table, field, [&](std::string_view text) {
        // keepGoing is asked only when the pacer is due, first at the first record; a false answer
        // stops the scan.
        if (pacer.due() && !keepGoing()) {
            stopped = true;
            return false;
        }
        // A refused cut leaves pieces empty, so a sample of that record is kept with no pieces.
        if (cutter.cut(text, pieces))
            tally.add(pieces, check);
        else
            tally.addUncut();
        // Samples are the first sampleCount records in scan order, kept whether or not they cut.
        if (counts.samples.size() < sampleCount) {
            SampleRecord sample{QString::fromUtf8(text.data(), qsizetype(text.size())), {}};
            for (std::string_view piece : pieces)
                sample.pieces << QString::fromUtf8(piece.data(), qsizetype(piece.size()));
            counts.samples.push_back(std::move(sample));
        }
        return true;
    });
    // A stopped pass returns nothing rather than partial counts, so no plan rests on part of the
    // table.
    if (stopped)
        return std::nullopt;
    counts.tallied(tally);
    return counts;
}

} // namespace

void PieceCounts::tallied(const engine::PieceTally& tally) {
    // Index n of byPieces is a piece count; empty counts are skipped, so widest ends as the
    // largest count any record has: byPieces {0, 4, 0, 2} gives records 6 and widest 3.
    for (std::size_t n = 0; n < tally.byPieces.size(); ++n) {
        if (tally.byPieces[n] == 0)
            continue;
        recordsByPieces[n] = tally.byPieces[n];
        records += tally.byPieces[n];
        widest = n;
    }
    // Assigned every time, so no earlier refusal survives a clean tally.
    pieceRefusal = refusalText(tally);
    uncutRecords = tally.uncutRecords;
    uncut = tally.uncut;
}

std::optional<PieceCounts> countPieces(engine::Backend& backend, const engine::TableRef& table,
                                       const QString& field, const Cutter& cutter,
                                       std::size_t sampleCount,
                                       const std::function<bool()>& keepGoing) {
    // Any positive sampleCount takes the sampling pass, which cuts every value here; zero lets the
    // backend tally, possibly without cutting.
    if (sampleCount > 0)
        return countWithSamples(backend, table, field, cutter, sampleCount, keepGoing);
    // The run's pass: the engine counts, and may do so without cutting.
    engine::PieceTally tally;
    Pacer pacer;
    if (!backend.tallyPieces(table, field, cutter.pieceCutter(), cutter.rule(),
                             backend.pieceCheck(table), tally,
                             [&] { return !pacer.due() || keepGoing(); }))
        return std::nullopt;
    PieceCounts counts;
    counts.tallied(tally);
    return counts;
}

namespace {

[[noreturn]] void refuseWidth(engine::Backend& backend, const engine::TableRef& table,
                              qint64 needed, std::size_t present) {
    // The message names the needed count, the table, the backend's maximum and the columns already
    // present.
    throw SplitRefused(QCoreApplication::translate(
                           "Tarrowind", "The values would need %1 new fields, but the table \"%2\" "
                                        "can hold at most %3 fields and already has %4. Nothing "
                                        "was changed.")
                           .arg(needed)
                           .arg(table.name)
                           .arg(backend.maxColumns())
                           .arg(present));
}

// k when `name` is the label followed by the number k as newColumnNames writes it; else 0.
qint64 numberAfterLabel(const engine::Backend& backend, const QString& name, const QString& label) {
    // The name must be longer than the label and begin with it under the backend's comparison:
    // with label "PART", "PART12" gives 12 and "PART" alone gives 0.
    if (name.size() <= label.size() || !backend.sameIdentifier(name.left(label.size()), label))
        return 0;
    const QString digits = name.mid(label.size());
    // A leading zero gives 0, since newColumnNames never writes one: "PART07" is not
    // label-numbered.
    if (digits.startsWith(QLatin1Char('0')))
        return 0;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    // Digits too many for qint64 fail toLongLong and give 0.
    return ok ? number : 0;
}

} // namespace

ColumnPlan planColumns(engine::Backend& backend, const engine::TableRef& table,
                       const QString& field, const QString& label, int columnCount) {
    const std::vector<engine::ColumnInfo> columns = backend.columns(table);
    // Checked against columnCount alone first, before the present columns are counted.
    if (columnCount > backend.maxColumns())
        refuseWidth(backend, table, columnCount, columns.size());
    ColumnPlan plan;
    plan.names = newColumnNames(label, columnCount);
    for (const QString& name : plan.names)
        if (backend.sameIdentifier(name, field))
            throw SplitRefused(QCoreApplication::translate(
                                   "Tarrowind", "The label \"%1\" would give a new field the name "
                                                "\"%2\", which is the name of the field being "
                                                "split. Please choose another label.")
                                   .arg(label, name));
    // Generated names already in the table go to existing and add no width in the count below.
    for (const QString& name : plan.names) {
        const bool exists = std::any_of(columns.begin(), columns.end(), [&](const auto& column) {
            return backend.sameIdentifier(column.name, name);
        });
        if (exists)
            plan.existing << name;
    }
    // Width after the split: 10 columns now and 4 new names of which 1 exists give 13, which is
    // compared with maxColumns.
    const qint64 after = qint64(columns.size()) + plan.names.size() - plan.existing.size();
    if (after > backend.maxColumns())
        refuseWidth(backend, table, plan.names.size(), columns.size());
    // Columns numbered past columnCount under the same label, such as PART5 when 3 are planned, go
    // to leftover.
    for (const engine::ColumnInfo& column : columns)
        if (numberAfterLabel(backend, column.name, label) > columnCount)
            plan.leftover << column.name;
    return plan;
}

namespace {

// The names the person gave: each a new field, and at least as many as the values need.
ColumnPlan planNamedColumns(engine::Backend& backend, const engine::TableRef& table,
                            const QString& field, const QStringList& names, int columnCount) {
    // Fewer names than columnCount are refused; more are allowed and all of them stay in the plan.
    if (names.size() < columnCount)
        throw SplitRefused(QCoreApplication::translate(
                               "Tarrowind", "The values need %1 new fields, but %2 names were "
                                            "given for them. Nothing was changed.")
                               .arg(columnCount)
                               .arg(names.size()));
    const std::vector<engine::ColumnInfo> columns = backend.columns(table);
    // Every given name must be new; a name matching the field being split is called out as such in
    // the message.
    for (const QString& name : names)
        for (const engine::ColumnInfo& column : columns)
            if (backend.sameIdentifier(column.name, name))
                throw SplitRefused(
                    QCoreApplication::translate(
                        "Tarrowind", "The table already has a field named \"%1\"%2; the names "
                                     "given must be new. Nothing was changed.")
                        .arg(column.name, backend.sameIdentifier(column.name, field)
                                              ? QCoreApplication::translate(
                                                    "Tarrowind", " (the field being split)")
                                              : QString()));
    // Every name counts as added, since none may exist: 10 columns and 4 names need a maxColumns
    // of at least 14.
    if (qint64(columns.size()) + names.size() > backend.maxColumns())
        refuseWidth(backend, table, names.size(), columns.size());
    ColumnPlan plan;
    plan.names = names;
    return plan;
}

} // namespace

ColumnPlan planColumns(engine::Backend& backend, const engine::TableRef& table,
                       const QString& field, const SplitChoices& choices, int columnCount) {
    // Given names take precedence, and the label is then not used.
    if (!choices.names.isEmpty())
        return planNamedColumns(backend, table, field, choices.names, columnCount);
    return planColumns(backend, table, field, choices.label, columnCount);
}

void checkBeforeChange(engine::Backend& backend, const engine::TableRef& table,
                       const ColumnPlan& plan, const PieceCounts& counts) {
    // The engine's obstacle check runs inside asRefusal, so its NotSplittable errors reach the
    // caller as refusals.
    asRefusal([&] {
        if (const std::optional<QString> obstacle =
                backend.splitObstacle(table, plan.existing, plan.names))
            throw SplitRefused(*obstacle);
    });
    // Checked after the engine's obstacles, so an obstacle is reported first when both apply.
    if (counts.pieceRefusal)
        throw SplitRefused(*counts.pieceRefusal);
}

void asRefusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const engine::EngineError& error) {
        // Other engine errors are rethrown unchanged; only NotSplittable becomes a SplitRefused
        // that carries the error's description.
        if (error.number() != engine::ErrorNumber::NotSplittable)
            throw;
        throw SplitRefused(error.description());
    }
}

} // namespace tw::split
