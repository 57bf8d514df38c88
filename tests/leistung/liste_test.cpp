#include <QApplication>
#include <QStyledItemDelegate>
#include <QTest>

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
    fenster.listeLeeren();
    for (int i = 0; i < Zeilen; ++i)
        fenster.listeAnfuegen(std::to_string(i + 1) + " Müller, Jürgen");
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

    const TForm1& form = lauf.starte();
    const QtHauptfenster& fenster = lauf.fenster;
    QVERIFY(!fenster.beendet());

    const ZeilenModell& modell = fenster.listBox()->modell();
    QTRY_COMPARE(modell.rowCount(), static_cast<int>(erwartet.size()));
    for (int i = 0; i < modell.rowCount(); ++i) {
        QCOMPARE(modell.data(modell.index(i), Qt::DisplayRole).toString(),
                 erwartet[static_cast<std::size_t>(i)]);
        // The line is built from the cached row it stands for.
        const auto& puffer = form.zeilenpuffer();
        const auto z = static_cast<std::size_t>(i);
        QCOMPARE(QString::fromStdString(std::string(puffer.wert(z, Spalte::ID)) + ' ' +
                                        std::string(puffer.wert(z, Spalte::Nachname)) + ", " +
                                        std::string(puffer.wert(z, Spalte::Vorname))),
                 erwartet[z]);
    }
    QVERIFY(!modell.index(modell.rowCount()).isValid());
    QVERIFY(!modell.data(modell.index(0), Qt::EditRole).isValid());
}

QTEST_MAIN(ListeTest)
#include "liste_test.moc"
