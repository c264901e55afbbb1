/*
 * Default textUtf8: converts the value's text and keeps the copy in the reader.
 */
#include "engine/RowReading.h"

#include "engine/ValueText.h"

namespace tw::engine {

std::string_view RowReader::textUtf8() {
    text_ = valueText(value()).toStdString();
    return text_;
}

} // namespace tw::engine
