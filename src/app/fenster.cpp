// The window and the menu's result dialog. The program loads this module only to show one of
// them, so that a call from the command line does not pay for loading Qt.

#include <QApplication>
#include <QLocale>

#include "Unit1.h"
#include "ergebnisfenster.h"
#include "fehlerschutz.h"
#include "module.h"
#include "qthauptfenster.h"
#include "uhr.h"
#include "zeittrenner.h"

extern "C" {

__attribute__((visibility("default"))) FensterZeigen adressen_fenster_zeigen;
__attribute__((visibility("default"))) ErgebnisZeigen adressen_ergebnis_zeigen;

int adressen_fenster_zeigen(char* programm, const char* datenbank) {
    // The command line is read already; Qt must not take a file name for one of its options.
    // The window system takes the instance name from the program's name.
    int argc = 1;
    char* argv[] = {programm, nullptr};
    QApplication app(argc, argv);
    anwendungBenennen();

    QtHauptfenster hauptfenster;
    Systemuhr uhr;
    TForm1 form(hauptfenster, uhr, zeitTrenner(QLocale::system()), datenbank);
    hauptfenster.verbinden(form);
    abgesichert(hauptfenster, [&] { form.FormCreate(); });
    if (hauptfenster.beendet())
        return hauptfenster.beendenStatus();

    hauptfenster.show();
    return QApplication::exec();
}

void adressen_ergebnis_zeigen(char* programm, const char* titel, const char* text, bool fehler) {
    ergebnisZeigen(programm, titel, text, fehler);
}
}
