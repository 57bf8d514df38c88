#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

std::string dateiLesen(const fs::path& quelle) {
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
    std::string text;
    // Files in /proc report size 0 and still have content; they are read to their end too.
    text.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t gelesen = 0;
    for (;;) {
        if (gelesen == text.size())
            text.resize(text.size() * 2);
        const ssize_t n = ::read(fd, text.data() + gelesen, text.size() - gelesen);
        if (n > 0)
            gelesen += static_cast<std::size_t>(n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            dateiFehler(quelle, nichtLesbar, errno);
    }
    text.resize(gelesen);
    return text;
}

}  // namespace

std::string quelleLesen(const fs::path& quelle) {
    std::string text = dateiLesen(quelle);
    // An empty file is more likely a failed download than an empty address book.
    if (text.empty() || text == "\xEF\xBB\xBF")
        throw LeseFehler(0, "Die Datei ist leer");
    // Some Windows programs write UTF-16 with a byte-order mark.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        auto utf8 = nachUtf8(text, "UTF-16");
        if (!utf8)
            throw LeseFehler(0, "Text ist kein gültiges UTF-16");
        text = std::move(*utf8);
    }
    return text;
}

void lesen(std::string_view text, Format format, Leser& leser) {
    if (format == Format::VCard)
        vcardLesen(text, leser);
    else
        csvLesen(text, leser);
}

Gelesen einlesen(const fs::path& quelle, Format format) {
    const std::string text = quelleLesen(quelle);
    Sammler sammler;
    lesen(text, format, sammler);
    return std::move(sammler.gelesen);
}

}  // namespace austausch
