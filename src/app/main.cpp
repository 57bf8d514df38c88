#include <QApplication>
#include <QLocale>

#include "Unit1.h"
#include "fehlerschutz.h"
#include "qthauptfenster.h"
#include "uhr.h"
#include "zeittrenner.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Datenbank"));
    // Lets task bars match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("de.beispiel.adressen"));

    QtHauptfenster fenster;
    Systemuhr uhr;
    TForm1 form(fenster, uhr, zeitTrenner(QLocale::system()));
    fenster.verbinden(form);
    abgesichert(fenster, [&] { form.FormCreate(); });
    if (fenster.beendet())
        return fenster.beendenStatus();

    fenster.show();
    return QApplication::exec();
}
