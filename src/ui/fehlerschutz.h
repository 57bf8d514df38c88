#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class Hauptfenster;

// The name the window gives the database connection in its error messages.
inline constexpr std::string_view Verbindungsname = "SQLite3Connection1";

// Runs `aufruf`: nothing when it ran through, else the message of what it threw as the window
// shows it ("Unbekannter Fehler" for anything that is not a std::exception).
std::optional<std::string> fehlerVon(const std::function<void()>& aufruf);

// Runs one handler; any exception it throws ends up in the window's top-level error dialog
// instead of escaping into the event loop. Never throws.
void abgesichert(Hauptfenster& fenster, const std::function<void()>& handler) noexcept;

// The error dialog's text: the message with a full stop added when missing, an empty line and
// the two lines about OK and Abort.
std::string fehlerDialogText(std::string_view meldung);
