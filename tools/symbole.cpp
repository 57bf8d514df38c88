// Draws the program's icons. They are painted rather than kept as hand-made bitmaps so that
// every size is rendered from the same geometry instead of being scaled from one picture.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSizeF>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace {

constexpr QSizeF HilfeLogisch(30, 30);
constexpr QSizeF AnwendungLogisch(50, 58);

// The help icon in its 30x30 coordinate system.
void maleHilfe(QPainter& p) {
    const QPointF mitte(15, 15);

    // Light from the upper left keeps the disc from looking flat without changing its colour.
    QRadialGradient flaeche(QPointF(11, 9), 18);
    flaeche.setColorAt(0, QColor(0x4A, 0x8F, 0xE8));
    flaeche.setColorAt(1, QColor(0x1E, 0x6F, 0xD9));
    p.setBrush(flaeche);
    p.setPen(QPen(QColor(0x15, 0x55, 0xAD), 1.0));
    p.drawEllipse(mitte, 14.0, 14.0);

    // A stroked path rather than a font glyph: the result must not depend on installed fonts.
    QPainterPath haken;
    const QRectF bogen(15 - 4.6, 11.0 - 4.6, 9.2, 9.2);
    haken.arcMoveTo(bogen, 155);
    haken.arcTo(bogen, 155, -205);
    haken.quadTo(QPointF(15, 15.4), QPointF(15, 17.6));
    haken.lineTo(QPointF(15, 18.0));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(haken);

    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(15, 22.6), 2.1, 2.1);
}

// The application icon in its 50x58 coordinate system: the usual database cylinder of three discs.
void maleAnwendung(QPainter& p) {
    constexpr double cx = 25, rx = 24, ry = 6.5;
    constexpr double oben = 7.5, unten = 50.5;
    constexpr int scheiben = 3;
    const auto ellipse = [&](double y) { return QRectF(cx - rx, y - ry, 2 * rx, 2 * ry); };
    const QColor rand(0x12, 0x3F, 0x86);

    QPainterPath koerper;
    koerper.moveTo(cx - rx, oben);
    koerper.arcTo(ellipse(oben), 180, -180);
    koerper.lineTo(cx + rx, unten);
    koerper.arcTo(ellipse(unten), 0, -180);
    koerper.closeSubpath();

    // Brighter left of centre so the side reads as round.
    QLinearGradient seite(cx - rx, 0, cx + rx, 0);
    seite.setColorAt(0.0, QColor(0x17, 0x58, 0xB8));
    seite.setColorAt(0.35, QColor(0x3A, 0x86, 0xE8));
    seite.setColorAt(1.0, QColor(0x15, 0x4E, 0xA6));
    p.setPen(Qt::NoPen);
    p.setBrush(seite);
    p.drawPath(koerper);

    // Each disc boundary: a dark seam with a faint highlight just below it, as on a real edge.
    const double hoehe = (unten - oben) / scheiben;
    for (int i = 1; i < scheiben; ++i) {
        const double y = oben + i * hoehe;
        QPainterPath licht;
        licht.arcMoveTo(ellipse(y + 1.1), 180);
        licht.arcTo(ellipse(y + 1.1), 180, 180);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x8C, 0xC0, 0xF8, 150), 0.9));
        p.drawPath(licht);

        QPainterPath fuge;
        fuge.arcMoveTo(ellipse(y), 180);
        fuge.arcTo(ellipse(y), 180, 180);
        p.setPen(QPen(rand, 1.0));
        p.drawPath(fuge);
    }

    QLinearGradient deckel(cx - rx, oben - ry, cx + rx, oben + ry);
    deckel.setColorAt(0, QColor(0xA8, 0xD0, 0xFB));
    deckel.setColorAt(1, QColor(0x5E, 0x9F, 0xEF));
    p.setBrush(deckel);
    p.setPen(QPen(rand, 1.0));
    p.drawEllipse(ellipse(oben));

    p.setBrush(Qt::NoBrush);
    p.drawPath(koerper);
}

QImage zeichne(QSize groesse, QSizeF logisch, void (*male)(QPainter&)) {
    QImage bild(groesse, QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(groesse.width() / logisch.width(), groesse.height() / logisch.height());
    male(p);
    return bild;
}

QImage hilfeSymbol(QSize groesse) {
    return zeichne(groesse, HilfeLogisch, maleHilfe);
}

QImage anwendungsSymbol(QSize groesse) {
    return zeichne(groesse, AnwendungLogisch, maleAnwendung);
}

// Desktop icon themes want square pictures; the cylinder keeps its proportions and is centred.
QImage quadratischesAnwendungsSymbol(int kante) {
    const int breite = qRound(kante * AnwendungLogisch.width() / AnwendungLogisch.height());
    QImage bild(kante, kante, QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    // Whole-pixel offset: a fractional one would blur the icon when it is composed.
    p.drawImage((kante - breite) / 2, 0, anwendungsSymbol(QSize(breite, kante)));
    return bild;
}

bool speichere(const QImage& bild, const QString& pfad) {
    if (!QDir().mkpath(QFileInfo(pfad).absolutePath()) || !bild.save(pfad, "PNG")) {
        std::fprintf(stderr, "adressen-symbole: %s kann nicht geschrieben werden\n",
                     qPrintable(QDir::toNativeSeparators(pfad)));
        return false;
    }
    return true;
}

int aufruf() {
    std::fprintf(stderr,
                 "Aufruf: adressen-symbole <Verzeichnis>\n"
                 "        adressen-symbole --icon-sizes <Verzeichnis> <n>...\n"
                 "Schreibt hilfe.png (30x30, dazu hilfe@2x.png) und adressen.png (50x58) bzw.\n"
                 "das Programmsymbol quadratisch in jeder Kantenlänge n als\n"
                 "<n>x<n>/apps/adressen.png.\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Nothing is shown, so no display should be needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList argumente = app.arguments().mid(1);

    if (argumente.size() == 1 && !argumente[0].startsWith(u'-')) {
        const QDir ziel(argumente[0]);
        // The @2x picture keeps the help sharp on screens scaled above 100 %.
        const bool ok = speichere(hilfeSymbol(QSize(30, 30)), ziel.filePath("hilfe.png")) &&
                        speichere(hilfeSymbol(QSize(60, 60)), ziel.filePath("hilfe@2x.png")) &&
                        speichere(anwendungsSymbol(QSize(50, 58)), ziel.filePath("adressen.png"));
        return ok ? 0 : 1;
    }
    if (argumente.size() >= 3 && argumente[0] == "--icon-sizes") {
        const QDir ziel(argumente[1]);
        std::vector<int> kanten;
        for (const QString& a : argumente.mid(2)) {
            bool ok = false;
            const int kante = a.toInt(&ok);
            if (!ok || kante <= 0)
                return aufruf();
            kanten.push_back(kante);
        }
        for (int kante : kanten) {
            const QString pfad = ziel.filePath(QString("%1x%1/apps/adressen.png").arg(kante));
            if (!speichere(quadratischesAnwendungsSymbol(kante), pfad)) {
                return 1;
            }
        }
        return 0;
    }
    return aufruf();
}
