#pragma once

#include <functional>
#include <string>
#include <string_view>

class Hauptfenster;

// Runs one handler; any exception it throws ends up in the window's top-level error dialog
// instead of escaping into the event loop. Never throws.
void abgesichert(Hauptfenster& fenster, const std::function<void()>& handler) noexcept;

// The error dialog's text: the message with a full stop added when missing, an empty line and
// the two lines about OK and Abort.
std::string fehlerDialogText(std::string_view meldung);
