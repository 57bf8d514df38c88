#include <QApplication>
#include <QLocale>

#include <string>
#include <vector>

#include "Unit1.h"
#include "befehlszeile.h"
#include "ergebnisfenster.h"
#include "fehlerschutz.h"
#include "qthauptfenster.h"
#include "uhr.h"
#include "zeittrenner.h"

namespace {

// The window and the menu's result dialog; every other call runs without Qt.
class QtOberflaeche : public befehle::Oberflaeche {
  public:
    explicit QtOberflaeche(char* programm) : programm_(programm) {}

    int fenster(const std::string& datenbank) override {
        // The command line is read already; Qt must not take a file name for one of its
        // options. The window system takes the instance name from the program's name.
        int argc = 1;
        char* argv[] = {programm_, nullptr};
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

    void ergebnisZeigen(const std::string& titel, const std::string& text,
                        bool fehler) override {
        ::ergebnisZeigen(programm_, titel, text, fehler);
    }

  private:
    char* programm_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QtOberflaeche oberflaeche(argv[0]);
    return befehle::aufrufen(std::vector<std::string>(argv + 1, argv + argc), oberflaeche);
}
