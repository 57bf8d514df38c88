// Any bytes as a vCard file: the reader either reads it or refuses it with LeseFehler, and
// every entry it gives is valid UTF-8 without NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vcard.h"
#include "zeichensatz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    using namespace austausch;
    try {
        const Gelesen g = vcardLesen({reinterpret_cast<const char*>(daten), groesse});
        for (const Datensatz& d : g.datensaetze)
            for (const std::string* s : {&d.eintrag.vorname, &d.eintrag.nachname,
                                         &d.eintrag.wohnort, &d.eintrag.strasse, &d.eintrag.email})
                if (!gueltigesUtf8(*s) || s->find('\0') != std::string::npos)
                    std::abort();
    } catch (const LeseFehler&) {
    }
    return 0;
}
