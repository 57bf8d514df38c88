#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "befehlsfehler.h"
#include "befehlszeile.h"
#include "module.h"

namespace {

using befehle::BefehlsFehler;

// The folder the program itself lies in.
std::string programmOrdner() {
    std::error_code fehler;
    const std::filesystem::path pfad = std::filesystem::read_symlink("/proc/self/exe", fehler);
    return fehler ? "." : pfad.parent_path().string();
}

// A module of the program, loaded when one of its functions is first asked for: beside the
// program in the build tree, in the library folder when installed. By its full path, since the
// search path of dlopen follows whoever calls it (under the sanitizers, their runtime). Never
// unloaded: Qt does not expect that.
class Modul {
  public:
    Modul(const char* name, const char* wozu) : name_(name), wozu_(wozu) {}

    template <class F>
    F* funktion(const char* name) {
        if (!modul_) {
            const std::string ordner = programmOrdner();
            bool gefunden = false;
            for (const std::string& pfad : {ordner + "/" + name_,
                                            ordner + "/" ADRESSEN_MODULORDNER "/" + name_})
                if (::access(pfad.c_str(), F_OK) == 0) {
                    gefunden = true;
                    modul_ = ::dlopen(pfad.c_str(), RTLD_NOW | RTLD_LOCAL);
                    break;
                }
            if (!gefunden)
                throw BefehlsFehler(std::string(wozu_) + ": " + name_ +
                                    " lässt sich nicht laden (nicht gefunden).");
        }
        void* f = modul_ ? ::dlsym(modul_, name) : nullptr;
        if (!f) {
            const char* grund = ::dlerror();
            throw BefehlsFehler(std::string(wozu_) + ": " + name_ + " lässt sich nicht laden (" +
                                (grund ? grund : name) + ").");
        }
        return reinterpret_cast<F*>(f);
    }

  private:
    const char* name_;
    const char* wozu_;  // the German line's start when it cannot be loaded
    void* modul_ = nullptr;
};

// The window, the menu's result dialog and the sync come from modules loaded when they are
// needed: every other call runs without Qt and the network libraries, which would cost each
// call more time to load than a small export takes.
class GeladeneOberflaeche : public befehle::Oberflaeche {
  public:
    explicit GeladeneOberflaeche(char* programm) : programm_(programm) {}

    int fenster(const std::string& datenbank) override {
        return fenster_.funktion<FensterZeigen>(FensterZeigenName)(programm_, datenbank.c_str());
    }

    void ergebnisZeigen(const std::string& titel, const std::string& text,
                        bool fehler) override {
        fenster_.funktion<ErgebnisZeigen>(ErgebnisZeigenName)(programm_, titel.c_str(),
                                                              text.c_str(), fehler);
    }

    std::vector<std::string> abgleichen(const abgleich::Abgleichauftrag& auftrag) override {
        std::vector<std::string> bericht;
        abgleich_.funktion<Abgleichen>(AbgleichenName)(&auftrag, &bericht);
        return bericht;
    }

  private:
    char* programm_;
    Modul fenster_{FensterModul, "Das Fenster kann nicht geöffnet werden"};
    Modul abgleich_{AbgleichModul, "Der Abgleich kann nicht beginnen"};
};

}  // namespace

int main(int argc, char* argv[]) {
    GeladeneOberflaeche oberflaeche(argv[0]);
    return befehle::aufrufen(std::vector<std::string>(argv + 1, argv + argc), oberflaeche);
}
