/*
 * Writes a whole table as CSV: first the cursor's column names as the header, then each row's
 * values, stopping early once writing to out fails.
 */
#include "cli/DumpTable.h"

#include "cli/CsvWriter.h"
#include "cli/ToolOutput.h"

#include <memory>
#include <vector>

namespace tw::cli {

void dumpTable(engine::Backend& database, const QString& table, QTextStream& out) {
    const std::unique_ptr<engine::Cursor> rows =
        database.readRows({database.tableNamed(table), {}});
    CsvWriter csv(out);
    QStringList header;
    for (int c = 0; c < rows->columnCount(); ++c)
        header << rows->columnName(c);
    csv.writeHeader(header);
    // One buffer is reused for every row, sized once from the cursor's column count.
    std::vector<QVariant> values(std::size_t(rows->columnCount()));
    // The output check comes before each fetch, so a reader that went away ends the read instead
    // of pulling the rest of the table.
    while (!outputFailed(out) && rows->next()) {
        for (int c = 0; c < rows->columnCount(); ++c)
            values[std::size_t(c)] = rows->value(c);
        csv.writeRow(values);
    }
}

} // namespace tw::cli
