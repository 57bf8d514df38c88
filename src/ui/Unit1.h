#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hauptfenster.h"
#include "namensfolge.h"
#include "sqlite3connection.h"
#include "sqlquery.h"
#include "sqltransaction.h"
#include "uhr.h"
#include "zeilenpuffer.h"

struct Zeitpunkt;

// The main window's logic: every handler of the address book, run against any Hauptfenster.
class TForm1 {
  public:
    // zeitTrenner: the locale's separator between hour and minute, read once at start.
    // datenbank: the file to open, by default Standarddatei in the working directory.
    // A missing file is never created: a start must not leave an empty file behind.
    TForm1(Hauptfenster& fenster, const Uhr& uhr, std::string zeitTrenner,
           std::string datenbank = ::Standarddatei);
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    void FormCreate();
    // The user closes the window. Typing never saved is only dropped when the user agrees;
    // returns false when the window is to stay open. Then a change whose commit failed gets one
    // more try, and if it fails again the user is told what is lost before the program ends.
    bool FormClose();
    // Whether the fields hold typing that was never saved.
    bool UngespeicherteEingabe() const;
    void Timer1Timer();

    void DatenZeigen();
    void ButtonZAClick();
    void ButtonAZClick();
    void ButtonNummerClick();

    void ListBox1Click();
    void ButtonVorClick();
    void ButtonZurueckClick();

    void ButtonNeuClick();
    void ButtonHinzuClick();
    void ButtonAendernClick();
    void ButtonLoeschenClick();

    void ButtonSucheNameClick();
    void ButtonSucheOrtClick();
    void ButtonSucheDatumClick();
    void ButtonPLZClick();
    void ButtonSuchenAlleClick();
    void EditSuchfeldKeyPress(char32_t zeichen);
    void ImageHilfeClick();

    // The state shared between handlers, readable for tests and measurements.
    const Zeilenpuffer& zeilenpuffer() const { return Zeilenpuffer_; }
    int zeilenzahl() const { return Zeilenzahl; }
    int anzahlDatensaetze() const { return AnzahlDatensaetze; }
    bool sortAufsteigend() const { return SortAufsteigend; }
    bool sortNachNummer() const { return SortNachNummer; }
    bool erstenAuswaehlen() const { return ErstenAuswaehlen; }

    const SQLTransaction& transaktion() const { return SQLTransaction1; }
    // How long an action waits for another program's lock; tests of locks shorten it.
    void setzeWartezeit(std::chrono::milliseconds wartezeit) {
        SQLite3Connection1.setBusyTimeout(wartezeit);
    }

    // The search help's text, line by line.
    static const char* const Hilfetext;
    // The start-up failure: these two lines, the file's full path, and how to go on.
    static const char* const Startfehler;
    static const char* const Weiterhilfe;

  private:
    // How a load orders the rows it reads.
    enum class Reihenfolge { WieGelesen, NameAufsteigend, NameAbsteigend };

    void LadenBeginnen();
    void ErgebnisLaden(Reihenfolge reihenfolge = Reihenfolge::WieGelesen);
    void ZeilenListen();
    void ZeileAnzeigen(int zeile);
    std::vector<Wert> Eintragswerte() const;
    void DetailsLeeren(bool mitDatum);
    void Suchen(const Anweisung& anweisung);
    void SucheLaden(const Anweisung& anweisung, const std::string& muster);
    void AnsichtErneuern();
    void GespeichertZeigen(const Spaltenwerte<std::string>& werte);
    std::string EintragBenennen(std::string_view tat) const;
    void AenderungAusfuehren(std::string_view tat);
    std::vector<Wert> WieGezeigt(const std::string& nummer) const;
    bool NummerVorhanden(const std::string& nummer);
    void AndersAlsGezeigt(const std::string& nummer, const char* folge);
    int ZeileMitNummer(std::string_view nummer) const;
    bool EigeneTabellenSichern();
    void EinrichtungZuruecknehmen(bool begonnen) noexcept;
    // Sets the program's own tables up for the change of one handler, and takes them back with
    // it when it changes nothing.
    class Einrichtung {
      public:
        explicit Einrichtung(TForm1& form) : form_(form), begonnen_(form.EigeneTabellenSichern()) {}
        ~Einrichtung() { form_.EinrichtungZuruecknehmen(begonnen_); }
        Einrichtung(const Einrichtung&) = delete;
        Einrichtung& operator=(const Einrichtung&) = delete;

      private:
        TForm1& form_;
        bool begonnen_;
    };
    void Festschreiben();
    std::string Zeitstempel() const;

    Hauptfenster& fenster_;
    const Uhr& uhr_;
    std::string zeitTrenner_;
    std::string datenbank_;

    // Declared in this order so that the query is closed, then the transaction rolled back,
    // then the connection closed.
    SQLite3Connection SQLite3Connection1;
    SQLTransaction SQLTransaction1{SQLite3Connection1};
    SQLQuery SQLQuery1{SQLTransaction1};

    Zeilenpuffer Zeilenpuffer_;
    Namensfolge Namensfolge_;
    int Zeilenzahl = 0;
    int AnzahlDatensaetze = 0;
    bool SortAufsteigend = false;
    bool SortNachNummer = false;
    bool ErstenAuswaehlen = false;
    // What the list shows: every entry in the order of its last load, or a search's result for
    // the pattern it was run with. A change reloads the same, so that the next change is not
    // made on another entry that took the saved one's place.
    struct Ansicht {
        Reihenfolge reihenfolge = Reihenfolge::WieGelesen;
        const Anweisung* suche = nullptr;  // none: every entry
        std::string muster;
    };
    Ansicht Ansicht_;
    // The highest whole number any load of this window has read: a number once shown is never
    // proposed again, also where another program deleted its entry before the file had any
    // memory of numbers given (which it then gets at its first write).
    std::int64_t HoechsteGesehen = 0;
    void NummerGesehen(std::string_view nummer);
    // The entry the detail fields show, as it was read: changing and deleting act only while the
    // row still holds these values. Nothing when the fields show no entry.
    std::optional<Spaltenwerte<std::string>> Gezeigt;
    // What the open transaction holds that is not yet in the file, as the user would name it.
    std::vector<std::string> Ungespeichert;
    // Entries the open transaction changed, as it left them: after a failed commit the list still
    // shows them as they were, and a further change of one goes on from the transaction's state.
    std::map<std::string, Spaltenwerte<std::string>, std::less<>> Ausstehend;
};
