#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// Small text helpers shared by the readers, the writers and the command line. Case is changed
// for ASCII letters only: names of file endings, vCard properties and character sets are ASCII.
namespace text {

// Not the C library's toupper: that follows the process's locale, which the window sets, and it
// is a call per byte where the readers compare names on every line.
constexpr char gross(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char klein(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string gross(std::string_view s) {
    std::string g(s);
    for (char& c : g)
        c = gross(c);
    return g;
}

inline std::string klein(std::string_view s) {
    std::string k(s);
    for (char& c : k)
        c = klein(c);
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
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return gross(x) == gross(y); });
}

// A file name or value as the messages quote it.
inline std::string inAnfuehrung(std::string_view s) {
    return "„" + std::string(s) + "“";
}

}  // namespace text
