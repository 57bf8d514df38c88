#pragma once

#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

// The X display the tests run on, seen from outside the program: finds the program's windows
// and types into them as a user would, without a desktop or extra tools.
class XAnzeige {
  public:
    XAnzeige();
    ~XAnzeige();
    XAnzeige(const XAnzeige&) = delete;
    XAnzeige& operator=(const XAnzeige&) = delete;

    bool verbunden() const { return anzeige_ != nullptr; }

    // Mapped top-level windows of process `pid` whose title is exactly `titel`.
    std::vector<unsigned long> fenster(const QString& titel, std::int64_t pid) const;

    QSize groesse(unsigned long fenster) const;
    // The class part of WM_CLASS, which Qt takes from the application name.
    QString klasse(unsigned long fenster) const;

    // X key symbols of the keys the tests press.
    static constexpr unsigned long Eingabe = 0xff0d;
    static constexpr unsigned long Tab = 0xff09;
    static constexpr unsigned long Leertaste = 0x20;
    static constexpr unsigned long PfeilAb = 0xff54;
    // Modifier state: Shift held.
    static constexpr unsigned int Umschalt = 1;

    // Gives the window the keyboard focus and presses and releases the key there, with the
    // modifiers given held.
    void taste(unsigned long fenster, unsigned long keysym, unsigned int zustand = 0) const;
    // Types the text key by key; lower-case letters and digits only.
    void tippen(unsigned long fenster, const QString& text) const;
    // What the close button of a window frame does.
    void schliessen(unsigned long fenster) const;

  private:
    struct _XDisplay* anzeige_ = nullptr;
};
