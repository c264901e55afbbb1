#pragma once

#include <QString>

#include <string_view>
#include <vector>

namespace tw::engine {

// Decodes `utf8` into `text` and notes in `offsets` the byte where each UTF-16 unit's character
// begins, with one more entry for the end, so that a match found in the text maps back onto
// the bytes exactly. A byte that begins no valid UTF-8 sequence becomes one U+FFFD of its own:
// text that is not UTF-8 still maps back byte for byte, and nothing of it is lost.
void decodeWithOffsets(std::string_view utf8, QString& text, std::vector<std::size_t>& offsets);

} // namespace tw::engine
