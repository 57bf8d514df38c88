/*
 * Turns an errno number into a short German reason by a plain switch; a number without a case
 * gives the number and the system's own text. The reasons carry no full stop, as dateiFehler sets
 * them at the end of its message after a colon.
 */
#include "systemmeldung.h"

#include <cerrno>
#include <cstring>

std::string systemMeldung(int fehler) {
    switch (fehler) {
        case ENOENT:
            return "Datei oder Ordner nicht gefunden";
        case EACCES:
            return "Zugriff verweigert";
        case EPERM:
            return "Vorgang nicht erlaubt";
        // Also reached without a failed call: dateiLesen passes EISDIR itself, since open succeeds
        // on a folder for reading.
        case EISDIR:
            return "ist ein Ordner";
        case ENOTDIR:
            return "ein Teil des Pfads ist kein Ordner";
        case EIO:
            return "Ein-/Ausgabefehler";
        case ENOSPC:
            return "kein Platz mehr auf dem Datenträger";
        case EDQUOT:
            return "Speicherkontingent überschritten";
        case EROFS:
            return "Dateisystem ist nur lesbar";
        case EEXIST:
            return "Datei gibt es schon";
        case ENAMETOOLONG:
            return "Dateiname zu lang";
        case ELOOP:
            return "zu viele symbolische Verknüpfungen";
        case EFBIG:
            return "Datei zu groß";
        case ENOMEM:
            return "zu wenig Arbeitsspeicher";
        case EBUSY:
            return "Gerät oder Datei ist belegt";
        case EXDEV:
            return "Verschieben über Dateisysteme hinweg nicht möglich";
        case ETXTBSY:
            return "Datei ist in Benutzung";
        case EMFILE:
        case ENFILE:
            return "zu viele offene Dateien";
        case EINVAL:
            return "ungültiges Argument";
        case ENXIO:
            return "Gerät nicht vorhanden";
        // On Linux EWOULDBLOCK is the same number, so a case for it as well would not compile.
        case EAGAIN:
            return "Ressource vorübergehend nicht verfügbar";
        default:
            return "Systemfehler " + std::to_string(fehler) + " (" + std::strerror(fehler) + ")";
    }
}
