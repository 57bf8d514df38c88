// The yardstick for the start-up measurement: a Qt Widgets program that shows one empty window
// of the address book's size and nothing else. With --text it shows one line of text as well,
// which is what any window with text pays on top: loading the fonts and drawing the glyphs.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget fenster;
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0)
        (new QLabel(QStringLiteral("Datenbank Adressen"), &fenster))->move(25, 6);
    // The address book's client area at 96 dots per inch.
    fenster.resize(899, 733);
    fenster.show();
    return QApplication::exec();
}
