// Any bytes as a CardDAV server's answer: the multistatus reader reads it or refuses it with
// NetzFehler, the check for a refused sync token answers without throwing, and no answer is
// both a refusal and a multistatus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dav.h"
#include "http.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    const std::string xml(reinterpret_cast<const char*>(daten), groesse);
    bool gelesen = false;
    try {
        abgleich::mehrfachstatusLesen(xml);
        gelesen = true;
    } catch (const abgleich::NetzFehler&) {
    }
    if (abgleich::tokenAbgelehnt(xml) && gelesen)
        std::abort();
    return 0;
}
