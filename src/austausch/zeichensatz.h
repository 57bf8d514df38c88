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

// The text as it may go to a terminal: control characters (C0, DEL, C1) and bytes that are not
// UTF-8 written as \xNN (a C1 character as \u00NN), a backslash as it is. Everything else,
// umlauts and emoji included, stays.
std::string sichtbar(std::string_view text);

}  // namespace austausch
