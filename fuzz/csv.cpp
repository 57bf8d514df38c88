// Any bytes as a CSV file: the reader either reads it or refuses it with LeseFehler, and every
// entry it gives is valid UTF-8 without NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "csv.h"
#include "zeichensatz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    using namespace austausch;
    try {
        const Gelesen g = csvLesen({reinterpret_cast<const char*>(daten), groesse});
        for (const Datensatz& d : g.datensaetze) {
            const Eintrag& e = d.eintrag;
            for (const std::string* s : {&e.nummer, &e.vorname, &e.nachname, &e.wohnort,
                                         &e.strasse, &e.email, &e.datum})
                if (!gueltigesUtf8(*s) || s->find('\0') != std::string::npos)
                    std::abort();
        }
    } catch (const LeseFehler&) {
    }
    return 0;
}
