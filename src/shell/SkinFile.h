#pragma once

#include <QString>
#include <optional>

namespace tw::shell {

// Whether the text is a Qt style sheet made of rules ("selector { name: value; ... }").
// Qt itself only warns on the console about a sheet it cannot parse and then draws the
// widget unstyled, so the skin is checked here before it is applied.
bool isStyleSheet(const QString& text);

// The skin file's text when it can be read as UTF-8 and is a style sheet; nothing otherwise.
std::optional<QString> readSkinFile(const QString& path);

} // namespace tw::shell
