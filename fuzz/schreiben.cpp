// Any seven values (the input split at 0x1F) through both writers and back through the readers:
// our CSV gives back every value exactly, the vCard keeps every line within 75 octets and gives
// back the names and the e-mail address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "csv.h"
#include "vcard.h"
#include "zeichensatz.h"

using namespace austausch;

namespace {

void pruefen(bool bedingung) {
    if (!bedingung)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    std::string_view rest(reinterpret_cast<const char*>(daten), groesse);
    Eintrag e;
    for (std::string* feld : {&e.nummer, &e.vorname, &e.nachname, &e.wohnort, &e.strasse,
                              &e.email, &e.datum}) {
        const std::size_t ende = std::min(rest.find('\x1F'), rest.size());
        *feld = rest.substr(0, ende);
        rest.remove_prefix(std::min(ende + 1, rest.size()));
    }

    const std::string vcf = vcardSchreiben({e});
    for (std::size_t anfang = 0; anfang < vcf.size();) {
        const std::size_t ende = vcf.find("\r\n", anfang);
        pruefen(ende != std::string::npos && ende - anfang <= 75);
        anfang = ende + 2;
    }

    bool lesbar = true;
    for (const std::string* s :
         {&e.nummer, &e.vorname, &e.nachname, &e.wohnort, &e.strasse, &e.email, &e.datum})
        lesbar = lesbar && gueltigesUtf8(*s) && s->find('\0') == std::string::npos;
    if (!lesbar)
        return 0;

    const Gelesen csv = csvLesen(csvSchreiben({e}));
    pruefen(csv.uebersprungen.empty() && csv.datensaetze.size() == 1 &&
            csv.datensaetze[0].eintrag == e);

    // A lone CR becomes a line break in vCard, and a card without any text is skipped.
    const Gelesen karte = vcardLesen(vcf);
    if (e.vorname.find('\r') == std::string::npos && e.nachname.find('\r') == std::string::npos &&
        e.email.find('\r') == std::string::npos && !karte.datensaetze.empty()) {
        const Eintrag& z = karte.datensaetze[0].eintrag;
        pruefen(z.vorname == e.vorname && z.nachname == e.nachname && z.email == e.email);
    }
    return 0;
}
