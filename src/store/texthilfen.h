#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

// Small text helpers shared by the readers, the writers and the command line. Case is changed
// for ASCII letters only: names of file endings, vCard properties and character sets are ASCII.
namespace text {

inline std::string gross(std::string_view s) {
    std::string g(s);
    std::transform(g.begin(), g.end(), g.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return g;
}

inline std::string klein(std::string_view s) {
    std::string k(s);
    std::transform(k.begin(), k.end(), k.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return k;
}

// Without spaces and tabs at either end.
inline std::string_view ohneRand(std::string_view s) {
    const auto erstes = s.find_first_not_of(" \t");
    if (erstes == std::string_view::npos)
        return {};
    return s.substr(erstes, s.find_last_not_of(" \t") - erstes + 1);
}

inline bool gleichOhneFall(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// A file name or value as the messages quote it.
inline std::string inAnfuehrung(std::string_view s) {
    return "„" + std::string(s) + "“";
}

}  // namespace text
