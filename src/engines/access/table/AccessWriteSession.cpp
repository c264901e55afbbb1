#include "engines/access/table/AccessWriteSession.h"

#include "engines/access/table/AccessCursors.h"
#include "engines/access/undo/AccessUndo.h"

namespace tw::access {

namespace {

RowPosition positionOf(const engine::RowKey& key) {
    return RowPosition::fromPointer(std::uint32_t(key.id));
}

class PieceWriter final : public engine::RowWriter {
  public:
    PieceWriter(TableWriter& table, std::vector<const ColumnDef*> columns)
        : table_(table), columns_(std::move(columns)) {}

    void writeUtf8(const engine::RowKey& key,
                   const std::vector<std::string_view>& values) override {
        texts_.resize(values.size());
        views_.assign(columns_.size(), std::nullopt);
        for (std::size_t k = 0; k < values.size() && k < columns_.size(); ++k) {
            texts_[k] = QString::fromUtf8(values[k].data(), qsizetype(values[k].size()));
            views_[k] = QStringView(texts_[k]);
        }
        table_.writeText(positionOf(key), columns_, views_);
    }

  private:
    TableWriter& table_;
    std::vector<const ColumnDef*> columns_;
    std::vector<QString> texts_;
    std::vector<std::optional<QStringView>> views_;
};

} // namespace

AccessWriteSession::AccessWriteSession(const QString& path, const QString& password,
                                       const QString& table,
                                       std::shared_ptr<AccessDatabase> original,
                                       std::function<void()> committed)
    : table_(table), original_(std::move(original)), committed_(std::move(committed)),
      writer_(std::make_unique<AccessWriter>(path, password, table)) {}

AccessWriter& AccessWriteSession::writer() {
    if (!writer_)
        throw engine::EngineError(
            engine::ErrorNumber::NotOpen,
            QStringLiteral("The changes to '%1' were already ended.").arg(table_));
    return *writer_;
}

void AccessWriteSession::addTextColumn(const QString& column) {
    writer().table().addTextColumn(column);
}

void AccessWriteSession::dropColumn(const QString& column) {
    writer().table().dropColumn(column);
}

std::unique_ptr<engine::RowReader> AccessWriteSession::readColumn(const QString& column) {
    return makeRowReader(original_, table_, column);
}

std::unique_ptr<engine::RowWriter> AccessWriteSession::prepareWriter(const QStringList& columns) {
    std::vector<const ColumnDef*> targets;
    for (const QString& name : columns) {
        const ColumnDef* column = writer().table().definition().column(name);
        if (!column)
            throw engine::EngineError(
                engine::ErrorNumber::ColumnNotFound,
                QStringLiteral("The table '%1' has no field '%2'.").arg(table_, name));
        targets.push_back(column);
    }
    return std::make_unique<PieceWriter>(writer().table(), std::move(targets));
}

engine::SplitApplied AccessWriteSession::applySplit(const engine::SplitWork& work,
                                                    engine::SplitProgress& progress) {
    for (const QString& column : work.drop) {
        progress.columnChanging(true, column);
        dropColumn(column);
    }
    for (const QString& column : work.add) {
        progress.columnChanging(false, column);
        addTextColumn(column);
    }
    return writer().splitInto(work.field, work.add, work.cut, &progress, storedCutOf(work.rule));
}

void AccessWriteSession::keepForUndo(const engine::SplitWork& work, qint64 records) {
    undo_ = engine::UndoEntry{table_,
                              engine::UndoEntry::State::Complete,
                              QDateTime::currentDateTimeUtc(),
                              work.add,
                              work.drop,
                              records};
    backupProblem_ = backupObstacle(writer().target());
    if (!backupProblem_)
        writer().keepOriginalAs(backupPathFor(writer().target()));
}

void AccessWriteSession::undoCommitted() {
    if (!undo_ || target_.isEmpty())
        return;
    if (backupProblem_) {
        forgetUndoAt(target_); // what an earlier split kept no longer goes with this file
        throw engine::EngineError(engine::ErrorNumber::NotSplittable,
                                  QStringLiteral("the file as it was could not be kept: ") +
                                      *backupProblem_);
    }
    writeUndoNote(target_, *undo_);
}

void AccessWriteSession::commit() {
    target_ = writer().target();
    try {
        writer().commit();
        if (!backupProblem_)
            backupProblem_ = writer().backupProblem();
    } catch (const engine::EngineError& error) {
        // The file was replaced all the same: what is read from now on is the new one.
        if (error.number() == engine::ErrorNumber::NotDurable) {
            writer_.reset();
            if (committed_)
                committed_();
        }
        throw;
    }
    writer_.reset();
    if (committed_)
        committed_();
}

void AccessWriteSession::rollback() {
    writer_.reset();
}

} // namespace tw::access
