/*
 * Writes header names and rows of values as comma-separated lines on a caller's text stream, each
 * ended by "\n". Text goes through field(), which quotes only when needed; byte values skip it and
 * are written as hexadecimal.
 */
#include "cli/CsvWriter.h"

#include "engine/ValueText.h"

namespace tw::cli {

QString CsvWriter::field(const QString& text) {
    // Other text, leading spaces included, is written unquoted.
    const bool needsQuotes = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                             text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!needsQuotes)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    // He said "hi", becomes "He said ""hi"",".
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void CsvWriter::writeHeader(const QStringList& names) {
    QStringList fields;
    for (const QString& name : names)
        fields << field(name);
    out_ << fields.join(QLatin1Char(',')) << '\n';
}

void CsvWriter::writeRow(const std::vector<QVariant>& values) {
    QStringList fields;
    for (const QVariant& value : values) {
        // Hex digits hold no comma, quote or line break, so they are never quoted.
        if (value.typeId() == QMetaType::QByteArray)
            fields << QString::fromLatin1(value.toByteArray().toHex());
        else
            fields << field(tw::engine::valueText(value));
    }
    out_ << fields.join(QLatin1Char(',')) << '\n';
}

} // namespace tw::cli
