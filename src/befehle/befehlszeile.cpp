#include "befehlszeile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>

#include "abgleich.h"
#include "adressbuch.h"
#include "aufruf.h"
#include "austausch.h"
#include "befehlsfehler.h"
#include "spalten.h"
#include "sqlite3connection.h"
#include "uhr.h"
#include "zeichensatz.h"

namespace befehle {
namespace {

Status oeffnen(const Auftrag& auftrag, Oberflaeche& oberflaeche);
Status neu(const Auftrag& auftrag, Oberflaeche& oberflaeche);
Status menue(const Auftrag& auftrag, Oberflaeche& oberflaeche);
Status sichern(const Auftrag& auftrag, Oberflaeche& oberflaeche);
Status importieren(const Auftrag& auftrag, Oberflaeche& oberflaeche);
Status exportieren(const Auftrag& auftrag, Oberflaeche& oberflaeche);
Status abgleichen(const Auftrag& auftrag, Oberflaeche& oberflaeche);
Status menueAbgleich(const Auftrag& auftrag, Oberflaeche& oberflaeche);
Status hilfe(const Auftrag& auftrag, Oberflaeche& oberflaeche);
Status version(const Auftrag& auftrag, Oberflaeche& oberflaeche);

// One way to call the program. `option` selects it (none for the plain call), `wert` names
// the option's value; `form` and `hilfe` are its lines in --help and so in the man page.
struct Aufruf {
    const char* option;
    char kurz;
    const char* wert;
    const char* form;
    const char* hilfe;
    bool mitForce;
    Status (*ausfuehren)(const Auftrag&, Oberflaeche&);
};

// A new call is one more row here; only the plain call and --new open the window.
constexpr Aufruf Aufrufe[] = {
    {nullptr, 0, nullptr, "adressen [DATEI]",
     "öffnet DATEI im Fenster, ohne DATEI\n"
     "„Adressen.db“ im aktuellen Ordner; eine\n"
     "fehlende DATEI wird nicht angelegt",
     false, oeffnen},
    {"new", 0, nullptr, "adressen --new [DATEI]",
     "legt DATEI als neues, leeres Adressbuch an\n"
     "und öffnet es; ohne DATEI „Adressen.db“ im\n"
     "persönlichen Ordner, das auch dann geöffnet\n"
     "wird, wenn es schon besteht",
     false, neu},
    {"menu", 0, nullptr, "adressen --menu [DATEI]",
     "so startet der Menüeintrag: öffnet DATEI,\n"
     "ohne DATEI „Adressen.db“ im persönlichen\n"
     "Ordner, beim ersten Start als neues, leeres\n"
     "Adressbuch angelegt",
     false, menue},
    {"backup", 0, "ZIEL", "adressen --backup ZIEL [DATEI]",
     "kopiert das Adressbuch DATEI (sonst\n"
     "„Adressen.db“) nach ZIEL, auch während es\n"
     "geöffnet ist; --force überschreibt ein\n"
     "vorhandenes ZIEL",
     true, sichern},
    {"import", 0, "QUELLE", "adressen --import QUELLE [DATEI]",
     "fügt die Einträge der vCard- oder CSV-Datei\n"
     "QUELLE dem Adressbuch DATEI (sonst\n"
     "„Adressen.db“) hinzu und nennt die ersten\n"
     "übersprungenen jedes Grundes mit Zeile;\n"
     "--alle nennt jeden",
     false, importieren},
    {"export", 0, "ZIEL", "adressen --export ZIEL [DATEI]",
     "schreibt alle Einträge nach Nummer geordnet\n"
     "nach ZIEL, als vCard 3.0 (.vcf) oder CSV\n"
     "(.csv); --force überschreibt ein\n"
     "vorhandenes ZIEL",
     true, exportieren},
    {"sync", 0, nullptr, "adressen --sync [URL] [DATEI]",
     "gleicht DATEI (sonst „Adressen.db“) mit\n"
     "dem CardDAV-Adressbuch unter URL ab und\n"
     "merkt sich URL und Benutzer; ohne URL mit\n"
     "dem zuletzt verbundenen; --force verbindet\n"
     "neu und erlaubt, mehr als die Hälfte zu\n"
     "löschen",
     true, abgleichen},
    {"menu-sync", 0, nullptr, "adressen --menu-sync",
     "so startet die Menüaktion „Abgleichen“:\n"
     "gleicht „Adressen.db“ im persönlichen\n"
     "Ordner ab wie --sync und zeigt das Ergebnis\n"
     "in einem Fenster",
     false, menueAbgleich},
    {"help", 'h', nullptr, "adressen --help", "zeigt diese Hilfe", false, hilfe},
    {"version", 'v', nullptr, "adressen --version", "zeigt die Version", false, version},
};

// Options that go with a call rather than choose one.
constexpr const char* Schalter[] = {"force", "alle"};

// The columns of Namen, one line each.
std::string tabellenhilfe() {
    std::string text = "Tabelle Namen:\n";
    for (const Spaltenbeschreibung& b : Spaltentabelle) {
        std::string name = b.name;
        name.resize(std::max<std::size_t>(name.size() + 1, 10), ' ');
        text += "  " + name + b.hilfe + "\n";
    }
    return text;
}

const char* const Nachwort =
    "\n"
    "Rückgabewert:\n"
    "  0         alles Verlangte ist erledigt\n"
    "  1         ein Fehler; die Meldung steht auf der Standardfehlerausgabe\n"
    "  2         falscher Aufruf\n"
    "\n"
    "Austausch:\n"
    "  --import liest vCard 2.1, 3.0 und 4.0 sowie CSV mit Semikolon, Komma oder\n"
    "  Tabulator. Die Spalten werden an ihrer Überschrift erkannt, deutsch oder\n"
    "  englisch, in beliebiger Folge (Vorname/First Name, Nachname/Last Name/Name,\n"
    "  Straße/Street/Home Address, PLZ/ZIP/Home ZipCode, Ort/Stadt/City/Home City,\n"
    "  E-Mail/Email/Primary Email, dazu ID, Wohnort, Datum); PLZ und Ort werden zu\n"
    "  „PLZ Ort“. Spalten mit Inhalt, die nicht übernommen werden, nennt der\n"
    "  Bericht. Neue\n"
    "  Einträge bekommen die nächsten freien Nummern und als Datum den Zeitpunkt\n"
    "  des Imports; eine CSV-Datei von --export behält Nummern und Datum, solange\n"
    "  keine der Nummern vergeben ist. Ein Eintrag, der schon im Adressbuch steht,\n"
    "  wird übersprungen. Ein Datensatz, der nicht lesbar ist, auch; der\n"
    "  Rückgabewert ist dann 1, die übrigen sind übernommen. Scheitert der Import\n"
    "  (gesperrte Datei, volle Platte, beschädigte QUELLE), bleibt das Adressbuch,\n"
    "  wie es war.\n"
    "\n"
    "Abgleich mit einem CardDAV-Server (Nextcloud, Radicale, Baïkal, iCloud …):\n"
    "  Der erste Aufruf adressen --sync https://anna@cloud.example.de/ verbindet\n"
    "  „Adressen.db“ mit dem Adressbuch des Benutzers anna (gefunden über\n"
    "  /.well-known/carddav; bei mehreren Adressbüchern die URL des gewünschten\n"
    "  angeben) und gleicht in beide Richtungen ab; danach genügt der Aufruf\n"
    "  ohne URL. Das Passwort steht nie im Aufruf, sondern in ~/.netrc, die nur\n"
    "  der Besitzer lesen darf:\n"
    "    machine cloud.example.de login anna password GEHEIM\n"
    "    chmod 600 ~/.netrc\n"
    "  Der Benutzer kann statt in der URL auch dort stehen. Ohne Eintrag dort\n"
    "  kommt das Passwort aus dem Schlüsselbund der Arbeitsumgebung, für den\n"
    "  Benutzer aus der URL oder aus ~/.netrc (eine Zeile ohne password):\n"
    "    secret-tool store --label=Adressen protocol https \\\n"
    "      server cloud.example.de user anna\n"
    "  Verschlüsselt wird immer (https://, Zertifikate des Systems); http:// nur\n"
    "  zu diesem Rechner.\n"
    "  Was nur eine Seite geändert hat, wird übernommen, auch Eigenschaft für\n"
    "  Eigenschaft; dieselbe Eigenschaft auf beiden Seiten geändert: die neuere\n"
    "  Änderung gilt, die andere nennt der Bericht und bewahrt das Adressbuch\n"
    "  (Tabelle AbgleichKonflikte). Auf einer Seite gelöscht, auf der anderen\n"
    "  geändert: der Eintrag bleibt. Würde ein Abgleich mehr als die Hälfte (und\n"
    "  mehr als zehn) der Einträge einer Seite löschen, hält er vorher an; mit\n"
    "  --force geht er weiter. Ein abgebrochener Abgleich wird einfach wiederholt.\n"
    "  Die Menüaktion „Abgleichen“ gleicht „Adressen.db“ im persönlichen Ordner\n"
    "  ab und zeigt das Ergebnis in einem Fenster.\n";

// The bytes of the character at `i`: a UTF-8 sequence, or one byte that is not UTF-8.
std::size_t zeichenLaenge(std::string_view text, std::size_t i) {
    for (std::size_t n = 1; n <= 4 && i + n <= text.size(); ++n)
        if (austausch::gueltigesUtf8(text.substr(i, n)))
            return n;
    return 1;
}

// An option as written: one character takes one dash, a word two.
std::string optionsname(std::string_view name) {
    const bool einZeichen = !name.empty() && zeichenLaenge(name, 0) == name.size();
    return (einZeichen ? "-" : "--") + std::string(name);
}

bool istSchalter(std::string_view name) {
    for (const char* schalter : Schalter)
        if (name == schalter)
            return true;
    return false;
}

// The call a name (long or short) selects, or none.
const Aufruf* aufrufNamens(std::string_view name) {
    for (const Aufruf& a : Aufrufe)
        if (a.option && (name == a.option || (a.kurz && name == std::string_view(&a.kurz, 1))))
            return &a;
    return nullptr;
}

const Aufruf& aufrufZu(const Auftrag& auftrag) {
    if (auftrag.option.empty())
        return Aufrufe[0];
    return *aufrufNamens(auftrag.option);
}

// The words of the call sorted into options with their values and the rest: long options
// with "--", characters of a word after "-" each its own option, a value after "=" or as the
// next word, nothing after "--" an option.
struct Gelesen {
    std::vector<const Aufruf*> gesetzt;  // in the order written, repeats kept
    std::vector<std::vector<std::string>> werte = std::vector<std::vector<std::string>>(
        std::size(Aufrufe));
    bool force = false;
    bool alle = false;
    std::vector<std::string> rest;
    // The first of each kind of mistake.
    std::optional<std::string> unbekannt, ohneWert, mitWert;
};

// Notes the option `name`; `wert` is what followed "=" in its word. Returns whether it takes
// the next word as its value.
bool option(Gelesen& g, const std::string& name, const std::optional<std::string>& wert) {
    const Aufruf* a = aufrufNamens(name);
    if (!a && !istSchalter(name)) {
        if (!g.unbekannt)
            g.unbekannt = name;
        return false;
    }
    if (a)
        g.gesetzt.push_back(a);
    else
        (name == "force" ? g.force : g.alle) = true;
    const bool mitWert = a && a->wert;
    if (!mitWert) {
        if (wert && !g.mitWert)
            g.mitWert = name;
        return false;
    }
    if (!wert)
        return true;
    g.werte[static_cast<std::size_t>(a - Aufrufe)].push_back(*wert);
    return false;
}

Gelesen zerlegen(const std::vector<std::string>& argumente) {
    Gelesen g;
    bool nurNochDateien = false;
    for (std::size_t i = 0; i < argumente.size(); ++i) {
        const std::string& argument = argumente[i];
        std::optional<std::string> nimmtWert;
        if (nurNochDateien || argument == "-" || !argument.starts_with('-')) {
            g.rest.push_back(argument);
        } else if (argument == "--") {
            nurNochDateien = true;
        } else if (argument.starts_with("--")) {
            const std::size_t gleich = argument.find('=');
            const std::string name =
                argument.substr(2, gleich == std::string::npos ? gleich : gleich - 2);
            std::optional<std::string> wert;
            if (gleich != std::string::npos)
                wert = argument.substr(gleich + 1);
            if (option(g, name, wert))
                nimmtWert = name;
        } else {
            // Several one-character options in one word; one that takes a value takes the
            // rest of the word.
            for (std::size_t pos = 1; pos < argument.size();) {
                const std::size_t laenge = zeichenLaenge(argument, pos);
                const std::string name = argument.substr(pos, laenge);
                pos += laenge;
                const bool gleich = pos < argument.size() && argument[pos] == '=';
                const Aufruf* a = aufrufNamens(name);
                if (a && a->wert && pos < argument.size()) {
                    option(g, name, argument.substr(gleich ? pos + 1 : pos));
                    break;
                }
                const bool letztes = pos == argument.size();
                if (option(g, name, gleich ? std::optional<std::string>("") : std::nullopt) &&
                    letztes)
                    nimmtWert = name;
                if (gleich)
                    break;
            }
        }
        if (nimmtWert) {
            if (i + 1 == argumente.size()) {
                if (!g.ohneWert)
                    g.ohneWert = *nimmtWert;
                break;
            }
            const Aufruf* a = aufrufNamens(*nimmtWert);
            g.werte[static_cast<std::size_t>(a - Aufrufe)].push_back(argumente[++i]);
        }
    }
    return g;
}

std::string mitHinweis(const std::string& meldung) {
    return meldung + " (Übersicht: adressen --help)";
}

}  // namespace

Auftrag lesen(const std::vector<std::string>& argumente) {
    const Gelesen g = zerlegen(argumente);
    if (g.unbekannt)
        throw AufrufFehler("Unbekannte Option „" + optionsname(*g.unbekannt) + "“.");
    if (g.ohneWert) {
        const Aufruf& a = *aufrufNamens(*g.ohneWert);
        throw AufrufFehler("Zu " + optionsname(a.option) + " fehlt " + a.wert + ".");
    }
    if (g.mitWert)
        throw AufrufFehler("Die Option „" + optionsname(*g.mitWert) + "“ nimmt keinen Wert.");

    const Aufruf* gewaehlt = &Aufrufe[0];
    // In the table's order, so that a wrong combination is named the same way however it
    // was written.
    for (const Aufruf& a : Aufrufe) {
        if (!a.option || std::ranges::find(g.gesetzt, &a) == g.gesetzt.end())
            continue;
        const std::string name = optionsname(a.option);
        if (a.ausfuehren == hilfe || a.ausfuehren == version)
            return Auftrag{a.option, {}, {}, false, false};
        if (gewaehlt->option)
            throw AufrufFehler(optionsname(gewaehlt->option) + " und " + name +
                               " gehen nicht zusammen.");
        if (a.wert) {
            const std::vector<std::string>& werte =
                g.werte[static_cast<std::size_t>(&a - Aufrufe)];
            if (werte.size() > 1)
                throw AufrufFehler(name + " steht mehrmals im Aufruf.");
            if (werte.front().empty())
                throw AufrufFehler("Zu " + name + " fehlt " + a.wert + ".");
        }
        gewaehlt = &a;
    }

    Auftrag auftrag{gewaehlt->option ? gewaehlt->option : "", {}, {}, g.force, g.alle};
    if (gewaehlt->wert)
        auftrag.wert = g.werte[static_cast<std::size_t>(gewaehlt - Aufrufe)].back();
    std::vector<std::string> dateien = g.rest;
    // --sync takes the URL as its first word when there is one.
    if (gewaehlt->ausfuehren == abgleichen && !dateien.empty() &&
        (dateien.size() > 1 || dateien[0].find("://") != std::string::npos)) {
        auftrag.wert = dateien.front();
        dateien.erase(dateien.begin());
        if (auftrag.wert.empty())
            throw AufrufFehler("Die URL ist leer.");
    }
    if (dateien.size() > 1)
        throw AufrufFehler("Nur eine DATEI ist möglich, nicht „" + dateien[0] + "“ und „" +
                           dateien[1] + "“.");
    if (!dateien.empty()) {
        if (dateien[0].empty())
            throw AufrufFehler("Der Name der DATEI ist leer.");
        auftrag.datei = dateien[0];
    }
    if (auftrag.alle && gewaehlt->ausfuehren != importieren)
        throw AufrufFehler("--alle gilt nur zusammen mit --import.");
    if (auftrag.force && !gewaehlt->mitForce) {
        std::string mitForce;
        for (const Aufruf& a : Aufrufe)
            if (a.mitForce)
                mitForce += (mitForce.empty() ? "" : " oder ") + optionsname(a.option);
        throw AufrufFehler("--force gilt nur zusammen mit " + mitForce + ".");
    }
    return auftrag;
}

std::string hilfetext() {
    std::size_t breite = 0;
    for (const Aufruf& a : Aufrufe)
        breite = std::max(breite, std::string_view(a.form).size() + 2);
    std::string text =
        "adressen – Adressbuch über der Tabelle Namen einer SQLite-Datei\n"
        "\nAufruf:\n";
    for (const Aufruf& a : Aufrufe) {
        std::string form = a.form;
        form.resize(std::max(form.size(), breite), ' ');
        text += "  " + form;
        for (const char c : std::string_view(a.hilfe)) {
            text += c;
            if (c == '\n')
                text += std::string(breite + 2, ' ');
        }
        text += '\n';
    }
    return text + '\n' + tabellenhilfe() + Nachwort;
}

namespace {

// One German line on standard error. File names and what files hold may carry control
// characters; they are shown, not sent to the terminal.
Status melden(Status status, const std::string& meldung) {
    std::fputs(("adressen: " + austausch::sichtbar(meldung) + "\n").c_str(), stderr);
    return status;
}

// The one German line for the exception being handled, whatever it is.
std::string fehlermeldung() {
    try {
        throw;
    } catch (const BefehlsFehler& e) {
        return e.what();
    } catch (const std::bad_alloc&) {
        return "Zu wenig Arbeitsspeicher; der Aufruf ist abgebrochen, nichts wurde geändert.";
    } catch (const std::exception& e) {
        return "Unerwarteter Fehler, der Aufruf ist abgebrochen: " + std::string(e.what());
    } catch (...) {
        return "Unerwarteter Fehler, der Aufruf ist abgebrochen.";
    }
}

// The standard address book in the working folder, or DATEI.
std::string dateiOderStandard(const Auftrag& auftrag) {
    return auftrag.datei.empty() ? Standarddatei : auftrag.datei;
}

// The standard address book in the home folder.
std::string imHeimordner() {
    const char* heim = std::getenv("HOME");
    const std::filesystem::path ordner =
        std::filesystem::path(heim && *heim ? heim : "/").lexically_normal();
    return (ordner / Standarddatei).string();
}

bool gesetzt(const char* variable) {
    const char* wert = std::getenv(variable);
    return wert && *wert;
}

// Qt aborts without a display; say so instead. A platform chosen by the user is left to Qt.
bool bildschirmDa() {
    return gesetzt("QT_QPA_PLATFORM") || gesetzt("DISPLAY") || gesetzt("WAYLAND_DISPLAY");
}

Status ohneBildschirm(const std::string& datei, const char* erledigt) {
    return melden(Fehler, "Das Adressbuch „" + datei + "“ " + erledigt +
                              ": kein Bildschirm, DISPLAY ist nicht gesetzt.");
}

Status oeffnen(const Auftrag& auftrag, Oberflaeche& oberflaeche) {
    if (!bildschirmDa())
        return ohneBildschirm(dateiOderStandard(auftrag), "kann nicht geöffnet werden");
    if (auftrag.datei.empty())
        return static_cast<Status>(oberflaeche.fenster(Standarddatei));
    return static_cast<Status>(oberflaeche.fenster(sqliteName(auftrag.datei)));
}

Status neu(const Auftrag& auftrag, Oberflaeche& oberflaeche) {
    // Without a name it is the menu's "Neues Adressbuch": the standard address book, which a
    // second click must open rather than refuse, and an empty file left there made usable.
    const bool standard = auftrag.datei.empty();
    const std::string datei = standard ? imHeimordner() : auftrag.datei;
    bool angelegt = true;
    if (standard)
        angelegt = adressbuch::bereitstellen(datei);
    else
        adressbuch::anlegen(datei);
    if (!bildschirmDa())
        return ohneBildschirm(datei, angelegt ? "ist angelegt, kann aber nicht geöffnet werden"
                                              : "kann nicht geöffnet werden");
    return static_cast<Status>(oberflaeche.fenster(sqliteName(datei)));
}

// The menu entry: a file given by the file manager is opened as it is; without one the user
// lands in the standard address book, made on the first start.
Status menue(const Auftrag& auftrag, Oberflaeche& oberflaeche) {
    return auftrag.datei.empty() ? neu(auftrag, oberflaeche) : oeffnen(auftrag, oberflaeche);
}

Status sichern(const Auftrag& auftrag, Oberflaeche&) {
    adressbuch::sichern(dateiOderStandard(auftrag), auftrag.wert, auftrag.force);
    return Erledigt;
}

// QUELLE and ZIEL name their format by their ending; any other is a wrong call.
void austauschformat(const std::string& datei, const char* was) {
    if (!austausch::formatAusEndung(datei))
        throw AufrufFehler(std::string(was) + " muss auf .vcf oder .csv enden: „" + datei +
                           "“.");
}

void zeilenAusgeben(const std::vector<std::string>& zeilen) {
    for (const std::string& zeile : zeilen)
        std::fputs((austausch::sichtbar(zeile) + "\n").c_str(), stdout);
    // Before any line on standard error, so that both read in order in one log.
    std::fflush(stdout);
}

using adressbuch::Geduld;

Status importieren(const Auftrag& auftrag, Oberflaeche&) {
    austauschformat(auftrag.wert, "QUELLE");
    const austausch::Bericht bericht =
        austausch::importAufruf(auftrag.wert, dateiOderStandard(auftrag),
                                zeitstempel(Systemuhr{}.jetzt()), Geduld, auftrag.alle);
    zeilenAusgeben(bericht.zeilen);
    if (!bericht.unvollstaendig.empty())
        return melden(Fehler, bericht.unvollstaendig);
    return Erledigt;
}

Status exportieren(const Auftrag& auftrag, Oberflaeche&) {
    austauschformat(auftrag.wert, "ZIEL");
    zeilenAusgeben(austausch::exportAufruf(auftrag.wert, dateiOderStandard(auftrag),
                                           auftrag.force, Geduld)
                       .zeilen);
    return Erledigt;
}

Status abgleichen(const Auftrag& auftrag, Oberflaeche& oberflaeche) {
    abgleich::Auftrag a;
    a.datei = dateiOderStandard(auftrag);
    a.url = auftrag.wert;
    a.force = auftrag.force;
    a.geduld = Geduld;
    // A count on one line, only for a person watching.
    bool gezeigt = false;
    if (isatty(STDERR_FILENO))
        a.fortschritt = [&](std::size_t erledigt, std::size_t gesamt) {
            std::fprintf(stderr, "\rAbgleich: %zu von %zu \033[K", erledigt, gesamt);
            gezeigt = true;
        };
    auto fertig = [&] {
        if (gezeigt)
            std::fputs("\r\033[K", stderr);
    };
    std::vector<std::string> bericht;
    try {
        bericht = oberflaeche.abgleichen(a);
    } catch (...) {
        fertig();
        throw;
    }
    fertig();
    for (const std::string& zeile : bericht)
        std::fputs((austausch::sichtbar(zeile) + "\n").c_str(), stdout);
    return Erledigt;
}

// The menu's "Abgleichen": the report, or what went wrong, in a dialog instead of a terminal.
Status menueAbgleich(const Auftrag&, Oberflaeche& oberflaeche) {
    abgleich::Auftrag a;
    a.datei = imHeimordner();
    a.geduld = Geduld;
    std::string text;
    Status status = Erledigt;
    try {
        for (const std::string& zeile : oberflaeche.abgleichen(a))
            text += austausch::sichtbar(zeile) + "\n";
    } catch (...) {
        // From the menu nobody reads standard error: every failure goes into the dialog.
        text = austausch::sichtbar(fehlermeldung());
        status = Fehler;
    }
    if (!bildschirmDa()) {
        std::fputs((text + (status == Erledigt ? "" : "\n")).c_str(),
                   status == Erledigt ? stdout : stderr);
        return status;
    }
    oberflaeche.ergebnisZeigen("Abgleichen", text, status != Erledigt);
    return status;
}

Status hilfe(const Auftrag&, Oberflaeche&) {
    std::fputs(hilfetext().c_str(), stdout);
    return Erledigt;
}

Status version(const Auftrag&, Oberflaeche&) {
    std::fputs("adressen " ADRESSEN_VERSION "\n", stdout);
    return Erledigt;
}

}  // namespace

Status aufrufen(const std::vector<std::string>& argumente, Oberflaeche& oberflaeche) {
    try {
        const Auftrag auftrag = lesen(argumente);
        return aufrufZu(auftrag).ausfuehren(auftrag, oberflaeche);
    } catch (const AufrufFehler& e) {
        return melden(FalscherAufruf, mitHinweis(e.what()));
    } catch (...) {
        return melden(Fehler, fehlermeldung());
    }
}

}  // namespace befehle
