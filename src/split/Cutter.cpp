#include "split/Cutter.h"

namespace tw::split {

namespace {

std::string separatorText(Separator separator, const QString& otherText) {
    switch (separator) {
    case Separator::Space:
        return " ";
    case Separator::Comma:
        return ",";
    case Separator::CommaSpace:
        return ", ";
    case Separator::LineBreak:
        return "\n";
    case Separator::Other:
        break;
    }
    return otherText.toStdString();
}

} // namespace

Cutter::Cutter(Separator separator, const QString& otherText)
    : lineBreak_(separator == Separator::LineBreak),
      separator_(separatorText(separator, otherText)) {}

void Cutter::cut(std::string_view value, std::vector<std::string_view>& pieces) const {
    pieces.clear();
    if (value.empty())
        return;
    if (separator_.empty()) {
        pieces.push_back(value);
        return;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = separator_.size() == 1 ? value.find(separator_[0], start)
                                                         : value.find(separator_, start);
        if (found == std::string_view::npos)
            break;
        std::size_t end = found;
        // CR LF is one separator; the CR belongs to it only when it is inside this piece.
        if (lineBreak_ && end > start && value[end - 1] == '\r')
            --end;
        pieces.push_back(value.substr(start, end - start));
        start = found + separator_.size();
    }
    pieces.push_back(value.substr(start));
}

QStringList Cutter::cut(const QString& value) const {
    const std::string utf8 = value.toStdString();
    std::vector<std::string_view> pieces;
    cut(utf8, pieces);
    QStringList result;
    for (std::string_view piece : pieces)
        result << QString::fromUtf8(piece.data(), qsizetype(piece.size()));
    return result;
}

engine::PieceCutter Cutter::pieceCutter() const {
    return [self = *this](std::string_view value, std::vector<std::string_view>& pieces) {
        self.cut(value, pieces);
    };
}

engine::CutRule Cutter::rule() const {
    return {QByteArray::fromStdString(separator_), lineBreak_};
}

} // namespace tw::split
