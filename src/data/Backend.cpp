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

} // namespace tw::data
