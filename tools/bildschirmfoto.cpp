// Saves the whole X screen as PNG. Used to take screenshots of the program running under Xvfb,
// where no desktop screenshot tool is available.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

int fehler(const char* text, const QString& detail = {}) {
    std::fprintf(stderr, "adressen-bildschirmfoto: %s%s\n", text,
                 detail.isEmpty() ? "" : qPrintable(": " + detail));
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr,
                     "Aufruf: adressen-bildschirmfoto <Datei.png> [Wartezeit in ms]\n"
                     "Speichert den ganzen Bildschirm der Anzeige $DISPLAY als PNG.\n");
        return 2;
    }
    // Qt aborts the process when it cannot connect; catch the common cause with a plain message.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return fehler("DISPLAY ist nicht gesetzt, keine X-Anzeige zum Fotografieren");
    }
    // Any other platform would photograph its own empty framebuffer, not the X screen.
    qputenv("QT_QPA_PLATFORM", "xcb");

    int wartezeit = 0;
    if (argc == 3) {
        bool ok = false;
        wartezeit = QString::fromLocal8Bit(argv[2]).toInt(&ok);
        if (!ok || wartezeit < 0) {
            return fehler("Wartezeit muss eine nicht negative Zahl von Millisekunden sein",
                          QString::fromLocal8Bit(argv[2]));
        }
    }
    const QString ziel = QString::fromLocal8Bit(argv[1]);

    QGuiApplication app(argc, argv);
    QScreen* bildschirm = QGuiApplication::primaryScreen();
    if (bildschirm == nullptr) {
        return fehler("kein Bildschirm gefunden");
    }

    // Wait inside the event loop so the connection to the X server stays serviced meanwhile.
    int status = 0;
    QTimer::singleShot(wartezeit, &app, [&] {
        const QPixmap foto = bildschirm->grabWindow(0);
        if (foto.isNull()) {
            status = fehler("Bildschirm konnte nicht aufgenommen werden");
        } else if (!foto.save(ziel, "PNG")) {
            status = fehler("Datei kann nicht geschrieben werden", ziel);
        }
        app.quit();
    });
    app.exec();
    return status;
}
