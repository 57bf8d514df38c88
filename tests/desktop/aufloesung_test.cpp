// The main window on an X display whose desktop asks for ADRESSEN_XFT_DPI (Xft.dpi): the layout
// is scaled once, by the logical resolution / 120, and the device pixel ratio brings it to the
// physical size. Started by aufloesung.sh, which provides such a display.

#include <QtGui/qguiapplication_platform.h>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "fensterhilfen.h"
#include "listbox.h"

namespace {

// A design value of the window table (given at 120 pixels per inch) at `dpi`.
int beiDpi(int wert, double dpi) {
    return static_cast<int>(std::lround(wert * dpi / 120.0));
}

}  // namespace

class AufloesungTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        xftDpi_ = qEnvironmentVariableIntValue("ADRESSEN_XFT_DPI");
        QVERIFY2(xftDpi_ > 0, "ADRESSEN_XFT_DPI is not set: run through aufloesung.sh");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));

        // Two-digit days, months and hours: the widest date and time the labels show.
        lauf_ = std::make_unique<FormFenster>(
            std::vector<testhilfen::Zeile>{
                {"1", "Anna", "Berg", "10115 Berlin", "Lindenweg 3", "anna@example.org",
                 "07.02.2018 14:03:59"},
                {"2", "Jörg", "Schäfer", "80331 München", "Marienplatz 8", "",
                 "07.02.2018 14:05:10"},
                {"3", "Eva", "Weiß", "50667 Köln", "Domstraße 1", "", "08.02.2018 09:12:00"}},
            Zeitpunkt{2088, 12, 28, 23, 58, 48});
        QVERIFY(!fenster().beendet());
        fenster().show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenster()));
    }

    void cleanupTestCase() { lauf_.reset(); }

    // What the scaling below relies on: Qt turns Xft.dpi into a device pixel ratio and keeps
    // presenting 96 logical pixels per inch.
    void bildschirm() {
        QCOMPARE(fenster().screen()->logicalDotsPerInch(), 96.0);
        QCOMPARE(fenster().devicePixelRatioF(), xftDpi_ / 96.0);
        QCOMPARE(fenster().faktor(), 0.8);
    }

    // The pictures come with the program; a missing one would leave an empty 30 x 30 place.
    void bilder() {
        auto* hilfe = fenster().findChild<QLabel*>(QStringLiteral("ImageHilfe"));
        QVERIFY(hilfe);
        const QPixmap bild = hilfe->pixmap();
        QCOMPARE(bild.deviceIndependentSize(), QSizeF(30, 30));
        QCOMPARE(hilfe->size(), QSize(30, 30));
        // As many pixels as the screen has there, drawn from the large picture: its edges are
        // sharper than those of the small one blown up to the same size.
        QVERIFY2(std::abs(bild.width() - 30 * fenster().devicePixelRatioF()) <= 0.5,
                 qPrintable(QString::number(bild.width())));
        if (xftDpi_ > 96) {
            const QImage vergroessert =
                QImage(QStringLiteral(":/hilfe.png"))
                    .scaled(bild.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QVERIFY2(schaerfe(bild.toImage()) > 1.2 * schaerfe(vergroessert),
                     qPrintable(QStringLiteral("%1 vs %2")
                                    .arg(schaerfe(bild.toImage()))
                                    .arg(schaerfe(vergroessert))));
        }
        QVERIFY(fenster().windowIcon().availableSizes().contains(QSize(50, 58)));
    }

    // The client area as the X server has it, in physical pixels.
    void fensterPhysisch() {
        const QRect x = xGeometrie();
        QCOMPARE(fenster().size(), QSize(beiDpi(1124, 96), beiDpi(916, 96)));
        QVERIFY2(std::abs(x.width() - beiDpi(1124, xftDpi_)) <= 1, qPrintable(toString(x)));
        QVERIFY2(std::abs(x.height() - beiDpi(916, xftDpi_)) <= 1, qPrintable(toString(x)));
    }

    void steuerelemente_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("entwurf");  // at 120 pixels per inch
        QTest::addColumn<bool>("festeGroesse");
        QTest::newRow("ListBox1") << "ListBox1" << QRect(31, 95, 393, 349) << false;
        QTest::newRow("ButtonVor") << "ButtonVor" << QRect(695, 346, 95, 41) << false;
        QTest::newRow("ButtonPLZ") << "ButtonPLZ" << QRect(563, 687, 205, 40) << false;
        // The picture keeps its own 30 x 30; only its place is scaled.
        QTest::newRow("ImageHilfe") << "ImageHilfe" << QRect(738, 496, 30, 30) << true;
    }

    void steuerelemente() {
        QFETCH(QString, name);
        QFETCH(QRect, entwurf);
        QFETCH(bool, festeGroesse);
        auto* w = fenster().findChild<QWidget*>(name);
        QVERIFY(w);
        const double logisch = fenster().screen()->logicalDotsPerInch();
        const QSize groesse = festeGroesse ? entwurf.size()
                                           : QSize(beiDpi(entwurf.width(), logisch),
                                                   beiDpi(entwurf.height(), logisch));
        QCOMPARE(
            w->geometry(),
            QRect(QPoint(beiDpi(entwurf.x(), logisch), beiDpi(entwurf.y(), logisch)), groesse));

        // Rendered at the device pixel ratio: the table's size at the desktop's resolution.
        const QSize physisch = w->grab().size();
        const QSize erwartet =
            festeGroesse
                ? QSize(static_cast<int>(std::lround(30 * xftDpi_ / 96.0)),
                        static_cast<int>(std::lround(30 * xftDpi_ / 96.0)))
                : QSize(beiDpi(entwurf.width(), xftDpi_), beiDpi(entwurf.height(), xftDpi_));
        QVERIFY2(std::abs(physisch.width() - erwartet.width()) <= 1 &&
                     std::abs(physisch.height() - erwartet.height()) <= 1,
                 qPrintable(QStringLiteral("%1: %2x%3, expected %4x%5")
                                .arg(name)
                                .arg(physisch.width())
                                .arg(physisch.height())
                                .arg(erwartet.width())
                                .arg(erwartet.height())));
    }

    void schriften_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("entwurf");  // character height at 120 pixels per inch
        QTest::newRow("LabelUeberschrift") << "LabelUeberschrift" << 27;
        QTest::newRow("LabelSuchen") << "LabelSuchen" << 20;
        QTest::newRow("ButtonVor") << "ButtonVor" << 40;
    }

    void schriften() {
        QFETCH(QString, name);
        QFETCH(int, entwurf);
        auto* w = fenster().findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->font().pixelSize(), beiDpi(entwurf, fenster().screen()->logicalDotsPerInch()));
    }

    // Sum of squared steps between neighbouring pixels, per pixel: a blurred picture has
    // smaller steps.
    static double schaerfe(const QImage& bild) {
        const QImage b = bild.convertToFormat(QImage::Format_ARGB32);
        double summe = 0;
        for (int y = 0; y + 1 < b.height(); ++y)
            for (int x = 0; x + 1 < b.width(); ++x) {
                const auto wert = [&](int px, int py) {
                    const QRgb p = b.pixel(px, py);
                    return qGray(p) * qAlpha(p) / 255.0;
                };
                const double dx = wert(x + 1, y) - wert(x, y);
                const double dy = wert(x, y + 1) - wert(x, y);
                summe += dx * dx + dy * dy;
            }
        return summe / (b.width() * b.height());
    }

    // The ink of a one-line text laid out in `innen` as the control draws it. The glyph boxes
    // may reach one pixel past the ink (the "Ä" of "Letzte Änderung" at 96 dpi: reported one
    // row above the line, drawn inside it), so containment allows that pixel.
    static QRect tinte(const QFontMetrics& fm, const QRect& innen, int ausrichtung,
                       const QString& text) {
        const QRect zeile = fm.boundingRect(innen, ausrichtung, text);
        return fm.tightBoundingRect(text).translated(zeile.left(), zeile.top() + fm.ascent());
    }

    // Every caption of a label or button, as the window first shows it: inside its own control
    // and clear of every other one, with at least a little air beside a neighbour's text.
    void texteFrei() {
        constexpr int Luft = 3;
        const QList<QWidget*> alle =
            fenster().inhalt()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        int geprueft = 0;
        for (QWidget* w : alle) {
            QRect text;  // in window coordinates
            if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
                const QRect innen = l->contentsRect();
                text = tinte(l->fontMetrics(), innen, int(l->alignment()), l->text());
                QVERIFY2(innen.adjusted(-1, -1, 1, 1).contains(text),
                         qPrintable(w->objectName() + " cuts off its text: " + toString(text) +
                                    " in " + toString(innen)));
                text.translate(l->pos());
            } else if (auto* b = qobject_cast<QPushButton*>(w)) {
                QStyleOptionButton option;
                option.initFrom(b);
                option.text = b->text();
                const QRect innen =
                    b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
                text = tinte(b->fontMetrics(), innen, Qt::AlignCenter, b->text());
                QVERIFY2(innen.adjusted(-1, -1, 1, 1).contains(text),
                         qPrintable(w->objectName() + " cuts off its text: " + toString(text) +
                                    " in " + toString(innen)));
                text.translate(b->pos());
            } else {
                continue;
            }
            ++geprueft;
            for (QWidget* anderes : alle) {
                if (anderes == w)
                    continue;
                const QRect platz = text.adjusted(-Luft, 0, Luft, 0);
                QVERIFY2(!platz.intersects(anderes->geometry()),
                         qPrintable(QStringLiteral("%1 \"%2\" %3 touches %4 %5")
                                        .arg(w->objectName(), w->property("text").toString(),
                                             toString(text), anderes->objectName(),
                                             toString(anderes->geometry()))));
            }
        }
        // 14 buttons and 14 captioned labels; the picture has none.
        QCOMPARE(geprueft, 28);
    }

    // A list line shows its whole text: capital umlauts above and descenders below are not cut
    // off by the line's height. A clipped glyph reaches the edge of its line, so no ink may lie
    // on the line's first or last row of pixels.
    void listenzeileZeigtAkzenteGanz() {
        FormFenster lauf({{"1", "Ägidius", "ÄÖÜ Öztürk Übel gjpq", "", "", "", ""}});
        lauf.fenster.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lauf.fenster));
        ListBox* liste = lauf.fenster.listBox();
        // Unselected and without focus: the line is drawn on the plain background.
        liste->selectionModel()->clear();
        liste->setCurrentIndex({});
        lauf.fenster.setFocus();
        QTest::qWait(50);
        const QRect zeile = liste->visualRect(liste->model()->index(0, 0));
        QVERIFY(!zeile.isEmpty());
        const QImage bild = liste->viewport()->grab(zeile).toImage();
        const QRgb grund = liste->palette().color(QPalette::Base).rgb();
        std::vector<int> tinte;  // the pixel rows with ink
        for (int y = 0; y < bild.height(); ++y)
            for (int x = 0; x < bild.width(); ++x)
                if (bild.pixel(x, y) != grund) {
                    tinte.push_back(y);
                    break;
                }
        QVERIFY2(!tinte.empty(), "Die Zeile zeigt keinen Text.");
        QVERIFY2(tinte.front() > 0 && tinte.back() < bild.height() - 1,
                 qPrintable(QStringLiteral("Zeile %1 Pixel hoch, Tinte von %2 bis %3")
                                .arg(bild.height())
                                .arg(tinte.front())
                                .arg(tinte.back())));
        lauf.fenster.hide();
    }

    // The framed window lies within the screen's free area: at its designed place and size
    // where that holds it, otherwise as large as the area allows with its content scrolling.
    // The mouse reaches every control by scrolling; Tab brings every control it stops at into
    // view.
    void imFreienBereich() {
        if (qEnvironmentVariableIsSet("ADRESSEN_FENSTERVERWALTUNG"))
            QTRY_VERIFY2(fenster().frameGeometry() != fenster().geometry(),
                         "Der Fenstermanager hat das Fenster nicht gerahmt.");
        const QRect frei = fenster().screen()->availableGeometry();
        QTRY_VERIFY2(frei.contains(fenster().frameGeometry()),
                     qPrintable(toString(fenster().frameGeometry()) + " in " + toString(frei)));
        const QRect aussen = fenster().frameGeometry();
        const QRect innen = fenster().geometry();
        const QMargins rahmen(innen.left() - aussen.left(), innen.top() - aussen.top(),
                              aussen.right() - innen.right(), aussen.bottom() - innen.bottom());
        const QSize entwurf(beiDpi(1124, 96), beiDpi(916, 96));
        QCOMPARE(fenster().inhalt()->size(), entwurf);
        auto* bereich = fenster().findChild<QScrollArea*>();
        QVERIFY(bereich);
        QScrollBar* waagrecht = bereich->horizontalScrollBar();
        QScrollBar* senkrecht = bereich->verticalScrollBar();
        if (frei.contains(QRect(QPoint(256, 47), entwurf.grownBy(rahmen)))) {
            QCOMPARE(fenster().pos(), QPoint(256, 47));
            QCOMPARE(fenster().size(), entwurf);
            QVERIFY(!waagrecht->isVisible() && !senkrecht->isVisible());
            return;
        }
        QCOMPARE(fenster().size(), entwurf.boundedTo(frei.size().shrunkBy(rahmen)));
        QVERIFY(waagrecht->isVisible() || senkrecht->isVisible());

        const QRect sichtbar = bereich->viewport()->rect();
        const auto imBlick = [&](QWidget* w) {
            return sichtbar.contains(QRect(w->mapTo(bereich->viewport(), QPoint(0, 0)), w->size()));
        };
        int erreicht = 0;
        for (QWidget* w : fenster().inhalt()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isHidden())
                continue;
            waagrecht->setValue(w->x());
            senkrecht->setValue(w->y());
            QVERIFY2(imBlick(w), qPrintable(w->objectName() + " " + toString(w->geometry())));
            ++erreicht;
        }
        QCOMPARE(erreicht, 37);  // every control but the hidden "Hinzufügen"
        for (QScrollBar* leiste : {waagrecht, senkrecht})
            if (leiste->isVisible())
                QVERIFY(frei.contains(QRect(leiste->mapToGlobal(QPoint(0, 0)), leiste->size())));

        waagrecht->setValue(0);
        senkrecht->setValue(0);
        fenster().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fenster()));
        fenster().listBox()->setFocus();
        QStringList folge = Tabfolge;
        folge.removeAll("ButtonHinzu");
        for (int i = 1; i < folge.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* fokus = QApplication::focusWidget();
            QCOMPARE(fokus->objectName(), folge[i]);
            QVERIFY2(imBlick(fokus), qPrintable(fokus->objectName()));
        }
    }

    // A picture of the whole screen for a person to look at; it must show the window.
    void bildschirmfoto() {
        const QString ziel = qEnvironmentVariable("ADRESSEN_BILDSCHIRMFOTO");
        QVERIFY2(!ziel.isEmpty(), "ADRESSEN_BILDSCHIRMFOTO is not set");
        QFile::remove(ziel);
        QTest::qWait(200);  // let the first paint reach the server

        QProcess foto;
        QSignalSpy fertig(&foto, &QProcess::finished);
        foto.setProcessChannelMode(QProcess::ForwardedChannels);
        foto.start(QStringLiteral(BILDSCHIRMFOTO_PROGRAMM), {ziel});
        QVERIFY(fertig.wait(30000));
        QCOMPARE(foto.exitStatus(), QProcess::NormalExit);
        QCOMPARE(foto.exitCode(), 0);

        const QImage bild(ziel);
        QVERIFY(!bild.isNull());
        const QRect x = xGeometrie();
        QVERIFY(QRect(QPoint(0, 0), bild.size()).contains(x));
        // A spot of bare window background near the top left corner, clear of every control.
        const QPoint stelle = x.topLeft() + QPoint(8, 8);
        QCOMPARE(bild.pixelColor(stelle).rgb(), fenster().palette().color(QPalette::Window).rgb());
    }

  private:
    // The window's X geometry relative to the root window.
    QRect xGeometrie() const {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11)
            return {};
        xcb_connection_t* c = x11->connection();
        const auto id = static_cast<xcb_window_t>(fenster().winId());
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
        if (!g)
            return {};
        xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, id, g->root, 0, 0), nullptr);
        QRect r;
        if (t)
            r = QRect(t->dst_x, t->dst_y, g->width, g->height);
        std::free(t);
        std::free(g);
        return r;
    }

    static QString toString(const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

    int xftDpi_ = 0;
    QtHauptfenster& fenster() const { return lauf_->fenster; }

    std::unique_ptr<FormFenster> lauf_;
};

QTEST_MAIN(AufloesungTest)
#include "aufloesung_test.moc"
