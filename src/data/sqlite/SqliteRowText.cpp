/*
 * Turns a SQLite value into the bytes that the split reads: text and blobs as their raw bytes,
 * integers in decimal, floats through valueText, and Null as nothing.
 */
#include "SqliteRowText.h"

#include "../ValueText.h"

namespace tw::data {

void appendValueText(sqlite3_value* value, std::string& out) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
        // A zero-length value may give a null pointer, so an empty string is used in its place.
        out.append(data ? data : "", std::size_t(sqlite3_value_bytes(value)));
        return;
    }
    case SQLITE_INTEGER:
        out += std::to_string(sqlite3_value_int64(value));
        return;
    default:
        out += valueText(QVariant(sqlite3_value_double(value))).toStdString();
        return;
    }
}

} // namespace tw::data
