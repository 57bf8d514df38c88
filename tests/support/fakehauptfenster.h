#pragma once

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hauptfenster.h"

// A window without a toolkit: records what the logic does to it and answers dialogs from a
// script. Mirrors the list box rules: clearing deselects, selecting raises no click.
class FakeHauptfenster : public Hauptfenster {
  public:
    struct Frage {
        std::string titel;
        std::string text;
        std::vector<Knopf> knoepfe;
        Knopf standard;
    };

    std::array<std::string, 8> felder{"", "", "", "", "", "", "", "*"};
    std::string labelDatum = "Datum";
    std::string labelZeit = "Zeit";
    std::vector<std::string> liste;
    int auswahl = -1;
    bool hinzuSichtbar = false;
    std::optional<Feld> fokusFeld;  // where the program last put the keyboard focus
    std::vector<std::pair<Steuerelement, std::string>> hinweise;  // in the order given
    std::vector<std::string> nachrichten;
    std::vector<Frage> fragen;
    std::deque<Knopf> antworten;  // the next answers; Abbrechen (Escape) when empty
    std::vector<std::string> fehler;
    std::optional<int> beendetMit;
    std::function<void()> beiSuchenAlle;  // what a click on ButtonSuchenAlle runs
    // Runs once, the next time the list is about to be cleared. After a change that is the
    // moment between its commit and its reload, the one moment the program holds no lock on the
    // file: where another process gets in.
    std::function<void()> beimNaechstenLeeren;

    std::string& feld(Feld f) { return felder[static_cast<std::size_t>(f)]; }

    std::string text(Feld f) const override { return felder[static_cast<std::size_t>(f)]; }
    void setzeText(Feld f, std::string_view t) override { feld(f) = std::string(t); }
    void setzeBeschriftung(Beschriftung b, std::string_view t) override {
        (b == Beschriftung::LabelDatum ? labelDatum : labelZeit) = std::string(t);
    }
    void listeLeeren() override {
        if (beimNaechstenLeeren)
            std::exchange(beimNaechstenLeeren, nullptr)();
        liste.clear();
        auswahl = -1;
    }
    // The line is taken from the cache when it is added: a row missing there throws.
    void listeAnfuegen(const Zeilenpuffer& puffer) override {
        liste.push_back(listenzeile(puffer, liste.size()));
    }
    int listeAnzahl() const override { return static_cast<int>(liste.size()); }
    int listeAuswahl() const override { return auswahl; }
    void listeAuswaehlen(int i) override {
        if (i < -1 || i >= listeAnzahl())
            throw std::out_of_range("Listenindex außerhalb");
        auswahl = i;
    }
    void hinzuZeigen(bool s) override { hinzuSichtbar = s; }
    void fokus(Feld f) override { fokusFeld = f; }
    void setzeHinweis(Steuerelement s, std::string_view h) override { hinweise.emplace_back(s, h); }
    void suchenAlleKlicken() override {
        if (beiSuchenAlle)
            beiSuchenAlle();
    }
    void nachricht(std::string_view t) override { nachrichten.emplace_back(t); }
    Knopf frage(std::string_view titel, std::string_view text, std::initializer_list<Knopf> knoepfe,
                Knopf standard) override {
        fragen.push_back({std::string(titel), std::string(text), knoepfe, standard});
        if (antworten.empty())
            return Knopf::Abbrechen;
        const Knopf k = antworten.front();
        antworten.pop_front();
        return k;
    }
    void fehlerDialog(std::string_view m) override { fehler.emplace_back(m); }
    void beenden(int status) override { beendetMit = status; }

    // The seven detail fields, in column order.
    std::vector<std::string> details() const {
        std::vector<std::string> d;
        for (Spalte s : AlleSpalten)
            d.push_back(text(detailfeld(s)));
        return d;
    }
    void setzeDetails(const Spaltenwerte<std::string>& zeile) {
        for (Spalte s : AlleSpalten)
            feld(detailfeld(s)) = zeile[s];
    }
    // The number at the start of each list line.
    std::vector<std::string> nummern() const {
        std::vector<std::string> n;
        for (const auto& z : liste)
            n.push_back(z.substr(0, z.find(' ')));
        return n;
    }
};
