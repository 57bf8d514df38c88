#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace austausch {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool gueltigesUtf8(std::string_view text);

// The text converted from the named character set to UTF-8; nothing when the set is unknown or the
// bytes are not valid in it.
std::optional<std::string> nachUtf8(std::string_view text, const std::string& zeichensatz);

}  // namespace austausch
