#include "fehlerschutz.h"

#include <cstdlib>
#include <exception>

#include "datenbankfehler.h"
#include "hauptfenster.h"

std::optional<std::string> fehlerVon(const std::function<void()>& aufruf) {
    try {
        aufruf();
        return std::nullopt;
    } catch (const DatenbankFehler& e) {
        // As the design's dialogs say it: a failed statement names the connection it ran on.
        if (e.quelle() == DatenbankFehler::Quelle::Anweisung)
            return std::string(Verbindungsname) + " : " + e.what();
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unbekannter Fehler";
    }
}

void abgesichert(Hauptfenster& fenster, const std::function<void()>& handler) noexcept {
    const std::optional<std::string> meldung = fehlerVon(handler);
    if (!meldung)
        return;
    try {
        fenster.fehlerDialog(*meldung);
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
