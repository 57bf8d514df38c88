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
#include "csv.h"
#include "spalten.h"
#include "sqlite3connection.h"
#include "texthilfen.h"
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

// One option of the command line, or the plain call (the row without a name). An option that
// runs something is a call, of which the user names one at most; every other option goes with
// the calls `mit` names.
struct Option {
    const char* name = nullptr;  // without dashes
    char kurz = 0;               // the same option as one character
    const char* wert = nullptr;  // the value it takes, as the help and the errors call it
    std::string Auftrag::*ziel = nullptr;  // where that value goes
    bool Auftrag::*schalter = nullptr;     // what an option without a value switches on
    const char* mit = nullptr;             // names of calls, separated by spaces
    Status (*ausfuehren)(const Auftrag&, Oberflaeche&) = nullptr;
    bool vorrang = false;  // answers whatever else was asked
    // Its line in --help, and so in the man page: the call as written and what it does, one
    // paragraph that the help breaks into lines.
    const char* form = nullptr;
    const char* hilfe = nullptr;
};

// A new option is one more row here; only the plain call and --new open the window.
constexpr Option Optionen[] = {
    {.ausfuehren = oeffnen,
     .form = "adressen [DATEI]",
     .hilfe = "öffnet DATEI im Fenster, ohne DATEI „Adressen.db“ im aktuellen Ordner; eine "
              "fehlende DATEI wird nicht angelegt"},
    {.name = "new",
     .ausfuehren = neu,
     .form = "adressen --new [DATEI]",
     .hilfe = "legt DATEI als neues, leeres Adressbuch an und öffnet es; ohne DATEI "
              "„Adressen.db“ im persönlichen Ordner, das auch dann geöffnet wird, wenn es schon "
              "besteht"},
    {.name = "menu",
     .ausfuehren = menue,
     .form = "adressen --menu [DATEI]",
     .hilfe = "so startet der Menüeintrag: öffnet DATEI, ohne DATEI „Adressen.db“ im "
              "persönlichen Ordner, beim ersten Start als neues, leeres Adressbuch angelegt"},
    {.name = "backup",
     .wert = "ZIEL",
     .ziel = &Auftrag::wert,
     .ausfuehren = sichern,
     .form = "adressen --backup ZIEL [DATEI]",
     .hilfe = "kopiert das Adressbuch DATEI (sonst „Adressen.db“) nach ZIEL, auch während es "
              "geöffnet ist; --force überschreibt ein vorhandenes ZIEL"},
    {.name = "import",
     .wert = "QUELLE",
     .ziel = &Auftrag::wert,
     .ausfuehren = importieren,
     .form = "adressen --import QUELLE [DATEI]",
     .hilfe = "fügt die Einträge der vCard- oder CSV-Datei QUELLE dem Adressbuch DATEI (sonst "
              "„Adressen.db“) hinzu und nennt die ersten übersprungenen jedes Grundes mit Zeile; "
              "--alle nennt jeden"},
    {.name = "export",
     .wert = "ZIEL",
     .ziel = &Auftrag::wert,
     .ausfuehren = exportieren,
     .form = "adressen --export ZIEL [DATEI]",
     .hilfe = "schreibt alle Einträge nach Nummer geordnet nach ZIEL, als vCard 3.0 (.vcf) oder "
              "CSV (.csv); --force überschreibt ein vorhandenes ZIEL"},
    {.name = "sync",
     .ausfuehren = abgleichen,
     .form = "adressen --sync [URL] [DATEI]",
     .hilfe = "gleicht DATEI (sonst „Adressen.db“) mit dem CardDAV-Adressbuch unter URL ab und "
              "merkt sich URL und Benutzer; ohne URL mit dem zuletzt verbundenen; --force "
              "verbindet neu und erlaubt, mehr als die Hälfte zu löschen"},
    {.name = "menu-sync",
     .ausfuehren = menueAbgleich,
     .form = "adressen --menu-sync",
     .hilfe = "so startet die Menüaktion „Abgleichen“: gleicht „Adressen.db“ im persönlichen "
              "Ordner ab wie --sync und zeigt das Ergebnis in einem Fenster"},
    {.name = "help",
     .kurz = 'h',
     .ausfuehren = hilfe,
     .vorrang = true,
     .form = "adressen --help",
     .hilfe = "zeigt diese Hilfe"},
    {.name = "version",
     .kurz = 'v',
     .ausfuehren = version,
     .vorrang = true,
     .form = "adressen --version",
     .hilfe = "zeigt die Version"},
    // Without lines of their own: the calls they go with say what they do.
    {.name = "alle", .schalter = &Auftrag::alle, .mit = "import"},
    {.name = "force", .schalter = &Auftrag::force, .mit = "backup export sync"},
};

constexpr std::size_t nummer(const Option& o) {
    return static_cast<std::size_t>(&o - Optionen);
}

// Whether `name` is one of the words of `liste`.
constexpr bool genannt(std::string_view liste, std::string_view name) {
    while (!liste.empty()) {
        const std::size_t ende = std::min(liste.find(' '), liste.size());
        if (liste.substr(0, ende) == name)
            return true;
        liste.remove_prefix(std::min(ende + 1, liste.size()));
    }
    return false;
}

constexpr bool istAufruf(const Option& o) {
    return o.ausfuehren != nullptr;
}

// A row that the reading below would take wrongly does not compile: a value with nowhere to
// go, an option that neither runs nor sets anything, one that goes with a call there is not.
consteval bool stimmig() {
    for (const Option& o : Optionen) {
        if ((o.wert == nullptr) != (o.ziel == nullptr) || (o.wert && o.schalter))
            return false;
        if (istAufruf(o) == (o.mit != nullptr) || (!istAufruf(o) && !o.ziel && !o.schalter))
            return false;
        if ((o.form == nullptr) != (o.hilfe == nullptr))
            return false;
        for (const Option& p : Optionen)
            if (&p != &o && o.name && p.name &&
                (std::string_view(o.name) == p.name || (o.kurz && o.kurz == p.kurz)))
                return false;
        // Every word of `mit` a call: as many calls named there as words.
        if (o.mit &&
            std::count(o.mit, o.mit + std::string_view(o.mit).size(), ' ') + 1 !=
                std::count_if(std::begin(Optionen), std::end(Optionen), [&](const Option& p) {
                    return istAufruf(p) && p.name && genannt(o.mit, p.name);
                }))
            return false;
    }
    return !Optionen[0].name && istAufruf(Optionen[0]);
}
// GCC's sanitizers make a function's address unknown at compile time; the plain build checks.
#ifndef __SANITIZE_ADDRESS__
static_assert(stimmig());
#endif

// ---- The help

// What --help and the man page are broken to: the lines of a terminal 80 columns wide.
constexpr std::size_t Breite = 79;

// Keeps two words on one line; the help shows it as a plain space.
constexpr std::string_view Fest = "\u00a0";

// The columns a UTF-8 text takes: one for each character.
std::size_t spalten(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// `text` in lines of at most `breite` columns, broken at its spaces (a word longer than that
// stands alone).
std::vector<std::string> umbrochen(std::string_view text, std::size_t breite) {
    std::vector<std::string> zeilen;
    std::string zeile;
    std::size_t belegt = 0;
    while (!text.empty()) {
        const std::size_t ende = std::min(text.find(' '), text.size());
        const std::string_view wort = text.substr(0, ende);
        text.remove_prefix(std::min(ende + 1, text.size()));
        if (wort.empty())
            continue;
        const std::size_t laenge = spalten(wort);
        if (belegt > 0 && belegt + 1 + laenge > breite) {
            zeilen.push_back(std::move(zeile));
            zeile.clear();
            belegt = 0;
        }
        if (belegt > 0) {
            zeile += ' ';
            ++belegt;
        }
        zeile += wort;
        belegt += laenge;
    }
    if (belegt > 0)
        zeilen.push_back(std::move(zeile));
    for (std::string& z : zeilen)
        for (std::size_t i = z.find(Fest); i != std::string::npos; i = z.find(Fest, i + 1))
            z.replace(i, Fest.size(), " ");
    return zeilen;
}

// Running text under a heading: indented by two, broken to the help's width.
std::string absatz(std::string_view text) {
    std::string aus;
    for (const std::string& zeile : umbrochen(text, Breite - 2))
        aus += "  " + zeile + "\n";
    return aus;
}

// Lines to type, as they are, indented under the running text.
std::string beispiel(std::initializer_list<const char*> zeilen) {
    std::string aus;
    for (const char* zeile : zeilen)
        aus += std::string("    ") + zeile + "\n";
    return aus;
}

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

// The CSV headers the reader recognises: the names of one column together, the columns with
// one name after "dazu". Names that differ only in case are one to the reader and named once.
std::string csvSpalten() {
    std::string mehrere, einzeln;
    for (const std::vector<std::string_view>& namen : austausch::csvKopfnamen()) {
        std::vector<std::string_view> verschieden;
        for (const std::string_view name : namen)
            if (std::none_of(verschieden.begin(), verschieden.end(), [&](std::string_view v) {
                    return text::gleichOhneFall(v, name);
                }))
                verschieden.push_back(name);
        std::string& liste = verschieden.size() > 1 ? mehrere : einzeln;
        for (std::size_t i = 0; i < verschieden.size(); ++i) {
            liste += i ? "/" : liste.empty() ? "" : ", ";
            // A name of two words is not broken over two lines.
            for (const char c : verschieden[i])
                liste += c == ' ' ? std::string(Fest) : std::string(1, c);
        }
    }
    return einzeln.empty() ? mehrere : mehrere + ", dazu " + einzeln;
}

std::string nachwort() {
    return "\n"
           "Rückgabewert:\n"
           "  0         alles Verlangte ist erledigt\n"
           "  1         ein Fehler; die Meldung steht auf der Standardfehlerausgabe\n"
           "  2         falscher Aufruf\n"
           "\n"
           "Austausch:\n" +
           absatz("--import liest vCard 2.1, 3.0 und 4.0 sowie CSV mit Semikolon, Komma oder "
                  "Tabulator. Die Spalten werden an ihrer Überschrift erkannt, deutsch oder "
                  "englisch, in beliebiger Folge (" +
                  csvSpalten() +
                  "); PLZ und Ort werden zu „PLZ\u00a0Ort“. Spalten mit Inhalt, die nicht "
                  "übernommen werden, nennt der Bericht. Neue Einträge bekommen die nächsten "
                  "freien Nummern und als Datum den Zeitpunkt des Imports; eine CSV-Datei von "
                  "--export behält Nummern und Datum, solange keine der Nummern vergeben ist. "
                  "Ein Eintrag, der schon im Adressbuch steht, wird übersprungen. Ein "
                  "Datensatz, der nicht lesbar ist, auch; der Rückgabewert ist dann 1, die "
                  "übrigen sind übernommen. Scheitert der Import (gesperrte Datei, volle "
                  "Platte, beschädigte QUELLE), bleibt das Adressbuch, wie es war.") +
           "\n"
           "Abgleich mit einem CardDAV-Server (Nextcloud, Radicale, Baïkal, iCloud …):\n" +
           absatz("Der erste Aufruf adressen --sync https://anna@cloud.example.de/ verbindet "
                  "„Adressen.db“ mit dem Adressbuch des Benutzers anna (gefunden über "
                  "/.well-known/carddav; bei mehreren Adressbüchern die URL des gewünschten "
                  "angeben) und gleicht in beide Richtungen ab; danach genügt der Aufruf ohne "
                  "URL. Das Passwort steht nie im Aufruf, sondern in ~/.netrc, die nur der "
                  "Besitzer lesen darf:") +
           beispiel({"machine cloud.example.de login anna password GEHEIM",
                     "chmod 600 ~/.netrc"}) +
           absatz("Der Benutzer kann statt in der URL auch dort stehen. Ohne Eintrag dort kommt "
                  "das Passwort aus dem Schlüsselbund der Arbeitsumgebung, für den Benutzer aus "
                  "der URL oder aus ~/.netrc (eine Zeile ohne password):") +
           beispiel({"secret-tool store --label=Adressen protocol https \\",
                     "  server cloud.example.de user anna"}) +
           absatz("Verschlüsselt wird immer (https://, Zertifikate des Systems); http:// nur "
                  "zu diesem Rechner.") +
           "\n" +
           absatz("Was nur eine Seite geändert hat, wird übernommen, auch Eigenschaft für "
                  "Eigenschaft; dieselbe Eigenschaft auf beiden Seiten geändert: die neuere "
                  "Änderung gilt, die andere nennt der Bericht und bewahrt das Adressbuch "
                  "(Tabelle AbgleichKonflikte). Auf einer Seite gelöscht, auf der anderen "
                  "geändert: der Eintrag bleibt. Würde ein Abgleich mehr als die Hälfte (und "
                  "mehr als zehn) der Einträge einer Seite löschen, hält er vorher an; mit "
                  "--force geht er weiter. Ein abgebrochener Abgleich wird einfach wiederholt. "
                  "Die Menüaktion „Abgleichen“ gleicht „Adressen.db“ im persönlichen Ordner ab "
                  "und zeigt das Ergebnis in einem Fenster.");
}

// ---- Reading a call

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

// The option a name (long or short) selects, or none.
const Option* optionNamens(std::string_view name) {
    for (const Option& o : Optionen)
        if (o.name && (name == o.name || (o.kurz && name == std::string_view(&o.kurz, 1))))
            return &o;
    return nullptr;
}

const Option& aufrufZu(const Auftrag& auftrag) {
    if (auftrag.option.empty())
        return Optionen[0];
    return *optionNamens(auftrag.option);
}

// The words of the call sorted into options with their values and the rest: long options
// with "--", characters of a word after "-" each its own option, a value after "=" or as the
// next word, nothing after "--" an option.
struct Gelesen {
    std::vector<std::size_t> mal = std::vector<std::size_t>(std::size(Optionen));
    std::vector<std::vector<std::string>> werte =
        std::vector<std::vector<std::string>>(std::size(Optionen));
    std::vector<std::string> rest;
    // The first of each kind of mistake.
    std::optional<std::string> unbekannt, ohneWert, mitWert;
};

// Notes the option `name`; `wert` is what followed "=" in its word. Returns whether it takes
// the next word as its value.
bool option(Gelesen& g, const std::string& name, const std::optional<std::string>& wert) {
    const Option* o = optionNamens(name);
    if (!o) {
        if (!g.unbekannt)
            g.unbekannt = name;
        return false;
    }
    ++g.mal[nummer(*o)];
    if (!o->wert) {
        if (wert && !g.mitWert)
            g.mitWert = name;
        return false;
    }
    if (!wert)
        return true;
    g.werte[nummer(*o)].push_back(*wert);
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
                const Option* o = optionNamens(name);
                if (o && o->wert && pos < argument.size()) {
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
            g.werte[nummer(*optionNamens(*nimmtWert))].push_back(argumente[++i]);
        }
    }
    return g;
}

std::string fehlt(const Option& o) {
    return "Zu " + optionsname(o.name) + " fehlt " + o.wert + ".";
}

std::string mitHinweis(const std::string& meldung) {
    return meldung + " (Übersicht: adressen --help)";
}

}  // namespace

Auftrag lesen(const std::vector<std::string>& argumente) {
    const Gelesen g = zerlegen(argumente);
    if (g.unbekannt)
        throw AufrufFehler("Unbekannte Option „" + optionsname(*g.unbekannt) + "“.");
    if (g.ohneWert)
        throw AufrufFehler(fehlt(*optionNamens(*g.ohneWert)));
    if (g.mitWert)
        throw AufrufFehler("Die Option „" + optionsname(*g.mitWert) + "“ nimmt keinen Wert.");

    const Option* gewaehlt = &Optionen[0];
    Auftrag auftrag;
    // In the table's order, so that a wrong combination is named the same way however it
    // was written.
    for (const Option& o : Optionen) {
        if (!o.name || g.mal[nummer(o)] == 0)
            continue;
        if (o.vorrang)
            return Auftrag{o.name, {}, {}, false, false};
        if (istAufruf(o)) {
            if (gewaehlt->name)
                throw AufrufFehler(optionsname(gewaehlt->name) + " und " + optionsname(o.name) +
                                   " gehen nicht zusammen.");
            gewaehlt = &o;
        }
        if (o.wert) {
            const std::vector<std::string>& werte = g.werte[nummer(o)];
            if (werte.size() > 1)
                throw AufrufFehler(optionsname(o.name) + " steht mehrmals im Aufruf.");
            if (werte.front().empty())
                throw AufrufFehler(fehlt(o));
            auftrag.*o.ziel = werte.front();
        }
        if (o.schalter)
            auftrag.*o.schalter = true;
    }
    auftrag.option = gewaehlt->name ? gewaehlt->name : "";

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
    for (const Option& o : Optionen) {
        if (!o.mit || g.mal[nummer(o)] == 0 || (gewaehlt->name && genannt(o.mit, gewaehlt->name)))
            continue;
        std::string aufrufe;
        for (const Option& a : Optionen)
            if (istAufruf(a) && a.name && genannt(o.mit, a.name))
                aufrufe += (aufrufe.empty() ? "" : " oder ") + optionsname(a.name);
        throw AufrufFehler(optionsname(o.name) + " gilt nur zusammen mit " + aufrufe + ".");
    }
    return auftrag;
}

std::string hilfetext() {
    std::size_t breite = 0;
    for (const Option& o : Optionen)
        if (o.form)
            breite = std::max(breite, spalten(o.form) + 2);
    std::string text =
        "adressen – Adressbuch über der Tabelle Namen einer SQLite-Datei\n"
        "\nAufruf:\n";
    for (const Option& o : Optionen) {
        if (!o.form)
            continue;
        text += "  " + std::string(o.form) + std::string(breite - spalten(o.form), ' ');
        const std::vector<std::string> zeilen = umbrochen(o.hilfe, Breite - 2 - breite);
        for (std::size_t i = 0; i < zeilen.size(); ++i)
            text += (i ? std::string(breite + 2, ' ') : "") + zeilen[i] + "\n";
    }
    return text + '\n' + tabellenhilfe() + nachwort();
}

namespace {

// One German line on standard error. File names and what files hold may carry control
// characters; they are shown, not sent to the terminal.
Status melden(Status status, const std::string& meldung) {
    std::fputs(("adressen: " + austausch::sichtbar(meldung) + "\n").c_str(), stderr);
    return status;
}

// The sync's refusal, with what the user can do about it in the command line's words.
std::string abgleichMeldung(const abgleich::AbgleichFehler& e) {
    using Grund = abgleich::AbgleichFehler::Grund;
    const std::string meldung = e.what();
    switch (e.grund()) {
    case Grund::NichtVerbunden:
        return meldung + "; zuerst: adressen --sync URL " + e.umstaende().datei;
    case Grund::AndersVerbunden:
        return "Das Adressbuch „" + e.umstaende().datei + "“ ist mit „" + e.umstaende().verbunden +
               "“ verbunden; mit --force wird es stattdessen mit „" + e.umstaende().angegeben +
               "“ verbunden.";
    case Grund::ZuVielLoeschen:
        return meldung + " Ist das gewollt, bitte mit --force wiederholen.";
    case Grund::Allgemein:
        break;
    }
    return meldung;
}

// The one German line for the exception being handled, whatever it is. An error of a library
// that the user can answer with an option is caught by its type before std::exception, so that
// the line names the option in the command line's own words.
std::string fehlermeldung() {
    try {
        throw;
    } catch (const BefehlsFehler& e) {
        return e.what();
    } catch (const abgleich::AbgleichFehler& e) {
        return abgleichMeldung(e);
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
    const Bericht bericht =
        importAufruf(auftrag.wert, dateiOderStandard(auftrag),
                                zeitstempel(Systemuhr{}.jetzt()), Geduld, auftrag.alle);
    zeilenAusgeben(bericht.zeilen);
    if (!bericht.unvollstaendig.empty())
        return melden(Fehler, bericht.unvollstaendig);
    return Erledigt;
}

Status exportieren(const Auftrag& auftrag, Oberflaeche&) {
    austauschformat(auftrag.wert, "ZIEL");
    zeilenAusgeben(exportAufruf(auftrag.wert, dateiOderStandard(auftrag),
                                           auftrag.force, Geduld)
                       .zeilen);
    return Erledigt;
}

Status abgleichen(const Auftrag& auftrag, Oberflaeche& oberflaeche) {
    abgleich::Abgleichauftrag a;
    a.datei = dateiOderStandard(auftrag);
    a.url = auftrag.wert;
    a.erzwingen = auftrag.force;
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
    abgleich::Abgleichauftrag a;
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
