#include "engines/sqlite/SqliteRowText.h"

#include "engine/ValueText.h"

namespace tw::sqlite {

std::string_view valueUtf8(sqlite3_value* value) {
    // sqlite3_value_text converts from the file's own encoding (UTF-16 files exist); on a UTF-8
    // file it hands out SQLite's own bytes without copying.
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return std::string_view(data ? data : "", std::size_t(sqlite3_value_bytes(value)));
}

void appendValueText(sqlite3_value* value, std::string& out) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return;
    case SQLITE_TEXT:
        out += valueUtf8(value);
        return;
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
        out.append(data ? data : "", std::size_t(sqlite3_value_bytes(value)));
        return;
    }
    case SQLITE_INTEGER:
        out += std::to_string(sqlite3_value_int64(value));
        return;
    default:
        out += engine::valueText(QVariant(sqlite3_value_double(value))).toStdString();
        return;
    }
}

} // namespace tw::sqlite
