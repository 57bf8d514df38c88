#include "fehlerschutz.h"

#include <cstdlib>
#include <exception>

#include "hauptfenster.h"

void abgesichert(Hauptfenster& fenster, const std::function<void()>& handler) noexcept {
    std::string meldung;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        meldung = e.what();
    } catch (...) {
        meldung = "Unbekannter Fehler";
    }
    try {
        fenster.fehlerDialog(meldung);
    } catch (...) {
        // Not even the error can be shown (out of memory): ending is safer than going on blind.
        std::abort();
    }
}

std::string fehlerDialogText(std::string_view meldung) {
    std::string text(meldung);
    if (text.empty() || text.back() != '.')
        text += '.';
    text += "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.";
    return text;
}
