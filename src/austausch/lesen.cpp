/*
 * Loads an import file whole into memory and hands its text to the vCard or the CSV parser. The
 * bytes are read into a mapped buffer that grows as needed, then checked for being empty and
 * brought from UTF-16 to UTF-8 where a byte-order mark says so. Trouble with the file itself
 * leaves as DateiFehler, trouble with its content as LeseFehler. The parsers work on views into
 * the buffer, so it has to outlive the parsing.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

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
    // Only the last suffix counts, dot included: "a.csv.bak" gives no format.
    const std::string endung = text::klein(datei.extension().string());
    if (endung == ".vcf" || endung == ".vcard")
        return Format::VCard;
    if (endung == ".csv")
        return Format::Csv;
    return std::nullopt;
}

Quelltext::Quelltext(std::size_t platz) : platz_(platz) {
    // mmap refuses a length of 0, so an empty buffer holds no mapping.
    if (platz_ == 0)
        return;
    void* p = ::mmap(nullptr, platz_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // Only a hint: without huge pages the buffer works the same, more slowly.
    ::madvise(p, platz_, MADV_HUGEPAGE);
    daten_ = static_cast<char*>(p);
}

Quelltext& Quelltext::operator=(Quelltext&& anderer) noexcept {
    // Moving onto itself would unmap the pages and keep the pointer to them.
    if (this != &anderer) {
        if (daten_)
            ::munmap(daten_, platz_);
        // The source is left with a null pointer, so its destructor does not unmap the pages now
        // owned here.
        daten_ = std::exchange(anderer.daten_, nullptr);
        platz_ = std::exchange(anderer.platz_, 0);
        laenge_ = std::exchange(anderer.laenge_, 0);
    }
    return *this;
}

Quelltext::~Quelltext() {
    if (daten_)
        ::munmap(daten_, platz_);
}

namespace {

Quelltext dateiLesen(const fs::path& quelle) {
    const char* const nichtLesbar = "kann nicht gelesen werden";
    // Without O_NONBLOCK a FIFO would block the open until a writer comes.
    const int fd = ::open(quelle.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        dateiFehler(quelle, nichtLesbar, errno);
    // Closes the descriptor on every way out, the throwing ones included.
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
    Quelltext puffer(static_cast<std::size_t>(info.st_size) + 1);
    // The spare byte lets a 4096-byte file finish without growing: the first read can fill 4096 of
    // 4097 bytes, the next finds room for one and returns 0, the end.
    std::size_t gelesen = 0;
    for (;;) {
        // A full buffer must grow before the next read: asked for 0 bytes, read would return 0 and
        // pass for the end of the file. From a reported size of 0 the room goes 1, 2, 4, 8.
        if (gelesen == puffer.platz()) {
            Quelltext groesser(2 * puffer.platz());
            std::memcpy(groesser.daten(), puffer.daten(), gelesen);
            puffer = std::move(groesser);
        }
        const ssize_t n = ::read(fd, puffer.daten() + gelesen, puffer.platz() - gelesen);
        if (n > 0)
            gelesen += static_cast<std::size_t>(n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            dateiFehler(quelle, nichtLesbar, errno);
    }
    puffer.laengeSetzen(gelesen);
    return puffer;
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
        Quelltext puffer(utf8->size());
        std::memcpy(puffer.daten(), utf8->data(), utf8->size());
        puffer.laengeSetzen(utf8->size());
        return puffer;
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
    // Has to live until gesammelt has returned, since lesen gets only a view of it.
    const Quelltext text = quelleLesen(quelle);
    return gesammelt([&](Leser& leser) { lesen(text, format, leser); });
}

}  // namespace austausch
