// What a screen reader and a keyboard-only user get from the main window.

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "fensterdefinition.h"
#include "fensterhilfen.h"

namespace {

// The name is read through the accessibility interface, not from the widget's own text. A widget
// without an interface gives an empty string, which fails the comparison in gesprocheneNamen,
// where each expected name is non-empty.
QString gesprochenerName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The keyboard focus order of the window as designed, ButtonHinzu only while it is shown.
QStringList tabFolge(bool mitHinzu) {
    // A copy, so that taking out ButtonHinzu leaves the shared Tabfolge as it is.
    QStringList folge = Tabfolge;
    if (!mitHinzu)
        folge.removeOne("ButtonHinzu");
    return folge;
}

// One row, its last two values empty. getrenntesFensterRuftNichts relies on the count: its list
// must still hold 1 entry at the end.
const std::vector<testhilfen::Zeile> EinEintrag = {
    {"1", "Anna", "Berg", "10115 Berlin", "Weg 1", "", ""}};

}  // namespace

// Qt Test calls init() before and cleanup() after each data row, so a row starts with a new window
// and inherits no focus, text or visibility. Tests that need the form behind the window build
// their own FormFenster beside fenster_ and must activate that one themselves.
class ZugangTest : public QObject {
    Q_OBJECT

  private slots:
    // Focus and key tests need the active window, so init() waits for it. If the wait fails, Qt
    // Test does not run the test function at all.
    void init() {
        fenster_ = std::make_unique<QtHauptfenster>();
        fenster_->show();
        fenster_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fenster_.get()));
    }
    void cleanup() { fenster_.reset(); }

    // An empty label column means that no buddy is checked. The spoken name may differ from what
    // is drawn: ButtonVor shows an arrow but must be read as "nächster Datensatz".
    void gesprocheneNamen_data() {
        QTest::addColumn<QString>("steuerelement");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");  // the buddy label beside an edit field

        QTest::newRow("EditNummer") << "EditNummer"
                                    << "Nummer"
                                    << "LabelNummer";
        QTest::newRow("EditVorname") << "EditVorname"
                                     << "Vorname"
                                     << "LabelVorname";
        QTest::newRow("EditNachname") << "EditNachname"
                                      << "Nachname"
                                      << "LabelNachname";
        QTest::newRow("EditOrt") << "EditOrt"
                                 << "Wohnort"
                                 << "LabelOrt";
        QTest::newRow("EditStrasse") << "EditStrasse"
                                     << "Straße"
                                     << "LabelStrasse";
        QTest::newRow("EditMail") << "EditMail"
                                  << "E-Mail"
                                  << "LabelMail";
        QTest::newRow("EditDatumEintrag") << "EditDatumEintrag"
                                          << "Letzte Änderung"
                                          << "LabelAenderung";
        QTest::newRow("EditSuchfeld") << "EditSuchfeld"
                                      << "Suchen"
                                      << "LabelSuchen";
        QTest::newRow("ListBox1") << "ListBox1"
                                  << "Einträge"
                                  << "";
        QTest::newRow("ImageHilfe") << "ImageHilfe"
                                    << "Hilfe zur Suchfunktion"
                                    << "";
        QTest::newRow("ButtonVor") << "ButtonVor"
                                   << "nächster Datensatz"
                                   << "";
        QTest::newRow("ButtonZurueck") << "ButtonZurueck"
                                       << "vorheriger Datensatz"
                                       << "";
        QTest::newRow("ButtonLoeschen") << "ButtonLoeschen"
                                        << "Markierten Eintrag löschen"
                                        << "";
        QTest::newRow("ButtonHinzu") << "ButtonHinzu"
                                     << "Hinzufügen"
                                     << "";
        QTest::newRow("ButtonNummer") << "ButtonNummer"
                                      << "1 ... ∞"
                                      << "";
        QTest::newRow("ButtonZA") << "ButtonZA"
                                  << "Z -> A"
                                  << "";
    }

    void gesprocheneNamen() {
        QFETCH(QString, steuerelement);
        QFETCH(QString, name);
        QFETCH(QString, label);
        auto* w = fenster_->findChild<QWidget*>(steuerelement);
        QVERIFY(w);
        QCOMPARE(gesprochenerName(w), name);
        if (!label.isEmpty()) {
            auto* l = fenster_->findChild<QLabel*>(label);
            QVERIFY(l);
            // Compares pointers: the label must belong to this very widget, not to another with
            // the same spoken name.
            QCOMPARE(l->buddy(), w);
        }
    }

    // Every control a screen reader reaches says what it is; labels by their own text. The
    // controls sit in a content that scrolls on a small screen: the containers on the way are
    // nameless fillers, which screen readers pass over.
    void keinSteuerelementOhneNamen() {
        QStringList erwartet;
        for (const auto& s : Fensterdefinition::steuerelemente())
            erwartet << QString::fromLatin1(s.name);
        QStringList geprueft;
        // A std::function, because the lambda calls itself. A failing QVERIFY in here is recorded
        // but returns from the current call only; the calls above it go on.
        std::function<void(QAccessibleInterface*)> besuchen = [&](QAccessibleInterface* iface) {
            for (int i = 0; i < iface->childCount(); ++i) {
                QAccessibleInterface* kind = iface->child(i);
                QVERIFY(kind);
                const QString name = kind->object()->objectName();
                // A name outside the definition marks a container. It must have the role Client
                // and no spoken name, and the walk goes on inside it. A known control is not
                // entered, so its inner parts need no name here.
                if (!erwartet.contains(name)) {
                    QVERIFY2(kind->role() == QAccessible::Client &&
                                 kind->text(QAccessible::Name).isEmpty(),
                             qPrintable(name + " " + QString::number(kind->role())));
                    besuchen(kind);
                    continue;
                }
                // Trimmed, so a name made of blanks counts as none.
                QVERIFY2(!kind->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(name));
                geprueft << name;
            }
        };
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(fenster_.get());
        QVERIFY(iface);
        besuchen(iface);
        // The walk must have met every control of the window, not fewer.
        erwartet.sort();
        // The tree need not follow the order of the definition, so both lists are sorted.
        // Duplicates stay in, so a control met twice fails the comparison just as a missing one
        // does.
        geprueft.sort();
        QCOMPARE(geprueft, erwartet);
    }

    // Tab walks the designed order and wraps; Space activates every button on the way.
    void tabUndLeertaste_data() {
        QTest::addColumn<bool>("mitHinzu");
        QTest::newRow("ButtonHinzu hidden") << false;
        QTest::newRow("ButtonHinzu shown") << true;
    }

    void tabUndLeertaste() {
        QFETCH(bool, mitHinzu);
        fenster_->hinzuZeigen(mitHinzu);
        // The walk below is compared from ListBox1 on, so the focus must stand there before the
        // first key.
        QCOMPARE(QApplication::focusWidget(), fenster_->findChild<QWidget*>("ListBox1"));

        const QStringList erwartet = tabFolge(mitHinzu);
        // The start is noted before the loop and one name is added per Tab: n stops give n + 1
        // names, the last being ListBox1 again.
        QStringList besucht{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < erwartet.size(); ++i) {
            QWidget* fokus = QApplication::focusWidget();
            if (auto* knopf = qobject_cast<QPushButton*>(fokus)) {
                // A new spy for each button, so the count covers this one press. Space comes
                // before Tab, while the button still has the focus.
                QSignalSpy klicks(knopf, &QPushButton::clicked);
                QTest::keyClick(fokus, Qt::Key_Space);
                QVERIFY2(klicks.size() == 1, qPrintable(knopf->objectName()));
            }
            QTest::keyClick(fokus, Qt::Key_Tab);
            besucht << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(besucht, erwartet + QStringList{"ListBox1"});
    }

    // The search help without a mouse: F1 from wherever the focus is, or a screen reader
    // pressing the picture.
    void hilfeOhneMaus_data() {
        QTest::addColumn<QString>("fokus");
        QTest::addColumn<bool>("vorlesen");  // press through the accessibility interface
        QTest::newRow("F1 in list") << "ListBox1" << false;
        QTest::newRow("F1 in search field") << "EditSuchfeld" << false;
        QTest::newRow("F1 on button") << "ButtonNeu" << false;
        QTest::newRow("picture pressed") << "ListBox1" << true;
    }

    void hilfeOhneMaus() {
        QFETCH(QString, fokus);
        QFETCH(bool, vorlesen);
        // Window and form together: the window's timer calls the form until both are gone.
        FormFenster f(EinEintrag);
        QVERIFY(!f.fenster.beendet());
        f.fenster.show();
        f.fenster.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.fenster));

        auto* ziel = f.kind<QWidget>(qPrintable(fokus));
        ziel->setFocus();
        // The focus may arrive only after some events, hence the repeated check instead of a
        // single one.
        QTRY_COMPARE(QApplication::focusWidget(), ziel);

        QString titel, text;
        int dialoge = 0;
        QObject dauer;  // the check must not outlive the locals it writes to
        // Armed before the help is called, because a modal box holds up the call that opens it.
        // The timer then fires inside the box's own event loop, notes what it shows and closes it.
        QTimer::singleShot(0, &dauer, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            ++dialoge;
            titel = box->windowTitle();
            text = box->text();
            const auto knoepfe = box->buttons();
            const auto ok = std::find_if(knoepfe.begin(), knoepfe.end(), [](auto* b) {
                return b->isVisible() && b->text() == QStringLiteral("OK");
            });
            // Without a visible OK button the box is closed all the same; left open, it would keep
            // the test from going on.
            if (ok == knoepfe.end())
                box->reject();
            else
                (*ok)->click();
        });
        if (vorlesen) {
            QAccessibleInterface* bild =
                QAccessible::queryAccessibleInterface(f.kind<QWidget>("ImageHilfe"));
            QCOMPARE(bild->role(), QAccessible::Graphic);
            QVERIFY(bild->actionInterface());
            // Pressing must be the one action on offer, so the whole list is compared and not just
            // searched.
            QCOMPARE(bild->actionInterface()->actionNames(),
                     QStringList{QAccessibleActionInterface::pressAction()});
            bild->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            QTest::keyClick(ziel, Qt::Key_F1);
        }
        // The timer fires once, so 0 means that no message box was open at that moment.
        QCOMPARE(dialoge, 1);
        QCOMPARE(titel, QStringLiteral("Info"));
        // The help text is compared with its line ends reduced to "\n", the form in which the box
        // must hold it.
        QCOMPARE(text, QString::fromUtf8(TForm1::Hilfetext).replace("\r\n", "\n"));
        // Asking for help must leave the search field as it was, also when F1 was pressed inside
        // it.
        QCOMPARE(QString::fromStdString(f.fenster.text(Feld::EditSuchfeld)), QStringLiteral("*"));
    }

    // A window that outlives its form, once parted from it, calls it no more: no timer tick,
    // no click.
    void getrenntesFensterRuftNichts() {
        FormFenster f(EinEintrag);
        auto* timer = f.fenster.findChild<QTimer*>("Timer1");
        QVERIFY(timer);
        // With interval 0 the timer ticks whenever the event loop is idle, so the test need not
        // wait for a real interval.
        timer->setInterval(0);
        f.uhr.zeit.minute = 42;
        // Shows first that ticks do reach the form. Without this, an unchanged label after the
        // parting would prove nothing.
        QTRY_COMPARE(f.beschriftung(Beschriftung::LabelZeit), std::string("14:42"));

        f.fenster.trennen();
        // A tick that still got through would turn the label to "14:43" during the wait below.
        f.uhr.zeit.minute = 43;
        f.fenster.setzeText(Feld::EditSuchfeld, "X*");
        QTest::qWait(50);
        // Neither a name nor the place in the entry begins with X, so a list that still holds 1
        // entry speaks for a search that did not run.
        f.kind<QPushButton>("ButtonSuchenAlle")->click();
        QCOMPARE(f.beschriftung(Beschriftung::LabelZeit), std::string("14:42"));
        QCOMPARE(f.fenster.listeAnzahl(), 1);
    }

  private:
    // Owned here and released in cleanup(), while the QApplication made by QTEST_MAIN still
    // exists.
    std::unique_ptr<QtHauptfenster> fenster_;
};

// Supplies main() with a QApplication. The moc file is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(ZugangTest)
#include "zugang_test.moc"
