#pragma once

#include <string>

// Names the running application as its menu entry does, so that task bars match its windows
// to the entry.
void anwendungBenennen();

// The result of a call started from the menu, for a user who never sees a terminal: a dialog
// with the German report, an error icon when it failed. Returns when the dialog is closed.
void ergebnisZeigen(const char* programm, const std::string& titel, const std::string& text,
                    bool fehler);
