#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "programm.h"
#include "qthauptfenster.h"

// What a modal message box showed when it came up.
struct GesehenerDialog {
    bool erschienen = false;
    QString titel;
    QString text;
    QMessageBox::Icon symbol = QMessageBox::NoIcon;
    QStringList knoepfe;  // the visible buttons, left to right
    QString standard;     // the default button
    QString fokus;        // the button that has the focus at first
    bool haengt = false;  // the answer did not close it; it was closed by force
};

// Answers the next modal message box with `antwort` from inside its own event loop and
// records what it showed.
class Dialogantwort {
  public:
    using Antwort = std::function<void(QMessageBox&)>;
    explicit Dialogantwort(Antwort antwort);
    const GesehenerDialog& gesehen() const { return gesehen_; }

    // The usual answers, as the user gives them.
    static Antwort taste(Qt::Key taste);
    static Antwort klick(const QString& knopf);
    static Antwort rahmenSchliessen();

  private:
    void pruefen();

    Antwort antwort_;
    QTimer timer_;
    QPointer<QMessageBox> box_;
    int ticksNachAntwort_ = 0;
    GesehenerDialog gesehen_;
};

// The window as the user meets it, written down once for the window tests: the detail fields
// in column order and the keyboard focus order, ListBox1 first.
inline constexpr const char* DetailfeldNamen[] = {"EditNummer",      "EditVorname", "EditNachname",
                                                  "EditOrt",         "EditStrasse", "EditMail",
                                                  "EditDatumEintrag"};
inline const QStringList Tabfolge = {
    "ListBox1",         "ButtonLoeschen",   "EditVorname",   "ButtonHinzu",     "EditNachname",
    "EditNummer",       "EditOrt",          "ButtonAendern", "EditStrasse",     "EditMail",
    "ButtonNeu",        "ButtonSuchenAlle", "EditSuchfeld",  "ButtonZA",        "ButtonAZ",
    "ButtonNummer",     "ButtonVor",        "ButtonZurueck", "ButtonSucheName", "ButtonSucheOrt",
    "EditDatumEintrag", "ButtonSucheDatum", "ButtonPLZ",
};

// The real window over a TForm1 on a fresh database, after a successful FormCreate at `zeit`.
struct FormFenster : testhilfen::Lauf<QtHauptfenster> {
    explicit FormFenster(const std::vector<testhilfen::Zeile>& zeilen,
                         Zeitpunkt zeit = testhilfen::FesteUhr{}.zeit);
    // No timer tick or click reaches the form while the window is taken down.
    ~FormFenster() { fenster.trennen(); }

    template <class T>
    T* kind(const char* name) const {
        return fenster.findChild<T*>(QString::fromLatin1(name));
    }
    // The seven detail fields, in column order.
    testhilfen::Zeile details() const;
    // What a label shows, read off the widget.
    std::string beschriftung(Beschriftung label) const;
};
