// The sync, in a module of its own: the program loads it, and with it libcurl, libxml2 and
// libsecret, only for a sync.

#include "abgleich.h"

#include "module.h"

extern "C" {

__attribute__((visibility("default"))) Abgleichen adressen_abgleichen;

void adressen_abgleichen(const abgleich::Abgleichauftrag* auftrag, std::vector<std::string>* bericht) {
    *bericht = abgleich::berichtZeilen(abgleich::abgleichen(*auftrag));
}
}
