#pragma once

#include <QStringList>
#include <QTextStream>
#include <QVariant>
#include <vector>

namespace tw::cli {

// Comma-separated rows: fields with a comma, quote or line break are quoted with the quote
// doubled; Null is an empty field; bytes are written as hexadecimal.
class CsvWriter {
  public:
    explicit CsvWriter(QTextStream& out) : out_(out) {}
    void writeHeader(const QStringList& names);
    void writeRow(const std::vector<QVariant>& values);

    static QString field(const QString& text);

  private:
    QTextStream& out_;
};

} // namespace tw::cli
