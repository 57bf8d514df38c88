#include "Unit1.h"

#include <charconv>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "eigenetabellen.h"
#include "fehlerschutz.h"

namespace {

struct Hinweis {
    Steuerelement steuerelement;
    const char* text;
};
// "Z -> A" sorts descending yet says "Aufwärts": that is how users know these buttons.
constexpr Hinweis Hinweise[] = {
    {Steuerelement::ButtonZA, "Aufwärts sortieren"},
    {Steuerelement::ButtonAZ, "Abwärts sortieren"},
    {Steuerelement::ButtonNummer, "Nach Nummern sortieren"},
    {Steuerelement::ButtonVor, "nächster Datensatz"},
    {Steuerelement::ButtonZurueck, "vorheriger Datensatz"},
    {Steuerelement::ImageHilfe, "Hilfe zur Suchfunktion"},
    {Steuerelement::ButtonSuchenAlle, "Alle Einträge durchsuchen"},
    {Steuerelement::ButtonSucheName, "Nachnamen durchsuchen"},
    {Steuerelement::ButtonSucheOrt, "Wohnorte durchsuchen"},
};

}  // namespace

const char* const TForm1::Hilfetext =
    "Beispiele für Suchanfragen:\r\n"
    "\r\n"
    "Ber* -> Wohnort -> Alle Orte, die mit Ber anfangen\r\n"
    "\r\n"
    "Sch* -> Namen -> alle Namen, die mit Sch anfangen\r\n"
    "\r\n"
    "*.02.* -> Datum -> Monat Februar suchen\r\n"
    "\r\n"
    "51* -> PLZ -> alle PLZ, die mit 51 beginnen";

const char* const TForm1::Startfehler =
    "Die Datenbank wurde nicht gefunden\r\nDas Programm wird beendet!";

const char* const TForm1::Weiterhilfe =
    "Ein neues Adressbuch legt „Neues Adressbuch“ im Menü von „Datenbank Adressen“ an, "
    "im Terminal „adressen --new DATEI“.";

TForm1::TForm1(Hauptfenster& fenster, const Uhr& uhr, std::string zeitTrenner,
               std::string datenbank)
    : fenster_(fenster),
      uhr_(uhr),
      zeitTrenner_(std::move(zeitTrenner)),
      datenbank_(std::move(datenbank)) {}

// ---- Start-up and clock ----

void TForm1::FormCreate() {
    try {
        SQLite3Connection1.setDatabaseName(datenbank_);
        SQLite3Connection1.setCreateMissing(false);
        SQLQuery1.setSQL(Anweisungen::Probe);
        SQLQuery1.open();
        SQLQuery1.close();
    } catch (const std::exception&) {
        // Whatever went wrong, the user can only fix it by supplying the file; a non-zero
        // status tells scripts that the program did not run.
        // The full path: from the menu the user does not know which folder was searched.
        std::error_code fehler;
        const std::filesystem::path pfad = std::filesystem::absolute(datenbank_, fehler);
        fenster_.nachricht(std::string(Startfehler) + "\r\n" +
                           (fehler ? datenbank_ : pfad.lexically_normal().string()) + "\r\n" +
                           Weiterhilfe);
        fenster_.beenden(1);
        return;
    }

    for (const auto& h : Hinweise)
        fenster_.setzeHinweis(h.steuerelement, h.text);

    const Zeitpunkt jetzt = uhr_.jetzt();
    fenster_.setzeBeschriftung(Beschriftung::LabelDatum, datumText(jetzt));
    fenster_.setzeBeschriftung(Beschriftung::LabelZeit, uhrzeitText(jetzt, false, zeitTrenner_));

    SortAufsteigend = false;
    SortNachNummer = true;
    ErstenAuswaehlen = true;
    DatenZeigen();
}

bool TForm1::FormClose() {
    if (UngespeicherteEingabe() &&
        fenster_.frage("Bestätigung",
                       "Die Eingaben in den Feldern sind nicht gespeichert.\r\n"
                       "Verwerfen und das Programm beenden?",
                       {Knopf::Ja, Knopf::Nein}, Knopf::Nein) != Knopf::Ja)
        return false;
    if (!SQLite3Connection1.changePending())
        return true;
    const std::optional<std::string> grund = fehlerVon([this] { Festschreiben(); });
    if (!grund)
        return true;
    std::string text = Ungespeichert.size() > 1
                           ? "Diese Änderungen konnten nicht gespeichert werden und gehen verloren:"
                           : "Diese Änderung konnte nicht gespeichert werden und geht verloren:";
    for (const std::string& was : Ungespeichert)
        text += "\r\n" + was;
    text += "\r\n\r\n" + *grund;
    fenster_.nachricht(text);
    return true;
}

// Against the entry shown, the fields the user can type into; with none shown (after "Neuer
// Eintrag"), any text in them.
bool TForm1::UngespeicherteEingabe() const {
    for (Spalte s : AlleSpalten) {
        if (s == Spalte::ID || s == Spalte::Datum)
            continue;
        const std::string text = fenster_.text(detailfeld(s));
        if (Gezeigt ? text != (*Gezeigt)[s] : !text.empty())
            return true;
    }
    return false;
}

void TForm1::Timer1Timer() {
    fenster_.setzeBeschriftung(Beschriftung::LabelZeit, uhrzeitText(uhr_.jetzt(), false, zeitTrenner_));
}

// Date and time come from one reading, so a change made just after midnight carries the new
// day and not the start date shown in LabelDatum.
std::string TForm1::Zeitstempel() const {
    return zeitstempel(uhr_.jetzt(), zeitTrenner_);
}

// ---- Entry list and row cache ----

// Cache and list are emptied together, so a load that fails to open leaves neither holding
// the previous rows. The list goes first: it reads its lines from the cache.
void TForm1::LadenBeginnen() {
    Zeilenzahl = 0;
    fenster_.listeLeeren();
    Zeilenpuffer_.leeren();
}

// The rows go into the cache first and into the list once they are in order. When reading
// fails midway, the rows read so far are still listed (in order, where that can be had).
void TForm1::ErgebnisLaden(Reihenfolge reihenfolge) {
    try {
        Zeilenpuffer::Zeile werte;
        while (!SQLQuery1.eof()) {
            SQLQuery1.fields(werte);
            NummerGesehen(werte[static_cast<std::size_t>(Spalte::ID)]);
            Zeilenpuffer_.zeileAnfuegen(werte);
            // Counted before advancing: when reading the next row fails, this one is in the
            // cache already, and the count must say so.
            ++Zeilenzahl;
            SQLQuery1.next();
        }
        if (reihenfolge != Reihenfolge::WieGelesen)
            nachNamenOrdnen(Zeilenpuffer_, Namensfolge_,
                            reihenfolge == Reihenfolge::NameAbsteigend);
    } catch (...) {
        ZeilenListen();
        throw;
    }
    ZeilenListen();
}

void TForm1::NummerGesehen(std::string_view nummer) {
    if (nummer.empty() || nummer.size() > NummerHoechstensStellen)
        return;
    std::int64_t n = 0;
    const auto [ende, fehler] = std::from_chars(nummer.data(), nummer.data() + nummer.size(), n);
    if (fehler == std::errc() && ende == nummer.data() + nummer.size() && n > HoechsteGesehen)
        HoechsteGesehen = n;
}

// The list's lines are built from the cached rows when they are drawn; nothing is copied twice.
void TForm1::ZeilenListen() {
    for (int i = fenster_.listeAnzahl(); i < Zeilenzahl; ++i)
        fenster_.listeAnfuegen(Zeilenpuffer_);
}

void TForm1::ZeileAnzeigen(int zeile) {
    if (zeile < 0 || zeile >= Zeilenzahl)
        throw std::out_of_range("Keine Zeile " + std::to_string(zeile) + " in der Liste");
    Spaltenwerte<std::string> werte;
    for (Spalte s : AlleSpalten) {
        werte[s] = Zeilenpuffer_.wert(static_cast<std::size_t>(zeile), s);
        fenster_.setzeText(detailfeld(s), werte[s]);
    }
    Gezeigt = std::move(werte);
}

// The list line of the entry with that number, -1 when the list has none.
int TForm1::ZeileMitNummer(std::string_view nummer) const {
    for (int i = 0; i < Zeilenzahl; ++i)
        if (Zeilenpuffer_.wert(static_cast<std::size_t>(i), Spalte::ID) == nummer)
            return i;
    return -1;
}

// The list as it was, after a change: the same order, or the same search run again (with the
// pattern it had, whatever the search field holds now).
void TForm1::AnsichtErneuern() {
    if (Ansicht_.suche) {
        const Ansicht ansicht = Ansicht_;
        SucheLaden(*ansicht.suche, ansicht.muster);
        if (ansicht.suche == &Anweisungen::SucheAlle)
            AnzahlDatensaetze = Zeilenzahl;
        return;
    }
    SortNachNummer = Ansicht_.reihenfolge == Reihenfolge::WieGelesen;
    SortAufsteigend = Ansicht_.reihenfolge != Reihenfolge::NameAbsteigend;
    DatenZeigen();
}

// The entry just saved, selected where the list has it; where it no longer matches the search
// the list shows, it stays in the fields all the same.
void TForm1::GespeichertZeigen(const Spaltenwerte<std::string>& werte) {
    if (const int zeile = ZeileMitNummer(werte[Spalte::ID]); zeile >= 0) {
        fenster_.listeAuswaehlen(zeile);
        ZeileAnzeigen(zeile);
        return;
    }
    for (Spalte s : AlleSpalten)
        fenster_.setzeText(detailfeld(s), werte[s]);
    Gezeigt = werte;
}

void TForm1::DatenZeigen() {
    LadenBeginnen();
    SQLQuery1.close();
    SQLQuery1.setSQL(Anweisungen::ListeNachNummer);
    SQLQuery1.open();
    const Reihenfolge reihenfolge = SortNachNummer    ? Reihenfolge::WieGelesen
                                    : SortAufsteigend ? Reihenfolge::NameAufsteigend
                                                      : Reihenfolge::NameAbsteigend;
    Ansicht_ = {reihenfolge, nullptr, {}};
    ErgebnisLaden(reihenfolge);

    AnzahlDatensaetze = Zeilenzahl;
    // A sort button orders this one load; a change reloads in the order the list showed
    // (AnsichtErneuern), every other reload is by surname ascending.
    SortAufsteigend = true;
    SortNachNummer = false;

    if (ErstenAuswaehlen && fenster_.listeAnzahl() > 0) {
        fenster_.listeAuswaehlen(0);
        ErstenAuswaehlen = false;
        ZeileAnzeigen(fenster_.listeAuswahl());
    }
}

void TForm1::ButtonZAClick() {
    SortAufsteigend = false;
    ErstenAuswaehlen = true;
    DatenZeigen();
}

void TForm1::ButtonAZClick() {
    SortAufsteigend = true;
    ErstenAuswaehlen = true;
    DatenZeigen();
}

void TForm1::ButtonNummerClick() {
    SortNachNummer = true;
    ErstenAuswaehlen = true;
    DatenZeigen();
}

// ---- Display and navigation ----

void TForm1::ListBox1Click() {
    fenster_.hinzuZeigen(false);
    const int i = fenster_.listeAuswahl();
    if (i >= 0)
        ZeileAnzeigen(i);
}

void TForm1::ButtonVorClick() {
    const int i = fenster_.listeAuswahl();
    const int n = fenster_.listeAnzahl();
    if (i >= n - 1)
        return;
    ZeileAnzeigen(i + 1);
    fenster_.listeAuswaehlen(i + 1);
}

void TForm1::ButtonZurueckClick() {
    const int i = fenster_.listeAuswahl();
    if (i <= 0)
        return;
    ZeileAnzeigen(i - 1);
    fenster_.listeAuswaehlen(i - 1);
}

// ---- Creating, changing, deleting ----

// Runs the change set in SQLQuery1 and remembers it until a commit has put it in the file.
void TForm1::AenderungAusfuehren(std::string_view tat) {
    // SQLite rolls a transaction back on its own after some failures (a full disk, an I/O error);
    // what was remembered for it is gone from the transaction too.
    if (!SQLite3Connection1.changePending()) {
        Ungespeichert.clear();
        Ausstehend.clear();
    }
    SQLQuery1.execSQL();
    // An insert gives back the number it got, which may not be the one proposed.
    if (const auto& nummer = SQLQuery1.returned())
        fenster_.setzeText(Feld::EditNummer, *nummer);
    if (SQLQuery1.rowsAffected() > 0)
        Ungespeichert.push_back(EintragBenennen(tat));
}

// The entry shown, as it was read, for the check of changing and deleting; where the open
// transaction changed it since, as the transaction holds it.
std::vector<Wert> TForm1::WieGezeigt(const std::string& nummer) const {
    const auto eigene = Ausstehend.find(nummer);
    const Spaltenwerte<std::string>& werte = eigene != Ausstehend.end() ? eigene->second : *Gezeigt;
    std::vector<Wert> ergebnis;
    for (Spalte s : AlleSpalten)
        if (s != Spalte::ID)
            ergebnis.push_back({Anweisungen::gezeigtParameter(s), werte[s]});
    return ergebnis;
}

bool TForm1::NummerVorhanden(const std::string& nummer) {
    SQLQuery1.close();
    SQLQuery1.setSQL(Anweisungen::NummerVorhanden, {{parameter(Spalte::ID), nummer}});
    SQLQuery1.open();
    const bool vorhanden = SQLQuery1.field(0) != "0";
    SQLQuery1.close();
    return vorhanden;
}

// The entry with that number is no longer the one shown: nothing was written. The user is told,
// and the list shows the entry as it is now, its line selected.
void TForm1::AndersAlsGezeigt(const std::string& nummer, const char* folge) {
    fenster_.nachricht("Der Eintrag " + nummer +
                       " wurde inzwischen geändert oder durch einen anderen ersetzt" + folge +
                       "\r\nDie Liste wird neu geladen und zeigt ihn, wie er jetzt ist.");
    ErstenAuswaehlen = false;
    AnsichtErneuern();
    const int zeile = ZeileMitNummer(nummer);
    if (zeile >= 0)
        fenster_.listeAuswaehlen(zeile);
}

// Opening, reading and searching leave the file as it is: the program's own tables are set up
// by the first change, inside its transaction. Returns whether that began the transaction; the
// change then ends it (EinrichtungZuruecknehmen).
bool TForm1::EigeneTabellenSichern() {
    SQLQuery1.close();
    if (eigeneTabellenVollstaendig(SQLQuery1))
        return false;
    const bool begonnen = !SQLTransaction1.active();
    if (begonnen) {
        // What was remembered for a transaction SQLite rolled back on its own is gone with it.
        Ungespeichert.clear();
        Ausstehend.clear();
        schreibenBeginnen(SQLite3Connection1);
    }
    try {
        eigeneTabellenSichern(SQLTransaction1, SQLQuery1);
        if (HoechsteGesehen > 0) {
            SQLQuery1.close();
            SQLQuery1.setSQL(Anweisungen::NummernstandMindestens,
                             {{":gesehen", std::to_string(HoechsteGesehen)}});
            SQLQuery1.execSQL();
            SQLQuery1.close();
        }
    } catch (...) {
        if (begonnen)
            EinrichtungZuruecknehmen(true);
        throw;
    }
    return begonnen;
}

// A change that failed or met no row takes the set-up it began back with it, so that the file
// stays as it was and no write lock is held while the program sits idle.
void TForm1::EinrichtungZuruecknehmen(bool begonnen) noexcept {
    if (!begonnen || !Ungespeichert.empty())
        return;
    try {
        if (SQLTransaction1.active())
            SQLTransaction1.rollback();
    } catch (...) {
        // SQLite discards the transaction on the next failure or at the end anyway.
    }
}

void TForm1::Festschreiben() {
    SQLTransaction1.commit();
    Ungespeichert.clear();
    Ausstehend.clear();
}

void TForm1::ButtonNeuClick() {
    // Read before touching the window: if the file cannot be read, nothing has changed.
    // One more than the highest number, not the row count: that may be a number in use.
    // Without the memory (not yet set up, or removed by another program) the rows alone tell,
    // as setting it up would; proposing a number writes nothing.
    bool gemerkt = false;
    SQLQuery1.close();
    fehlerVon([this, &gemerkt] { gemerkt = nummernstandVollstaendig(SQLQuery1); });
    SQLQuery1.close();
    SQLQuery1.setSQL(gemerkt ? Anweisungen::NaechsteNummerGemerkt : Anweisungen::NaechsteNummer);
    SQLQuery1.open();
    std::string vorschlag(SQLQuery1.field(0));
    SQLQuery1.close();
    // Without the memory the rows alone tell, and a deleted entry's number would come again.
    if (!gemerkt) {
        std::int64_t zeilen = 0;
        std::from_chars(vorschlag.data(), vorschlag.data() + vorschlag.size(), zeilen);
        if (HoechsteGesehen >= zeilen)
            vorschlag = std::to_string(HoechsteGesehen + 1);
    }

    fenster_.hinzuZeigen(true);
    DetailsLeeren(true);
    fenster_.setzeText(Feld::EditNummer, vorschlag);
    // Ready for typing the new entry.
    fenster_.fokus(Feld::EditVorname);
}

// The entry as typed, stamped with the time of now: the values of insert and change.
std::vector<Wert> TForm1::Eintragswerte() const {
    std::vector<Wert> werte;
    for (Spalte s : AlleSpalten)
        werte.push_back(
            {parameter(s), s == Spalte::Datum ? Zeitstempel() : fenster_.text(detailfeld(s))});
    return werte;
}

void TForm1::DetailsLeeren(bool mitDatum) {
    Gezeigt.reset();
    for (Spalte s : AlleSpalten)
        if (mitDatum || s != Spalte::Datum)
            fenster_.setzeText(detailfeld(s), "");
}

// The entry shown, as the user knows it: "Eintrag 12 (Berg) <tat>".
std::string TForm1::EintragBenennen(std::string_view tat) const {
    return "Eintrag " + fenster_.text(Feld::EditNummer) + " (" + fenster_.text(Feld::EditNachname) +
           ") " + std::string(tat);
}

void TForm1::ButtonHinzuClick() {
    const Einrichtung einrichtung(*this);
    std::vector<Wert> werte = Eintragswerte();
    Spaltenwerte<std::string> neu;
    for (std::size_t i = 0; i < SpaltenZahl; ++i)
        neu[i] = werte[i].text;
    SQLQuery1.close();
    SQLQuery1.setSQL(Anweisungen::NeuerEintrag, std::move(werte));
    AenderungAusfuehren("hinzufügen");
    // Another program may have taken the proposed number meanwhile: the entry got the next free
    // one, and the window shows it, so the user sees under which number it was saved.
    neu[Spalte::ID] = fenster_.text(Feld::EditNummer);

    DetailsLeeren(false);
    Festschreiben();

    AnsichtErneuern();
    GespeichertZeigen(neu);
    fenster_.hinzuZeigen(false);
}

void TForm1::ButtonAendernClick() {
    const Einrichtung einrichtung(*this);
    SQLQuery1.close();
    const std::string nummer = fenster_.text(Feld::EditNummer);
    // Only an entry the fields show can be changed: after "Neuer Eintrag" the number may already
    // belong to an entry the user never saw.
    const bool gezeigt = Gezeigt && (*Gezeigt)[Spalte::ID] == nummer;
    bool getroffen = false;
    Spaltenwerte<std::string> neu;
    if (gezeigt) {
        std::vector<Wert> werte = Eintragswerte();
        for (std::size_t i = 0; i < SpaltenZahl; ++i)
            neu[i] = werte[i].text;
        for (Wert& w : WieGezeigt(nummer))
            werte.push_back(std::move(w));
        SQLQuery1.setSQL(Anweisungen::Aendern, std::move(werte));
        AenderungAusfuehren("ändern");
        getroffen = SQLQuery1.rowsAffected() > 0;
        if (getroffen)
            Ausstehend.insert_or_assign(nummer, neu);
    }
    // Reported before the fields are cleared, so that what was typed is still there. An empty
    // number names no entry and stays silent.
    if (!getroffen && (gezeigt || !nummer.empty())) {
        if (!NummerVorhanden(nummer))
            throw std::runtime_error("Der Eintrag " + nummer + " existiert nicht mehr");
        AndersAlsGezeigt(nummer,
                         "; Ihre Änderung ist nicht gespeichert und steht noch in den Feldern.");
        return;
    }

    DetailsLeeren(true);
    Festschreiben();

    if (!getroffen) {
        // No entry named: nothing saved to keep in view.
        ErstenAuswaehlen = true;
        DatenZeigen();
        return;
    }
    AnsichtErneuern();
    GespeichertZeigen(neu);
}

void TForm1::ButtonLoeschenClick() {
    const std::string frage = "Datensatz " + fenster_.text(Feld::EditNummer) + " (" +
                              fenster_.text(Feld::EditNachname) + ") löschen?";
    if (fenster_.frage("Bestätigung", frage, {Knopf::Ja, Knopf::Nein}, Knopf::Nein) != Knopf::Ja)
        return;

    // The memory of given numbers must hold the number before it can go from the rows.
    const Einrichtung einrichtung(*this);
    const std::string nummer = fenster_.text(Feld::EditNummer);
    const bool gezeigt = Gezeigt && (*Gezeigt)[Spalte::ID] == nummer;
    bool getroffen = false;
    if (gezeigt) {
        std::vector<Wert> werte = WieGezeigt(nummer);
        werte.push_back({parameter(Spalte::ID), nummer});
        SQLQuery1.close();
        SQLQuery1.setSQL(Anweisungen::Loeschen, std::move(werte));
        AenderungAusfuehren("löschen");
        getroffen = SQLQuery1.rowsAffected() > 0;
    }
    // An entry already gone needs no word; one that is there but no longer the one shown does.
    if (!getroffen && (gezeigt || !nummer.empty()) && NummerVorhanden(nummer)) {
        AndersAlsGezeigt(nummer, " und ist nicht gelöscht.");
        const int zeile = fenster_.listeAuswahl();
        if (zeile >= 0)
            ZeileAnzeigen(zeile);
        return;
    }
    Festschreiben();
    AnsichtErneuern();
}

// ---- Search ----

void TForm1::SucheLaden(const Anweisung& anweisung, const std::string& muster) {
    LadenBeginnen();
    Ansicht_ = {Reihenfolge::WieGelesen, &anweisung, muster};
    SQLQuery1.close();
    SQLQuery1.setSQL(anweisung, {{Anweisungen::Muster, muster}});
    SQLQuery1.open();
    ErgebnisLaden();
}

void TForm1::Suchen(const Anweisung& anweisung) {
    std::string muster = fenster_.text(Feld::EditSuchfeld);
    for (char& c : muster)
        if (c == '*')
            c = '%';
    SucheLaden(anweisung, muster);

    if (Zeilenzahl > 0) {
        fenster_.listeAuswaehlen(0);
        ZeileAnzeigen(fenster_.listeAuswahl());
    } else if (Gezeigt && !UngespeicherteEingabe()) {
        // An entry the empty list does not hold is not left in the fields, where the next change
        // would go to it; typing not yet saved stays.
        DetailsLeeren(true);
    }
}

void TForm1::ButtonSucheNameClick() {
    Suchen(Anweisungen::SucheName);
}
void TForm1::ButtonSucheOrtClick() {
    Suchen(Anweisungen::SucheOrt);
}
void TForm1::ButtonSucheDatumClick() {
    Suchen(Anweisungen::SucheDatum);
}
void TForm1::ButtonPLZClick() {
    Suchen(Anweisungen::SuchePLZ);
}

void TForm1::ButtonSuchenAlleClick() {
    Suchen(Anweisungen::SucheAlle);
    AnzahlDatensaetze = Zeilenzahl;
}

void TForm1::EditSuchfeldKeyPress(char32_t zeichen) {
    if (zeichen == U'\r')
        fenster_.suchenAlleKlicken();
}

void TForm1::ImageHilfeClick() {
    fenster_.frage("Info", Hilfetext, {Knopf::OK}, Knopf::OK);
}
