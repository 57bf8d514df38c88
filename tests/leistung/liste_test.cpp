#include <QApplication>
#include <QStyledItemDelegate>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "Unit1.h"
#include "listbox.h"
#include "programm.h"
#include "qthauptfenster.h"
#include "zeilenmodell.h"

namespace {

// Counts how often the view measures a line: with equal line heights it measures one line,
// not every line of a long list before its first frame.
class ZaehlenderDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    mutable int messungen = 0;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++messungen;
        return QStyledItemDelegate::sizeHint(option, index);
    }
};

}  // namespace

class ListeTest : public QObject {
    Q_OBJECT
  private slots:
    void measuresOneLineNotEveryLine();
    void linesAreNumberSurnameCommaFirstName();
};

void ListeTest::measuresOneLineNotEveryLine() {
    QtHauptfenster fenster;
    ListBox& liste = *fenster.listBox();
    QVERIFY(liste.uniformItemSizes());
    auto* delegate = new ZaehlenderDelegate(&liste);
    liste.setItemDelegate(delegate);

    constexpr int Zeilen = 20000;
    Zeilenpuffer puffer;
    fenster.listeLeeren();
    for (int i = 0; i < Zeilen; ++i) {
        const std::string nummer = std::to_string(i + 1);
        puffer.zeileAnfuegen({nummer, "Jürgen", "Müller", "", "", "", ""});
        fenster.listeAnfuegen(puffer);
    }
    fenster.listeAuswaehlen(Zeilen - 1);
    fenster.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenster));
    QTRY_COMPARE(liste.model()->rowCount(), Zeilen);
    // The last line was selected and scrolled to: the layout covers all lines.
    QTRY_VERIFY(liste.visualRect(liste.model()->index(Zeilen - 1, 0)).isValid());
    QVERIFY(delegate->messungen > 0);
    QVERIFY2(delegate->messungen < 100, qPrintable(QString::number(delegate->messungen)));
}

void ListeTest::linesAreNumberSurnameCommaFirstName() {
    testhilfen::Lauf<QtHauptfenster> lauf;
    const std::string& datei = lauf.datei;
    testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey,
                                 {
                                     {"12", "Anna", "Berg", "50667 Köln", "", "", ""},
                                     {"13", "Jürgen", "Öztürk-Weiß", "", "", "", ""},
                                     {"14", "", "Groß", "", "", "", ""},
                                 });
    // NULLs read as empty texts; an untouched row has only its number.
    testhilfen::sql(datei,
                    "INSERT INTO Namen VALUES (15, NULL, 'Fuß', NULL, NULL, NULL, NULL);"
                    "INSERT INTO Namen VALUES (16, 'Zoë', NULL, NULL, NULL, NULL, NULL);"
                    "INSERT INTO Namen (ID) VALUES (17)");
    const std::vector<QString> erwartet = {
        QStringLiteral("12 Berg, Anna"), QStringLiteral("13 Öztürk-Weiß, Jürgen"),
        QStringLiteral("14 Groß, "),     QStringLiteral("15 Fuß, "),
        QStringLiteral("16 , Zoë"),      QStringLiteral("17 , "),
    };

    TForm1& form = lauf.starte();
    QtHauptfenster& fenster = lauf.fenster;
    QVERIFY(!fenster.beendet());

    const ZeilenModell& modell = fenster.listBox()->modell();
    const auto zeilen = [&] {
        std::vector<QString> z;
        for (int i = 0; i < modell.rowCount(); ++i)
            z.push_back(modell.data(modell.index(i), Qt::DisplayRole).toString());
        return z;
    };
    QTRY_COMPARE(modell.rowCount(), static_cast<int>(erwartet.size()));
    QCOMPARE(zeilen(), erwartet);
    QVERIFY(!modell.index(modell.rowCount()).isValid());
    QVERIFY(!modell.data(modell.index(0), Qt::EditRole).isValid());

    // A reload in another order and a smaller search: each line still shows its own row.
    form.ButtonZAClick();
    QTRY_COMPARE(modell.rowCount(), static_cast<int>(erwartet.size()));
    const std::vector<QString> za = zeilen();
    QCOMPARE(std::vector<QString>(za.begin(), za.begin() + 4),
             (std::vector<QString>{erwartet[1], erwartet[2], erwartet[3], erwartet[0]}));
    // The two without a surname come last, in either order.
    std::vector<QString> ohneNachname(za.begin() + 4, za.end());
    std::sort(ohneNachname.begin(), ohneNachname.end());
    QCOMPARE(ohneNachname, (std::vector<QString>{erwartet[4], erwartet[5]}));
    fenster.setzeText(Feld::EditSuchfeld, "F*");
    form.ButtonSucheNameClick();
    QTRY_COMPARE(modell.rowCount(), 1);
    QCOMPARE(zeilen(), std::vector<QString>{erwartet[3]});

    // A line needs its row in the cache first.
    Zeilenpuffer leer;
    QVERIFY_THROWS_EXCEPTION(std::logic_error, fenster.listeAnfuegen(leer));
    QCOMPARE(modell.anzahl(), 1);
}

QTEST_MAIN(ListeTest)
#include "liste_test.moc"
