#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "Unit1.h"
#include "qthauptfenster.h"
#include "testhilfen.h"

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

// The real window over a TForm1 on a fresh database, after a successful FormCreate.
struct FormFenster {
    explicit FormFenster(const std::vector<testhilfen::Zeile>& zeilen);

    template <class T>
    T* kind(const char* name) const {
        return fenster.findChild<T*>(QString::fromLatin1(name));
    }
    // The seven detail fields, in column order.
    testhilfen::Zeile details() const;

    testhilfen::TempVerzeichnis verzeichnis;
    std::string datei;
    testhilfen::FesteUhr uhr;
    QtHauptfenster fenster;
    TForm1 form;
};
