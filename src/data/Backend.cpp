#include "Backend.h"

#include "ValueText.h"

namespace tw::data {

std::string_view RowReader::textUtf8() {
    text_ = valueText(value()).toStdString();
    return text_;
}

void RowWriter::writeUtf8(const RowKey& key, const std::vector<std::string_view>& values) {
    std::vector<std::optional<QString>> texts;
    texts.reserve(values.size());
    for (std::string_view value : values)
        texts.emplace_back(QString::fromUtf8(value.data(), qsizetype(value.size())));
    write(key, texts);
}

std::function<QString()> RowWriter::lastStatementLater() const {
    return [text = lastStatementText()] { return text; };
}

void Backend::scanText(const QString& table, const QString& column,
                       const std::function<bool(std::string_view)>& visit) {
    const std::unique_ptr<RowReader> reader = readColumn(table, column);
    while (reader->next())
        if (!visit(reader->textUtf8()))
            return;
}

PieceWriteResult Backend::writePieces(const QString& table, const QString& field,
                                      const QStringList& columns, const PieceCutter& cut,
                                      PieceProgress& progress) {
    const std::unique_ptr<RowWriter> writer = prepareWriter(table, columns);
    const std::unique_ptr<RowReader> reader = readColumn(table, field);
    const std::function<std::function<QString()>()> lastStatement = [&] {
        return writer->lastStatementLater();
    };
    PieceWriteResult result;
    std::vector<std::string_view> pieces;
    while (reader->next()) {
        cut(reader->textUtf8(), pieces);
        if (!pieces.empty()) {
            writer->writeUtf8(reader->key(), pieces);
            ++result.recordsWritten;
        }
        progress.recordDone(++result.records);
        if (!progress.pause(lastStatement)) {
            result.stopped = true;
            break;
        }
    }
    if (result.recordsWritten > 0)
        result.lastStatement = writer->lastStatementLater();
    return result;
}

} // namespace tw::data
