#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include <unistd.h>

#include "Unit1.h"
#include "abgleich.h"
#include "adressbuch.h"
#include "aufruf.h"
#include "austausch.h"
#include "befehlsfehler.h"
#include "ergebnisfenster.h"
#include "fehlerschutz.h"
#include "qthauptfenster.h"
#include "spalten.h"
#include "uhr.h"
#include "zeichensatz.h"
#include "zeittrenner.h"

namespace {

// Everything asked was done; something failed; the call itself was wrong.
enum Status : int { Erledigt = 0, Fehler = 1, FalscherAufruf = 2 };

const QString Standarddatei = QString::fromUtf8(TForm1::Standarddatei);

// The call as the user wrote it.
struct Auftrag {
    const char* programm;  // argv[0]; the window system takes the instance name from it
    QString wert;          // the value of the call's option (ZIEL)
    QString datei;         // DATEI, empty when not given
    bool force = false;
    bool alle = false;  // every skipped record, not just the first of each kind

    // DATEI, or the standard address book in the working folder.
    QString dateiOderStandard() const { return datei.isEmpty() ? Standarddatei : datei; }
};

// One way to call the program. `option` selects it (none for the plain call), `wert` names
// the option's value; `form` and `hilfe` are its lines in --help and so in the man page.
struct Aufruf {
    const char* option;
    char kurz;
    const char* wert;
    const char* form;
    const char* hilfe;
    bool mitForce;
    Status (*ausfuehren)(const Auftrag&);
};

Status oeffnen(const Auftrag& auftrag);
Status neu(const Auftrag& auftrag);
Status menue(const Auftrag& auftrag);
Status sichern(const Auftrag& auftrag);
Status importieren(const Auftrag& auftrag);
Status exportieren(const Auftrag& auftrag);
Status abgleichen(const Auftrag& auftrag);
Status menueAbgleich(const Auftrag& auftrag);
Status hilfe(const Auftrag& auftrag);
Status version(const Auftrag& auftrag);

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
    "  Der Benutzer kann statt in der URL auch dort stehen. Verschlüsselt wird\n"
    "  immer (https://, Zertifikate des Systems); http:// nur zu diesem Rechner.\n"
    "  Was nur eine Seite geändert hat, wird übernommen, auch Eigenschaft für\n"
    "  Eigenschaft; dieselbe Eigenschaft auf beiden Seiten geändert: die neuere\n"
    "  Änderung gilt, die andere nennt der Bericht und bewahrt das Adressbuch\n"
    "  (Tabelle AbgleichKonflikte). Auf einer Seite gelöscht, auf der anderen\n"
    "  geändert: der Eintrag bleibt. Würde ein Abgleich mehr als die Hälfte (und\n"
    "  mehr als zehn) der Einträge einer Seite löschen, hält er vorher an; mit\n"
    "  --force geht er weiter. Ein abgebrochener Abgleich wird einfach wiederholt.\n"
    "  Die Menüaktion „Abgleichen“ gleicht „Adressen.db“ im persönlichen Ordner\n"
    "  ab und zeigt das Ergebnis in einem Fenster.\n";

void ausgeben(std::FILE* wohin, const QString& text) {
    std::fputs(text.toStdString().c_str(), wohin);
}

// An argument as text. Bytes that are not UTF-8 (a file name from another system) stand for
// themselves as U+DC80..U+DCFF, so that dateiname gives back exactly the bytes of the call.
QString argumentText(std::string_view argument) {
    QString text;
    std::size_t i = 0;
    while (i < argument.size()) {
        std::size_t laenge = 0;
        for (std::size_t n = 1; n <= 4 && i + n <= argument.size() && laenge == 0; ++n)
            if (austausch::gueltigesUtf8(argument.substr(i, n)))
                laenge = n;
        if (laenge == 0) {
            text += QChar(0xDC00 + static_cast<unsigned char>(argument[i]));
            laenge = 1;
        } else {
            text += QString::fromUtf8(argument.data() + i, static_cast<qsizetype>(laenge));
        }
        i += laenge;
    }
    return text;
}

// The bytes an argument came as (see argumentText); for any other text its UTF-8.
std::string dateiname(const QString& datei) {
    std::string bytes;
    for (qsizetype i = 0; i < datei.size(); ++i) {
        const QChar c = datei[i];
        if (c.isHighSurrogate() && i + 1 < datei.size() && datei[i + 1].isLowSurrogate()) {
            bytes += datei.sliced(i, 2).toStdString();
            ++i;
        } else if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) {
            bytes += static_cast<char>(c.unicode() - 0xDC00);
        } else {
            bytes += QString(c).toStdString();
        }
    }
    return bytes;
}

// One German line on standard error. File names and what files hold may carry control
// characters; they are shown, not sent to the terminal.
Status melden(Status status, const std::string& meldung) {
    std::fputs(("adressen: " + austausch::sichtbar(meldung) + "\n").c_str(), stderr);
    return status;
}

Status melden(Status status, const QString& meldung) {
    return melden(status, dateiname(meldung));
}

Status falsch(const QString& meldung) {
    return melden(FalscherAufruf, meldung + QStringLiteral(" (Übersicht: adressen --help)"));
}

QString optionsname(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// QGuiApplication aborts without a display; say so instead. A platform chosen by the user
// is left to Qt.
bool bildschirmDa() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

Status ohneBildschirm(const QString& datei, const char* erledigt) {
    return melden(Fehler, QStringLiteral(
                              "Das Adressbuch „%1“ %2: kein Bildschirm, DISPLAY ist nicht gesetzt.")
                              .arg(datei, QString::fromUtf8(erledigt)));
}

Status fenster(const char* programm, const std::string& datenbank) {
    // The command line is read already; Qt must not take a file name for one of its options.
    int argc = 1;
    char* argv[] = {const_cast<char*>(programm), nullptr};
    QApplication app(argc, argv);
    anwendungBenennen();

    QtHauptfenster hauptfenster;
    Systemuhr uhr;
    TForm1 form(hauptfenster, uhr, zeitTrenner(QLocale::system()), datenbank);
    hauptfenster.verbinden(form);
    abgesichert(hauptfenster, [&] { form.FormCreate(); });
    if (hauptfenster.beendet())
        return static_cast<Status>(hauptfenster.beendenStatus());

    hauptfenster.show();
    return static_cast<Status>(QApplication::exec());
}

Status oeffnen(const Auftrag& auftrag) {
    if (!bildschirmDa())
        return ohneBildschirm(auftrag.dateiOderStandard(),
                              "kann nicht geöffnet werden");
    if (auftrag.datei.isEmpty())
        return fenster(auftrag.programm, dateiname(Standarddatei));
    return fenster(auftrag.programm, adressbuch::sqliteName(dateiname(auftrag.datei)));
}

Status neu(const Auftrag& auftrag) {
    // Without a name it is the menu's "Neues Adressbuch": the standard address book, which a
    // second click must open rather than refuse, and an empty file left there made usable.
    const bool standard = auftrag.datei.isEmpty();
    const QString datei = standard ? QDir::home().filePath(Standarddatei) : auftrag.datei;
    bool angelegt = true;
    if (standard)
        angelegt = adressbuch::bereitstellen(dateiname(datei));
    else
        adressbuch::anlegen(dateiname(datei));
    if (!bildschirmDa())
        return ohneBildschirm(datei, angelegt ? "ist angelegt, kann aber nicht geöffnet werden"
                                              : "kann nicht geöffnet werden");
    return fenster(auftrag.programm, adressbuch::sqliteName(dateiname(datei)));
}

// The menu entry: a file given by the file manager is opened as it is; without one the user
// lands in the standard address book, made on the first start.
Status menue(const Auftrag& auftrag) {
    return auftrag.datei.isEmpty() ? neu(auftrag) : oeffnen(auftrag);
}

Status sichern(const Auftrag& auftrag) {
    adressbuch::sichern(dateiname(auftrag.dateiOderStandard()),
                        dateiname(auftrag.wert), auftrag.force);
    return Erledigt;
}

// QUELLE and ZIEL name their format by their ending; any other is a wrong call.
bool austauschformat(const QString& datei, const char* was, Status* status) {
    if (austausch::formatAusEndung(dateiname(datei)))
        return true;
    *status = falsch(QStringLiteral("%1 muss auf .vcf oder .csv enden: „%2“.")
                         .arg(QString::fromLatin1(was), datei));
    return false;
}

void zeilenAusgeben(const austausch::Bericht& bericht) {
    for (const std::string& zeile : bericht.zeilen)
        std::fputs((austausch::sichtbar(zeile) + "\n").c_str(), stdout);
    // Before any line on standard error, so that both read in order in one log.
    std::fflush(stdout);
}

using adressbuch::Geduld;

Status importieren(const Auftrag& auftrag) {
    Status status = Erledigt;
    if (!austauschformat(auftrag.wert, "QUELLE", &status))
        return status;
    const austausch::Bericht bericht = austausch::importAufruf(
        dateiname(auftrag.wert), dateiname(auftrag.dateiOderStandard()),
        zeitstempel(Systemuhr{}.jetzt()), Geduld, auftrag.alle);
    zeilenAusgeben(bericht);
    if (!bericht.unvollstaendig.empty())
        return melden(Fehler, bericht.unvollstaendig);
    return Erledigt;
}

Status exportieren(const Auftrag& auftrag) {
    Status status = Erledigt;
    if (!austauschformat(auftrag.wert, "ZIEL", &status))
        return status;
    zeilenAusgeben(austausch::exportAufruf(
        dateiname(auftrag.wert), dateiname(auftrag.dateiOderStandard()),
        auftrag.force, Geduld));
    return Erledigt;
}

Status abgleichen(const Auftrag& auftrag) {
    abgleich::Auftrag a;
    a.datei = dateiname(auftrag.dateiOderStandard());
    a.url = dateiname(auftrag.wert);
    a.force = auftrag.force;
    a.geduld = Geduld;
    // A count on one line, only for a person watching.
    const bool terminal = isatty(STDERR_FILENO);
    bool gezeigt = false;
    if (terminal)
        a.fortschritt = [&](std::size_t erledigt, std::size_t gesamt) {
            std::fprintf(stderr, "\rAbgleich: %zu von %zu \033[K", erledigt, gesamt);
            gezeigt = true;
        };
    auto fertig = [&] {
        if (gezeigt)
            std::fputs("\r\033[K", stderr);
    };
    abgleich::Ergebnis ergebnis;
    try {
        ergebnis = abgleich::abgleichen(a);
    } catch (...) {
        fertig();
        throw;
    }
    fertig();
    for (const std::string& zeile : abgleich::berichtZeilen(ergebnis))
        std::fputs((austausch::sichtbar(zeile) + "\n").c_str(), stdout);
    return Erledigt;
}

// The menu's "Abgleichen": the report, or what went wrong, in a dialog instead of a terminal.
Status menueAbgleich(const Auftrag& auftrag) {
    abgleich::Auftrag a;
    a.datei = dateiname(QDir::home().filePath(Standarddatei));
    a.geduld = Geduld;
    std::string text;
    Status status = Erledigt;
    try {
        for (const std::string& zeile : abgleich::berichtZeilen(abgleich::abgleichen(a)))
            text += austausch::sichtbar(zeile) + "\n";
    } catch (const BefehlsFehler& e) {
        text = austausch::sichtbar(e.what());
        status = Fehler;
    }
    if (!bildschirmDa()) {
        std::fputs((text + (status == Erledigt ? "" : "\n")).c_str(),
                   status == Erledigt ? stdout : stderr);
        return status;
    }
    ergebnisZeigen(auftrag.programm, "Abgleichen", text, status != Erledigt);
    return status;
}

Status hilfe(const Auftrag&) {
    qsizetype breite = 0;
    for (const Aufruf& a : Aufrufe)
        breite = std::max(breite, QString::fromUtf8(a.form).size() + 2);
    QString text = QStringLiteral(
        "adressen – Adressbuch über der Tabelle Namen einer SQLite-Datei\n"
        "\nAufruf:\n");
    for (const Aufruf& a : Aufrufe) {
        const QStringList zeilen = QString::fromUtf8(a.hilfe).split(QLatin1Char('\n'));
        text += QStringLiteral("  ") + QString::fromUtf8(a.form).leftJustified(breite) +
                zeilen.join(QLatin1Char('\n') + QString(breite + 2, QLatin1Char(' '))) +
                QLatin1Char('\n');
    }
    text += QLatin1Char('\n') + QString::fromStdString(tabellenhilfe() + Nachwort);
    ausgeben(stdout, text);
    return Erledigt;
}

Status version(const Auftrag&) {
    ausgeben(stdout, QStringLiteral("adressen " ADRESSEN_VERSION "\n"));
    return Erledigt;
}

// Qt's own parse errors are English; this says the same in German.
QString parseFehler(const QCommandLineParser& parser, const QStringList& argumente) {
    if (!parser.unknownOptionNames().isEmpty())
        return QStringLiteral("Unbekannte Option „%1“.")
            .arg(optionsname(parser.unknownOptionNames().constFirst()));
    for (const Aufruf& a : Aufrufe) {
        const QString lang = optionsname(QString::fromLatin1(a.option ? a.option : ""));
        if (a.wert && argumente.constLast() == lang)
            return QStringLiteral("Zu %1 fehlt %2.").arg(lang, QString::fromLatin1(a.wert));
    }
    for (const QString& argument : argumente.sliced(1))
        if (argument.startsWith(QStringLiteral("--")) && argument.contains(QLatin1Char('=')))
            return QStringLiteral("Die Option „%1“ nimmt keinen Wert.")
                .arg(argument.section(QLatin1Char('='), 0, 0));
    return QStringLiteral("Der Aufruf ist fehlerhaft.");
}

}  // namespace

int main(int argc, char* argv[]) {
    // Read before any application object exists: which one to create depends on the call.
    QStringList argumente;
    for (int i = 0; i < argc; ++i)
        argumente << argumentText(argv[i]);

    QCommandLineParser parser;
    QCommandLineOption force(QStringLiteral("force"));
    parser.addOption(force);
    QCommandLineOption alle(QStringLiteral("alle"));
    parser.addOption(alle);
    for (const Aufruf& a : Aufrufe) {
        if (!a.option)
            continue;
        QStringList namen{QString::fromLatin1(a.option)};
        if (a.kurz)
            namen.prepend(QString(QLatin1Char(a.kurz)));
        parser.addOption(QCommandLineOption(namen, {}, QString::fromLatin1(a.wert ? a.wert : "")));
    }
    if (!parser.parse(argumente))
        return falsch(parseFehler(parser, argumente));

    const Aufruf* gewaehlt = &Aufrufe[0];
    for (const Aufruf& a : Aufrufe) {
        if (!a.option || !parser.isSet(QString::fromLatin1(a.option)))
            continue;
        const QString name = optionsname(QString::fromLatin1(a.option));
        // --help and --version answer whatever else was asked.
        if (a.ausfuehren == hilfe || a.ausfuehren == version)
            return a.ausfuehren({});
        if (gewaehlt->option)
            return falsch(QStringLiteral("%1 und %2 gehen nicht zusammen.")
                              .arg(optionsname(QString::fromLatin1(gewaehlt->option)), name));
        if (a.wert) {
            const QStringList werte = parser.values(QString::fromLatin1(a.option));
            if (werte.size() > 1)
                return falsch(QStringLiteral("%1 steht mehrmals im Aufruf.").arg(name));
            if (werte.constFirst().isEmpty())
                return falsch(
                    QStringLiteral("Zu %1 fehlt %2.").arg(name, QString::fromLatin1(a.wert)));
        }
        gewaehlt = &a;
    }

    Auftrag auftrag{argv[0], {}, {}, parser.isSet(force), parser.isSet(alle)};
    if (gewaehlt->wert)
        auftrag.wert = parser.value(QString::fromLatin1(gewaehlt->option));
    QStringList dateien = parser.positionalArguments();
    // --sync takes the URL as its first word when there is one.
    if (gewaehlt->ausfuehren == abgleichen && !dateien.isEmpty() &&
        (dateien.size() > 1 || dateien[0].contains(QStringLiteral("://")))) {
        auftrag.wert = dateien.takeFirst();
        if (auftrag.wert.isEmpty())
            return falsch(QStringLiteral("Die URL ist leer."));
    }
    if (dateien.size() > 1)
        return falsch(QStringLiteral("Nur eine DATEI ist möglich, nicht „%1“ und „%2“.")
                          .arg(dateien[0], dateien[1]));
    if (!dateien.isEmpty()) {
        if (dateien[0].isEmpty())
            return falsch(QStringLiteral("Der Name der DATEI ist leer."));
        auftrag.datei = dateien[0];
    }
    if (auftrag.alle && gewaehlt->ausfuehren != importieren)
        return falsch(QStringLiteral("--alle gilt nur zusammen mit --import."));
    if (auftrag.force && !gewaehlt->mitForce) {
        QStringList mitForce;
        for (const Aufruf& a : Aufrufe)
            if (a.mitForce)
                mitForce << optionsname(QString::fromLatin1(a.option));
        return falsch(QStringLiteral("--force gilt nur zusammen mit %1.")
                          .arg(mitForce.join(QStringLiteral(" oder "))));
    }

    try {
        return gewaehlt->ausfuehren(auftrag);
    } catch (const BefehlsFehler& e) {
        return melden(Fehler, std::string(e.what()));
    } catch (const std::bad_alloc&) {
        return melden(Fehler, std::string("Zu wenig Arbeitsspeicher; der Aufruf ist abgebrochen, "
                                          "nichts wurde geändert."));
    } catch (const std::exception& e) {
        return melden(Fehler,
                      "Unerwarteter Fehler, der Aufruf ist abgebrochen: " + std::string(e.what()));
    } catch (...) {
        return melden(Fehler, std::string("Unerwarteter Fehler, der Aufruf ist abgebrochen."));
    }
}
