#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "austausch.h"
#include "csv.h"
#include "systemmeldung.h"
#include "texthilfen.h"
#include "vcard.h"
#include "zeichensatz.h"

namespace austausch {

namespace fs = std::filesystem;

void dateiFehler(const fs::path& datei, const std::string& was, int fehler) {
    throw DateiFehler(text::inAnfuehrung(datei.string()) + " " + was + ": " + systemMeldung(fehler));
}

std::optional<Format> formatAusEndung(const fs::path& datei) {
    const std::string endung = text::klein(datei.extension().string());
    if (endung == ".vcf" || endung == ".vcard")
        return Format::VCard;
    if (endung == ".csv")
        return Format::Csv;
    return std::nullopt;
}

namespace {

Quelltext dateiLesen(const fs::path& quelle) {
    const char* const nichtLesbar = "kann nicht gelesen werden";
    // Without O_NONBLOCK a FIFO would block the open until a writer comes.
    const int fd = ::open(quelle.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        dateiFehler(quelle, nichtLesbar, errno);
    struct Schliessen {
        int fd;
        ~Schliessen() { ::close(fd); }
    } schliessen{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        dateiFehler(quelle, nichtLesbar, errno);
    // A device, FIFO or socket has no end to read to.
    if (S_ISDIR(info.st_mode))
        dateiFehler(quelle, nichtLesbar, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw DateiFehler(text::inAnfuehrung(quelle.string()) + " " + nichtLesbar +
                          ": keine gewöhnliche Datei");
    // Files in /proc report size 0 and still have content; they are read to their end too.
    std::size_t groesse = static_cast<std::size_t>(info.st_size) + 1;
    auto puffer = std::make_unique_for_overwrite<char[]>(groesse);
    std::size_t gelesen = 0;
    for (;;) {
        if (gelesen == groesse) {
            auto groesser = std::make_unique_for_overwrite<char[]>(2 * groesse);
            std::memcpy(groesser.get(), puffer.get(), gelesen);
            puffer = std::move(groesser);
            groesse *= 2;
        }
        const ssize_t n = ::read(fd, puffer.get() + gelesen, groesse - gelesen);
        if (n > 0)
            gelesen += static_cast<std::size_t>(n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            dateiFehler(quelle, nichtLesbar, errno);
    }
    return Quelltext(std::move(puffer), gelesen);
}

}  // namespace

Quelltext quelleLesen(const fs::path& quelle) {
    Quelltext datei = dateiLesen(quelle);
    const std::string_view text = datei;
    // An empty file is more likely a failed download than an empty address book.
    if (text.empty() || text == "\xEF\xBB\xBF")
        throw LeseFehler(0, "Die Datei ist leer");
    // Some Windows programs write UTF-16 with a byte-order mark.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        const auto utf8 = nachUtf8(text, "UTF-16");
        if (!utf8)
            throw LeseFehler(0, "Text ist kein gültiges UTF-16");
        auto puffer = std::make_unique_for_overwrite<char[]>(utf8->size());
        std::memcpy(puffer.get(), utf8->data(), utf8->size());
        return Quelltext(std::move(puffer), utf8->size());
    }
    return datei;
}

void lesen(std::string_view text, Format format, Leser& leser) {
    if (format == Format::VCard)
        vcardLesen(text, leser);
    else
        csvLesen(text, leser);
}

Gelesen einlesen(const fs::path& quelle, Format format) {
    const Quelltext text = quelleLesen(quelle);
    return gesammelt([&](Leser& leser) { lesen(text, format, leser); });
}

}  // namespace austausch
