/*
 * Checks, converts and escapes text around one UTF-8 validator. The conversion to UTF-8 hands its
 * result out only after that validator accepts it, whether the bytes were taken as they are or
 * went through iconv. The escaping for terminals uses the same validator to tell whole characters
 * from stray bytes. Nothing is kept between calls, so they need no order.
 */
#include "zeichensatz.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "texthilfen.h"

namespace austausch {

bool gueltigesUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* ende = p + text.size();
    while (p < ende) {
        // Most text is ASCII: eight bytes at a time while none has its top bit set.
        if (ende - p >= 8) {
            std::uint64_t acht;
            std::memcpy(&acht, p, 8);
            if ((acht & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        int folge = 0;
        // Range allowed for the second byte; some lead bytes narrow it below. E0 80 80 fails
        // because 0x80 is less than 0xA0, and ED A0 80, which would be U+D800, fails because 0xA0
        // exceeds 0x9F.
        unsigned char min2 = 0x80, max2 = 0xBF;
        if (c < 0x80) {
            ++p;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            folge = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            folge = 2;
            if (c == 0xE0)
                min2 = 0xA0;  // overlong
            if (c == 0xED)
                max2 = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            folge = 3;
            if (c == 0xF0)
                min2 = 0x90;
            if (c == 0xF4)
                max2 = 0x8F;
        } else {
            // Stray continuation bytes, C0 and C1 (which could only start overlong forms), and F5
            // upwards.
            return false;
        }
        // The sequence needs folge + 1 bytes, so a character cut off at the end is invalid and
        // nothing past it is read.
        if (ende - p <= folge)
            return false;
        if (p[1] < min2 || p[1] > max2)
            return false;
        for (int i = 2; i <= folge; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += folge + 1;
    }
    return true;
}

std::string sichtbar(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string aus;
    aus.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            aus += "\\x";
            aus += Hex[c >> 4];
            aus += Hex[c & 0xF];
            ++i;
            continue;
        }
        if (c < 0x80) {
            aus += static_cast<char>(c);
            ++i;
            continue;
        }
        // The longest well-formed sequence here, or one byte that is none.
        std::size_t laenge = 0;
        // Stops at the first length that validates, which is exactly one character; a longer piece
        // could take in the next one and miss the C1 test below.
        for (std::size_t n = 2; n <= 4 && i + n <= text.size() && laenge == 0; ++n)
            if (gueltigesUtf8(text.substr(i, n)))
                laenge = n;
        if (laenge == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            const auto z = static_cast<unsigned char>(text[i + 1]);
            aus += "\\u00";
            aus += Hex[z >> 4];
            aus += Hex[z & 0xF];
        } else if (laenge > 0) {
            aus.append(text.substr(i, laenge));
        } else {
            aus += "\\x";
            aus += Hex[c >> 4];
            aus += Hex[c & 0xF];
            laenge = 1;
        }
        i += laenge;
    }
    return aus;
}

namespace {

struct IconvSchliessen {
    void operator()(iconv_t cd) const noexcept { iconv_close(cd); }
};

}  // namespace

std::optional<std::string> nachUtf8(std::string_view text, const std::string& zeichensatz) {
    std::string name = text::gross(zeichensatz);
    if (name == "UTF-8" || name == "UTF8" || name == "US-ASCII" || name == "ASCII") {
        if (!gueltigesUtf8(text))
            return std::nullopt;
        return std::string(text);
    }
    // Writers that declare Latin-1 mostly mean the Windows set: quotes and the euro sign sit in
    // bytes 0x80-0x9F, which Latin-1 leaves to control characters.
    if (name == "ISO-8859-1" || name == "ISO8859-1" || name == "LATIN1" || name == "ISO_8859-1")
        name = "WINDOWS-1252";

    iconv_t roh = iconv_open("UTF-8", name.c_str());
    // iconv_open reports failure as -1, not null, so this must be tested before the unique_ptr
    // would close it.
    if (roh == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvSchliessen> cd(roh);

    std::string ein(text);
    std::string aus(ein.size() * 4 + 16, '\0');
    char* eingang = ein.data();
    std::size_t einRest = ein.size();
    char* ausgang = aus.data();
    std::size_t ausRest = aus.size();
    while (einRest > 0) {
        if (iconv(cd.get(), &eingang, &einRest, &ausgang, &ausRest) ==
            static_cast<std::size_t>(-1)) {
            // Only a full buffer is recoverable; an invalid or truncated sequence gives up the
            // whole text.
            if (errno != E2BIG)
                return std::nullopt;
            // Resizing may move the buffer, so the write position is rebuilt from the bytes used.
            // With 56 bytes and 2 left, 54 are used and 58 are free after doubling; iconv resumes
            // at eingang.
            const std::size_t belegt = aus.size() - ausRest;
            aus.resize(aus.size() * 2);
            ausgang = aus.data() + belegt;
            ausRest = aus.size() - belegt;
        }
    }
    aus.resize(aus.size() - ausRest);
    // iconv takes a name it only half knows for another set, or passes bytes through unchecked:
    // what is not UTF-8 afterwards was not read.
    if (!gueltigesUtf8(aus))
        return std::nullopt;
    return aus;
}

}  // namespace austausch
