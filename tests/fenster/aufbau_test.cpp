// The main window as built: controls, places at 96 dpi, fonts, focus order, hints.

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QtTest>

#include "fensterhilfen.h"
#include "klickbild.h"
#include "listbox.h"
#include "zeittrenner.h"

namespace {

// The kinds that istTyp tells apart. Bild is separate from Beschriftung although both pass as a
// QLabel.
enum class Typ { Knopf, Beschriftung, Eingabe, Liste, Bild };

// One row of Steuerelemente. The name serves as object name for findChild and as the name of the
// data row, so it must be unique.
struct Erwartet {
    const char* name;
    Typ typ;
    // UTF-8, as text() must return it. Empty for the list and the picture, which show no text of
    // their own.
    const char* text;
    // Whether the mouse pointer becomes a hand: in the table so for the buttons and, alone among
    // the labels, for LabelSort.
    bool hand;
};

// Every control of the window, in creation order, as the user meets it.
constexpr Erwartet Steuerelemente[] = {
    {"ButtonNeu", Typ::Knopf, "Neuer Eintrag", true},
    {"LabelUeberschrift", Typ::Beschriftung, "Datenbank Adressen", false},
    {"ListBox1", Typ::Liste, "", false},
    {"ButtonLoeschen", Typ::Knopf, "Markierten Eintrag löschen", true},
    {"LabelNummer", Typ::Beschriftung, "Nummer:", false},
    {"EditVorname", Typ::Eingabe, "", false},
    {"ButtonHinzu", Typ::Knopf, "Hinzufügen", true},
    {"EditNachname", Typ::Eingabe, "", false},
    {"EditNummer", Typ::Eingabe, "", false},
    {"LabelVorname", Typ::Beschriftung, "Vorname", false},
    {"LabelNachname", Typ::Beschriftung, "Nachname", false},
    {"LabelOrt", Typ::Beschriftung, "Wohnort", false},
    {"EditOrt", Typ::Eingabe, "", false},
    {"ButtonAendern", Typ::Knopf, "Eintrag ändern", true},
    {"EditStrasse", Typ::Eingabe, "", false},
    {"LabelStrasse", Typ::Beschriftung, "Straße", false},
    {"LabelMail", Typ::Beschriftung, "E-Mail", false},
    {"EditMail", Typ::Eingabe, "", false},
    {"ButtonSuchenAlle", Typ::Knopf, "Alles durchsuchen", true},
    {"EditSuchfeld", Typ::Eingabe, "*", false},
    {"ButtonZA", Typ::Knopf, "Z -> A", true},
    {"ButtonAZ", Typ::Knopf, "A -> Z", true},
    {"ButtonNummer", Typ::Knopf, "1 ... ∞", true},
    {"LabelSort", Typ::Beschriftung, "Sortieren", true},
    {"ButtonVor", Typ::Knopf, "↓", true},
    {"ButtonZurueck", Typ::Knopf, "↑", true},
    {"LabelNavigation", Typ::Beschriftung, "Navigation", false},
    {"LabelSuchen", Typ::Beschriftung, "Suchen", false},
    {"ButtonSucheName", Typ::Knopf, "Suche nach Namen", true},
    {"ImageHilfe", Typ::Bild, "", false},
    {"ButtonSucheOrt", Typ::Knopf, "Suche nach Wohnort", true},
    {"LabelDatum", Typ::Beschriftung, "Datum", false},
    {"EditDatumEintrag", Typ::Eingabe, "", false},
    {"LabelZeit", Typ::Beschriftung, "Zeit", false},
    {"LabelAenderung", Typ::Beschriftung, "Letzte Änderung", false},
    {"ButtonSucheDatum", Typ::Knopf, "Suche nach Datum", true},
    {"Label1", Typ::Beschriftung, "Änderungen Datenbank", false},
    {"ButtonPLZ", Typ::Knopf, "Suche nach PLZ", true},
};

// Hints expected once the form has started. A control missing here must have none, so a new hint
// in the window needs an entry here too.
const std::map<QString, QString> Hinweise = {
    {"ButtonZA", "Aufwärts sortieren"},
    {"ButtonAZ", "Abwärts sortieren"},
    {"ButtonNummer", "Nach Nummern sortieren"},
    {"ButtonVor", "nächster Datensatz"},
    {"ButtonZurueck", "vorheriger Datensatz"},
    {"ImageHilfe", "Hilfe zur Suchfunktion"},
    {"ButtonSuchenAlle", "Alle Einträge durchsuchen"},
    {"ButtonSucheName", "Nachnamen durchsuchen"},
    {"ButtonSucheOrt", "Wohnorte durchsuchen"},
};

// Buttons, labels and edit fields have no common text() in QWidget, so each kind is tried in turn.
// Anything else, such as the list, gives an empty string, which compares equal to the "" in
// Steuerelemente.
QString text(const QWidget* w) {
    if (auto* b = qobject_cast<const QPushButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    return {};
}

// The switch has no default, so a compiler that checks enum switches can point out a Typ without a
// case. The return at the end covers values outside the enumeration.
bool istTyp(const QWidget* w, Typ typ) {
    switch (typ) {
        case Typ::Knopf:
            return qobject_cast<const QPushButton*>(w);
        case Typ::Beschriftung:
            // KlickBild passes the cast to QLabel as well, so it is ruled out here; otherwise a
            // picture would count as a label.
            return qobject_cast<const QLabel*>(w) && !qobject_cast<const KlickBild*>(w);
        case Typ::Eingabe:
            return qobject_cast<const QLineEdit*>(w);
        case Typ::Liste:
            return qobject_cast<const ListBox*>(w);
        case Typ::Bild:
            return qobject_cast<const KlickBild*>(w);
    }
    return false;
}

// Gives the form something to start with in hinweiseNachFormCreate; the values themselves are not
// compared there.
const std::vector<testhilfen::Zeile> ZweiEintraege = {
    {"1", "Anna", "Berg", "50667 Köln", "Domstraße 1", "anna@example.de", "07.02.2018 14:03:59"},
    {"2", "Bernd", "Klein", "10115 Berlin", "Invalidenstraße 4", "", "01.03.2019 08:00:00"},
};

// The window's place and size at 96 dpi, as QWidget's pos() and size().
const QRect Entwurf(256, 47, 899, 733);

// Sends the key to the widget that has the focus in this window and returns the one that has it
// afterwards. The window must already have a focus widget, so callers show and activate it first.
QWidget* fokusNach(QWidget& fenster, Qt::Key taste, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(fenster.focusWidget(), taste, mods);
    return fenster.focusWidget();
}

}  // namespace

// The tests share no window: each builds its own QtHauptfenster or FormFenster on the stack, so
// none depends on what another has typed or shown.
class AufbauTest : public QObject {
    Q_OBJECT

  private slots:
    // The pixel values below hold for 96 dpi only. When this check fails, Qt Test runs none of the
    // other tests, which spares a long list of misleading differences.
    void initTestCase() {
        QVERIFY2(QGuiApplication::primaryScreen()->logicalDotsPerInch() == 96.0,
                 "Die Testanzeige muss 96 dpi haben (Faktor 0,8).");
    }

    void steuerelementeInErstellungsreihenfolge() {
        QtHauptfenster fenster;
        QStringList erwartet;
        for (const Erwartet& s : Steuerelemente)
            erwartet << QString::fromLatin1(s.name);
        QStringList gebaut;
        // Qt lists children in the order in which they were added, so the unsorted comparison
        // checks order and completeness at once. Only direct children count, since the inner parts
        // of a control, such as a scroll area's viewport, are widgets too.
        for (const QWidget* w :
             fenster.inhalt()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            gebaut << w->objectName();
        QCOMPARE(gebaut, erwartet);
    }

    void steuerelement_data() {
        QTest::addColumn<int>("index");
        // One data row per control: a failure names the control and does not keep the others from
        // being checked.
        for (int i = 0; i < static_cast<int>(std::size(Steuerelemente)); ++i)
            QTest::newRow(Steuerelemente[i].name) << i;
    }
    void steuerelement() {
        QFETCH(int, index);
        const Erwartet& s = Steuerelemente[index];
        QtHauptfenster fenster;
        const auto* w = fenster.findChild<QWidget*>(QString::fromLatin1(s.name));
        QVERIFY(w);
        QVERIFY(istTyp(w, s.typ));
        QCOMPARE(text(w), QString::fromUtf8(s.text));
        // Compared as two truth values, so a hand on a control that should have none fails as
        // well.
        QCOMPARE(w->cursor().shape() == Qt::PointingHandCursor, s.hand);
    }

    void fenster() {
        QtHauptfenster fenster;
        QCOMPARE(fenster.windowTitle(), QStringLiteral("Datenbank mit SQL"));
        // 96 / 120 = 0.8. QCOMPARE allows doubles a small relative difference, so rounding in the
        // division does no harm.
        QCOMPARE(fenster.faktor(), 0.8);
        QCOMPARE(fenster.size(), QSize(899, 733));
        // The window's place on the screen is not scaled.
        QCOMPARE(fenster.pos(), QPoint(256, 47));
    }

    // The framed window within the screen's free area: as designed where it fits, else moved
    // in and only then made smaller.
    void fensterPlatz_data() {
        QTest::addColumn<QRect>("frei");
        QTest::addColumn<QMargins>("rahmen");
        QTest::addColumn<QRect>("erwartet");
        // Margins are left, top, right, bottom. With this frame the window takes 899 + 8 = 907 by
        // 733 + 32 = 765 pixels. Expected positions are those of the frame, expected sizes those
        // of the area inside it.
        const QMargins ohne, fenstermanager(4, 28, 4, 4);
        QTest::newRow("large screen") << QRect(0, 0, 1920, 1200) << ohne << Entwurf;
        QTest::newRow("large screen, framed")
            << QRect(0, 0, 1920, 1200) << fenstermanager << Entwurf;
        QTest::newRow("panel on the left, room beside it")
            << QRect(200, 0, 1720, 1080) << fenstermanager << QRect(256, 47, 899, 733);
        // The free area begins at x = 300, right of the designed 256, so the window moves to 300
        // and keeps its size. In the row before, it begins at 200 and 256 may stay.
        QTest::newRow("panel on the left, moved right")
            << QRect(300, 0, 1620, 1080) << fenstermanager << QRect(300, 47, 899, 733);
        // 256 + 899 = 1155 and 47 + 733 = 780: the far edges touch the limits exactly, and nothing
        // may move or shrink.
        QTest::newRow("exactly filled")
            << QRect(0, 0, 1155, 780) << ohne << QRect(256, 47, 899, 733);
        // 800 - 765 = 35, so moving up from 47 to 35 is enough and the height stays.
        QTest::newRow("a little short, moved up")
            << QRect(0, 0, 1366, 800) << fenstermanager << QRect(256, 35, 899, 733);
        // 765 is more than 732 even at y = 0, so now the height gives way: 732 - 32 = 700. The
        // width fits and x stays at 256.
        QTest::newRow("1366x768 with a panel at 96 dpi")
            << QRect(0, 0, 1366, 732) << fenstermanager << QRect(256, 0, 899, 700);
        QTest::newRow("1366x768 at 144 dpi, unframed")
            << QRect(0, 0, 910, 512) << ohne << QRect(11, 0, 899, 512);
        // Both directions at once: x = 910 - 907 = 3 with the full width, while the height shrinks
        // to 488 - 32 = 456.
        QTest::newRow("1366x768 at 144 dpi, framed")
            << QRect(0, 0, 910, 488) << fenstermanager << QRect(3, 0, 899, 456);
        // Too small both ways: the frame starts at the area's corner (0, 24), and what it leaves
        // inside is 800 - 8 = 792 by 600 - 32 = 568.
        QTest::newRow("narrower than the window")
            << QRect(0, 24, 800, 600) << fenstermanager << QRect(0, 24, 792, 568);
        // The designed x = 256 lies left of this screen, so it becomes 1920; y = 768 - 733 = 35.
        QTest::newRow("second screen to the right")
            << QRect(1920, 0, 1366, 768) << ohne << QRect(1920, 35, 899, 733);
        // An empty free area gives no limits to keep to, so the design must come back unchanged.
        QTest::newRow("no screen") << QRect() << ohne << Entwurf;
    }
    void fensterPlatz() {
        QFETCH(QRect, frei);
        QFETCH(QMargins, rahmen);
        QFETCH(QRect, erwartet);
        // The leading :: is needed, because inside the class the name would mean this test slot
        // and hide the free function.
        QCOMPARE(::fensterPlatz(Entwurf, frei, rahmen), erwartet);
    }

    // At 96 dpi everything designed at 120 dpi is 0.8 times as large, rounded. Edit fields take
    // the height of their font, labels the size of their text, the picture its own 30 x 30.
    void geometrie_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("erwartet");  // width or height -1: not scaled
        const auto zeile = [](const char* name, int x, int y, int b, int h) {
            QTest::newRow(name) << QString::fromLatin1(name) << QRect(x, y, b, h);
        };
        zeile("ListBox1", 25, 76, 314, 279);
        zeile("ImageHilfe", 590, 397, 30, 30);
        zeile("ButtonNeu", 450, 681, 102, 33);
        zeile("ButtonLoeschen", 447, 632, 240, 33);
        zeile("ButtonVor", 556, 277, 76, 33);
        zeile("ButtonZurueck", 450, 279, 76, 30);
        zeile("ButtonSuchenAlle", 450, 450, 164, 32);
        zeile("ButtonPLZ", 450, 550, 164, 32);
        zeile("EditNummer", 134, 378, 61, -1);
        zeile("EditVorname", 134, 432, 240, -1);
        zeile("EditSuchfeld", 447, 405, 122, -1);
        zeile("EditDatumEintrag", 134, 690, 240, -1);
        zeile("LabelUeberschrift", 25, 6, -1, -1);
        zeile("LabelDatum", 452, 13, -1, -1);
        zeile("Label1", 450, 602, -1, -1);
    }
    // The clock keeps its designed place (551) unless the date before it needs the room; then
    // it follows the widest date at a space's distance, no farther.
    void uhrNachDatum() {
        QtHauptfenster fenster;
        auto* datum = fenster.findChild<QLabel*>(QStringLiteral("LabelDatum"));
        auto* zeit = fenster.findChild<QLabel*>(QStringLiteral("LabelZeit"));
        // Sets a long date made mostly of eights, so that the label takes up much room.
        fenster.setzeBeschriftung(Beschriftung::LabelDatum, "28.08.2088");
        const int ende = datum->x() + datum->width();
        QCOMPARE(zeit->y(), 13);
        QVERIFY2(zeit->x() > ende, qPrintable(QStringLiteral("%1 <= %2").arg(zeit->x()).arg(ende)));
        // If the date ended at 560 and a space were 4 wide, the clock would have to stand from 561
        // to 564. While the date ends before 551, the designed place is accepted too.
        QVERIFY2(
            zeit->x() == 551 || zeit->x() <= ende + datum->fontMetrics().horizontalAdvance(u' '),
            qPrintable(QString::number(zeit->x())));
    }

    // Qt Test pairs this with geometrie_data by name, so uhrNachDatum may stand between the two.
    void geometrie() {
        QFETCH(QString, name);
        QFETCH(QRect, erwartet);
        QtHauptfenster fenster;
        const QWidget* w = fenster.findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->pos(), erwartet.topLeft());
        // A negative width or height in the row means that the size depends on the font; it is
        // then checked against the size hint below.
        if (erwartet.width() >= 0)
            QCOMPARE(w->width(), erwartet.width());
        if (erwartet.height() >= 0)
            QCOMPARE(w->height(), erwartet.height());
        if (auto* e = qobject_cast<const QLineEdit*>(w))
            QCOMPARE(e->height(), e->sizeHint().height());
        // The picture is a QLabel too but has a fixed size of its own, which the row already
        // checks, so it is left out here.
        if (auto* l = qobject_cast<const QLabel*>(w); l && !qobject_cast<const KlickBild*>(w))
            QCOMPARE(l->size(), l->sizeHint());
    }

    void schriften_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixel");  // 0: the default window font's size
        QTest::addColumn<bool>("fett");
        const auto zeile = [](const char* name, int pixel, bool fett) {
            QTest::newRow(name) << QString::fromLatin1(name) << pixel << fett;
        };
        zeile("LabelUeberschrift", 22, false);
        for (const char* n :
             {"LabelSort", "LabelNavigation", "LabelSuchen", "LabelDatum", "LabelZeit", "Label1"})
            zeile(n, 16, true);
        zeile("ButtonVor", 32, true);
        zeile("ButtonZurueck", 32, true);
        for (const char* n : {"ButtonZA", "ButtonAZ", "ButtonNummer"})
            zeile(n, 0, true);
        for (const char* n : {"ButtonNeu", "LabelNummer", "EditVorname", "ListBox1"})
            zeile(n, 0, false);
    }
    void schriften() {
        QFETCH(QString, name);
        QFETCH(int, pixel);
        QFETCH(bool, fett);
        QtHauptfenster fenster;
        const QWidget* w = fenster.findChild<QWidget*>(name);
        QVERIFY(w);
        // pixelSize() of a font set in points is -1, so for the default size both fonts go through
        // QFontInfo, which gives the size really used.
        if (pixel > 0) {
            QCOMPARE(w->font().pixelSize(), pixel);
        } else {
            QCOMPARE(QFontInfo(w->font()).pixelSize(), QFontInfo(QApplication::font()).pixelSize());
        }
        // For the heading the size alone is compared; the value of fett in its row has no effect.
        if (name != "LabelUeberschrift")
            QCOMPARE(w->font().bold(), fett);
    }

    void eingabefelder_data() {
        // The field travels as an int, a type that QTest columns take without further
        // registration, and is cast back in eingabefelder.
        QTest::addColumn<int>("feld");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("nurLesen");
        const auto zeile = [](Feld f, const char* name, bool nurLesen) {
            QTest::newRow(name) << static_cast<int>(f) << QString::fromLatin1(name) << nurLesen;
        };
        zeile(Feld::EditNummer, "EditNummer", true);
        zeile(Feld::EditVorname, "EditVorname", false);
        zeile(Feld::EditNachname, "EditNachname", false);
        zeile(Feld::EditOrt, "EditOrt", false);
        zeile(Feld::EditStrasse, "EditStrasse", false);
        zeile(Feld::EditMail, "EditMail", false);
        zeile(Feld::EditDatumEintrag, "EditDatumEintrag", true);
        zeile(Feld::EditSuchfeld, "EditSuchfeld", false);
    }
    // The program can always set a field; the user can type only into the editable ones.
    void eingabefelder() {
        QFETCH(int, feld);
        QFETCH(QString, name);
        QFETCH(bool, nurLesen);
        QtHauptfenster fenster;
        auto* edit = fenster.findChild<QLineEdit*>(name);
        QVERIFY(edit);
        const Feld f = static_cast<Feld>(feld);
        // The ß makes sure that the text survives the way from std::string to QString and back as
        // UTF-8.
        fenster.setzeText(f, "Weiß 12");
        QCOMPARE(edit->text(), QStringLiteral("Weiß 12"));
        QCOMPARE(fenster.text(f), std::string("Weiß 12"));
        // The keys go straight to the field. setText() leaves the cursor at the end, so "x3" is
        // appended to give "Weiß 12x3"; a read-only field ignores the keys.
        QTest::keyClicks(edit, "x3");
        QCOMPARE(fenster.text(f), std::string(nurLesen ? "Weiß 12" : "Weiß 12x3"));
        fenster.setzeText(f, "");
        QCOMPARE(edit->text(), QString());
    }

    void sichtbarkeitFokusUndTabfolge() {
        QtHauptfenster fenster;
        fenster.show();
        // Without a window manager nobody else activates it.
        fenster.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fenster));
        // isVisible() is true only once the window itself is shown, so this check has to come
        // after show().
        for (const Erwartet& s : Steuerelemente) {
            const bool versteckt = QByteArray(s.name) == "ButtonHinzu";
            QVERIFY2(fenster.findChild<QWidget*>(s.name)->isVisible() != versteckt, s.name);
        }
        QCOMPARE(QApplication::focusWidget(), fenster.findChild<QWidget*>("ListBox1"));

        // Hidden, ButtonHinzu is passed over.
        QStringList ohneHinzu = Tabfolge;
        ohneHinzu.removeAll("ButtonHinzu");
        QStringList folge;
        // Starting from ListBox1, as many Tabs as there are stops lead once round. The names
        // collected are therefore the order without its first entry, followed by ListBox1.
        for (int i = 0; i < ohneHinzu.size(); ++i)
            folge << fokusNach(fenster, Qt::Key_Tab)->objectName();
        QCOMPARE(folge, ohneHinzu.mid(1) << "ListBox1");

        // The first round ended on ListBox1, so the second starts there again, now with
        // ButtonHinzu among the stops.
        fenster.hinzuZeigen(true);
        folge.clear();
        for (int i = 0; i < Tabfolge.size(); ++i)
            folge << fokusNach(fenster, Qt::Key_Tab)->objectName();
        QCOMPARE(folge, Tabfolge.mid(1) << "ListBox1");
        // Backwards from ListBox1 must wrap to the last stop, so the order is closed in both
        // directions.
        QCOMPARE(fokusNach(fenster, Qt::Key_Tab, Qt::ShiftModifier)->objectName(),
                 QStringLiteral("ButtonPLZ"));
    }

    void hinweiseNachFormCreate() {
        // A window without a form has no hints yet. This shows that those checked below come with
        // the start of the form and not with the building of the window.
        QtHauptfenster ohneStart;
        for (const Erwartet& s : Steuerelemente)
            QVERIFY2(ohneStart.findChild<QWidget*>(s.name)->toolTip().isEmpty(), s.name);

        FormFenster f(ZweiEintraege);
        for (const Erwartet& s : Steuerelemente) {
            const auto it = Hinweise.find(QString::fromLatin1(s.name));
            QCOMPARE(f.kind<QWidget>(s.name)->toolTip(),
                     it == Hinweise.end() ? QString() : it->second);
        }

        f.fenster.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.fenster));
        // Sends the event that Qt sends when the mouse rests on a widget, so no waiting is needed.
        // Returns the hint on display, or an empty string if none is visible.
        const auto zeigen = [&](const char* name) {
            QWidget* w = f.kind<QWidget>(name);
            const QPoint mitte = w->rect().center();
            QHelpEvent e(QEvent::ToolTip, mitte, w->mapToGlobal(mitte));
            QApplication::sendEvent(w, &e);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // The two buttons without a hint come first: a hint still on display from ButtonZA would
        // otherwise be taken for theirs.
        QCOMPARE(zeigen("ButtonSucheDatum"), QString());
        QCOMPARE(zeigen("ButtonPLZ"), QString());
        QCOMPARE(zeigen("ButtonZA"), QStringLiteral("Aufwärts sortieren"));
        QToolTip::hideText();
    }

    // The row names give the time format of each locale. Where hour and minute are parted by a
    // quoted letter, as in fr_CA, a colon is expected instead.
    void zeitTrennerAusDemGebietsschema_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("trenner");
        QTest::newRow("de_DE HH:mm") << "de_DE"
                                     << ":";
        QTest::newRow("fi_FI H.mm") << "fi_FI"
                                    << ".";
        QTest::newRow("da_DK HH.mm") << "da_DK"
                                     << ".";
        QTest::newRow("C HH:mm:ss") << "C"
                                    << ":";
        QTest::newRow("en_US h:mm AP") << "en_US"
                                       << ":";
        QTest::newRow("fr_CA HH 'h' mm") << "fr_CA"
                                         << ":";
    }
    void zeitTrennerAusDemGebietsschema() {
        QFETCH(QString, locale);
        QFETCH(QString, trenner);
        // The C locale is asked for directly instead of by its name; the other rows are looked up
        // by theirs.
        const QLocale l = locale == "C" ? QLocale::c() : QLocale(locale);
        QCOMPARE(QString::fromStdString(zeitTrenner(l)), trenner);
    }
};

// The tests need widgets, fonts and a screen, so main() must create a full QApplication before any
// of them runs.
QTEST_MAIN(AufbauTest)
#include "aufbau_test.moc"
