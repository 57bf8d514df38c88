#pragma once

#include <QWidget>

#include <array>

#include "hauptfenster.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class ListBox;
class TForm1;

// Where the window goes on a screen whose free area is `frei`, given the frame the window
// manager adds around it. Place and result as QWidget's pos() and size(): the frame's top left
// and the client area's size. The designed `entwurf` where the area holds the framed window;
// otherwise moved into the area and only then made smaller. An empty area changes nothing.
QRect fensterPlatz(const QRect& entwurf, const QRect& frei, const QMargins& rahmen);

// The main window Form1 in Qt: builds every control from the window definition, scaled once by
// the screen's logical resolution, and routes every event to TForm1 through the error guard.
class QtHauptfenster : public QWidget, public Hauptfenster {
    Q_OBJECT
  public:
    explicit QtHauptfenster(QWidget* parent = nullptr);
    ~QtHauptfenster() override;

    // Wires every event to the form's handlers, before FormCreate; a second call hands the
    // events to another form.
    void verbinden(TForm1& form);
    // From now on no event reaches the form: for a window that outlives its form.
    void trennen() { form_ = nullptr; }

    bool beendet() const { return beendet_; }
    int beendenStatus() const { return status_; }
    double faktor() const { return faktor_; }
    ListBox* listBox() const;
    // What holds the controls at their designed places: the window's content, scrolled where the
    // window is smaller.
    QWidget* inhalt() const { return inhalt_; }
    // The control as created; T is the class its kind is made of.
    template <class T>
    T* element(Steuerelement s) const {
        return static_cast<T*>(elemente_[static_cast<std::size_t>(s)]);
    }

    // Hauptfenster
    std::string text(Feld feld) const override;
    void setzeText(Feld feld, std::string_view text) override;
    void setzeBeschriftung(Beschriftung label, std::string_view text) override;
    void listeLeeren() override;
    void listeAnfuegen(const Zeilenpuffer& puffer) override;
    int listeAnzahl() const override;
    int listeAuswahl() const override;
    void listeAuswaehlen(int index) override;
    void hinzuZeigen(bool sichtbar) override;
    void fokus(Feld feld) override;
    void setzeHinweis(Steuerelement steuerelement, std::string_view hinweis) override;
    void suchenAlleKlicken() override;
    void nachricht(std::string_view text) override;
    Knopf frage(std::string_view titel, std::string_view text, std::initializer_list<Knopf> knoepfe,
                Knopf standard) override;
    void fehlerDialog(std::string_view meldung) override;
    void beenden(int status) override;

  protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
    void closeEvent(QCloseEvent* ereignis) override;
    void showEvent(QShowEvent* ereignis) override;
    void moveEvent(QMoveEvent* ereignis) override;

  private:
    void aufbauen();
    void platzSchaffen();
    void rahmenEinpassen();

    TForm1* form_ = nullptr;
    bool verbunden_ = false;
    double faktor_ = 1.0;
    QWidget* inhalt_ = nullptr;
    bool rahmenOffen_ = false;  // shown, but the window manager's frame not yet seen
    std::array<QWidget*, SteuerelementZahl> elemente_{};
    QTimer* timer1_ = nullptr;
    bool beendet_ = false;
    bool schliesst_ = false;
    int status_ = 0;
};
