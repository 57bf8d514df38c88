#include <dlfcn.h>

#include <string>
#include <vector>

#include "befehlsfehler.h"
#include "befehlszeile.h"
#include "fensterzugang.h"

namespace {

// The window and the menu's result dialog come from a module loaded when one is to be shown;
// every other call runs without Qt, which would cost each call more time to load than a small
// import takes.
class GeladeneOberflaeche : public befehle::Oberflaeche {
  public:
    explicit GeladeneOberflaeche(char* programm) : programm_(programm) {}

    int fenster(const std::string& datenbank) override {
        return funktion<FensterZeigen>(FensterZeigenName)(programm_, datenbank.c_str());
    }

    void ergebnisZeigen(const std::string& titel, const std::string& text,
                        bool fehler) override {
        funktion<ErgebnisZeigen>(ErgebnisZeigenName)(programm_, titel.c_str(), text.c_str(),
                                                     fehler);
    }

  private:
    template <class F>
    F* funktion(const char* name) {
        // Found beside the program in the build tree and in the library folder when installed
        // (the program's RUNPATH). Never unloaded: Qt does not expect that.
        if (!modul_)
            modul_ = ::dlopen(FensterModul, RTLD_NOW | RTLD_LOCAL);
        void* f = modul_ ? ::dlsym(modul_, name) : nullptr;
        if (!f) {
            const char* grund = ::dlerror();
            throw BefehlsFehler("Das Fenster kann nicht geöffnet werden: " +
                                std::string(FensterModul) + " lässt sich nicht laden (" +
                                (grund ? grund : name) + ").");
        }
        return reinterpret_cast<F*>(f);
    }

    char* programm_;
    void* modul_ = nullptr;
};

}  // namespace

int main(int argc, char* argv[]) {
    GeladeneOberflaeche oberflaeche(argv[0]);
    return befehle::aufrufen(std::vector<std::string>(argv + 1, argv + argc), oberflaeche);
}
