// Writes the man page from the program's own --help, so the two cannot tell different stories.
// Aufruf: adressen-handbuch <programm> <ziel.1>
//
// The help text's shape: the first line "adressen – <summary>", then blocks separated by empty
// lines. An unindented line ending in ':' heads a section; "  TERM  TEXT" is an entry whose
// text goes on in the more deeply indented lines below it; anything else is running text, a
// new paragraph after an empty line. Lines indented more deeply than the running text before
// them are examples, kept line for line.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string hilfeVon(const std::string& programm) {
    const std::string befehl = "'" + programm + "' --help";
    std::FILE* rohr = ::popen(befehl.c_str(), "r");
    if (!rohr)
        return {};
    std::string text;
    char puffer[4096];
    while (const std::size_t n = std::fread(puffer, 1, sizeof puffer, rohr))
        text.append(puffer, n);
    return ::pclose(rohr) == 0 ? text : std::string();
}

// Text for troff: a backslash is printed with \e, a minus in an option with \-, and a line
// must not start with a control character.
std::string roff(const std::string& text) {
    std::string aus;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\')
            aus += "\\e";
        else if (c == '-' &&
                 (i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' || text[i - 1] == '['))
            aus += "\\-";
        else
            aus += c;
    }
    if (!aus.empty() && (aus[0] == '.' || aus[0] == '\''))
        aus.insert(0, "\\&");
    return aus;
}

// Upper case for a section head, the German vowels included.
std::string gross(std::string text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
        else if (static_cast<unsigned char>(text[i]) == 0xC3 && i + 1 < text.size()) {
            const unsigned char b = static_cast<unsigned char>(text[i + 1]);
            if (b == 0xA4 || b == 0xB6 || b == 0xBC)
                text[i + 1] = static_cast<char>(b - 0x20);
        }
    }
    return text;
}

std::size_t einzug(const std::string& zeile) {
    return zeile.find_first_not_of(' ');
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "Aufruf: adressen-handbuch <programm> <ziel.1>\n";
        return 2;
    }
    const std::string hilfe = hilfeVon(argv[1]);
    std::istringstream zeilen(hilfe);
    std::string zeile;
    const std::string trenner = " – ";
    if (!std::getline(zeilen, zeile) || zeile.find(trenner) == std::string::npos) {
        std::cerr << "adressen-handbuch: " << argv[1] << " --help gab keinen Hilfetext\n";
        return 1;
    }
    const std::string name = zeile.substr(0, zeile.find(trenner));
    std::ostringstream aus;
    aus << ".\\\" -*- coding: UTF-8 -*-\n"
        << ".\\\" Generated from " << name << " --help.\n"
        << ".TH " << gross(name) << " 1 \"\" \"" << name << "\" \"Benutzerbefehle\"\n"
        << ".SH NAME\n"
        << name << " \\- " << roff(zeile.substr(zeile.find(trenner) + trenner.size())) << "\n";

    bool absatz = true;  // the next running text starts a paragraph
    enum { Sonst, Eintrag, Text, Beispiel } zuletzt = Sonst;
    std::size_t texteinzug = 0, beispieleinzug = 0;
    auto beispielEnde = [&] {
        if (zuletzt == Beispiel)
            aus << ".fi\n.RE\n";
    };
    while (std::getline(zeilen, zeile)) {
        const std::size_t tiefe = einzug(zeile);
        if (tiefe == std::string::npos) {
            beispielEnde();
            absatz = true;
            zuletzt = Sonst;
        } else if (tiefe == 0 && zeile.back() == ':') {
            beispielEnde();
            aus << ".SH " << gross(zeile.substr(0, zeile.size() - 1)) << "\n";
            absatz = false;
            zuletzt = Sonst;
        } else if (tiefe == 2 && zeile.find("  ", 2) != std::string::npos) {
            beispielEnde();
            const std::size_t luecke = zeile.find("  ", 2);
            aus << ".TP\n.B " << roff(zeile.substr(2, luecke - 2)) << "\n"
                << roff(zeile.substr(einzug(zeile.substr(luecke)) + luecke)) << "\n";
            absatz = false;
            zuletzt = Eintrag;
        } else if (zuletzt == Eintrag && tiefe > 2) {
            aus << roff(zeile.substr(tiefe)) << "\n";
        } else if ((zuletzt == Text && tiefe > texteinzug) ||
                   (zuletzt == Beispiel && tiefe >= beispieleinzug)) {
            // Filled, the lines of an example would run into the sentence before them.
            if (zuletzt == Text) {
                aus << ".RS\n.nf\n";
                beispieleinzug = tiefe;
                zuletzt = Beispiel;
            }
            aus << std::string(tiefe - beispieleinzug, ' ') << roff(zeile.substr(tiefe)) << "\n";
        } else {
            beispielEnde();
            if (absatz)
                aus << ".PP\n";
            aus << roff(zeile.substr(tiefe)) << "\n";
            absatz = false;
            texteinzug = tiefe;
            zuletzt = Text;
        }
    }
    beispielEnde();
    std::ofstream datei(argv[2], std::ios::binary);
    datei << aus.str();
    return datei.good() ? 0 : 1;
}
