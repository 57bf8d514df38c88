#include "qthauptfenster.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <utility>

#include "Unit1.h"
#include "fehlerschutz.h"
#include "fensterdefinition.h"
#include "klickbild.h"
#include "listbox.h"
#include "zeilenmodell.h"

namespace {

using namespace Fensterdefinition;

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

// Dialog texts use CR LF between lines; Qt wants LF alone.
QString dialogText(std::string_view s) {
    QString t = qs(s);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

QFont schrift(Schrift art, double dpi) {
    QFont f = QApplication::font();
    switch (art) {
        case Schrift::Standard:
            break;
        case Schrift::Ueberschrift:
            f.setFamilies({QStringLiteral("Arial Rounded MT Bold"), QStringLiteral("Arial")});
            f.setStyleHint(QFont::SansSerif, QFont::PreferDefault);
            f.setPixelSize(skaliert(27, dpi));
            break;
        case Schrift::Fett:
            f.setBold(true);
            break;
        case Schrift::Fett20:
            f.setPixelSize(skaliert(20, dpi));
            f.setBold(true);
            break;
        case Schrift::Fett40:
            f.setPixelSize(skaliert(40, dpi));
            f.setBold(true);
            break;
    }
    return f;
}

constexpr std::pair<const char*, void (TForm1::*)()> Klicks[] = {
    {"ButtonNeu", &TForm1::ButtonNeuClick},
    {"ButtonLoeschen", &TForm1::ButtonLoeschenClick},
    {"ButtonHinzu", &TForm1::ButtonHinzuClick},
    {"ButtonAendern", &TForm1::ButtonAendernClick},
    {"ButtonSuchenAlle", &TForm1::ButtonSuchenAlleClick},
    {"ButtonZA", &TForm1::ButtonZAClick},
    {"ButtonAZ", &TForm1::ButtonAZClick},
    {"ButtonNummer", &TForm1::ButtonNummerClick},
    {"ButtonVor", &TForm1::ButtonVorClick},
    {"ButtonZurueck", &TForm1::ButtonZurueckClick},
    {"ButtonSucheName", &TForm1::ButtonSucheNameClick},
    {"ButtonSucheOrt", &TForm1::ButtonSucheOrtClick},
    {"ButtonSucheDatum", &TForm1::ButtonSucheDatumClick},
    {"ButtonPLZ", &TForm1::ButtonPLZClick},
};

// Each edit field and the label beside it: the label is its buddy and names it for screen readers.
constexpr std::pair<const char*, const char*> Beschriftungen[] = {
    {"EditNummer", "LabelNummer"},          {"EditVorname", "LabelVorname"},
    {"EditNachname", "LabelNachname"},      {"EditOrt", "LabelOrt"},
    {"EditStrasse", "LabelStrasse"},        {"EditMail", "LabelMail"},
    {"EditDatumEintrag", "LabelAenderung"}, {"EditSuchfeld", "LabelSuchen"},
};

// Spoken names for controls without a caption, or whose caption is only an arrow.
constexpr std::pair<const char*, const char*> Vorlesenamen[] = {
    {"ListBox1", "Einträge"},
    {"ImageHilfe", "Hilfe zur Suchfunktion"},
    {"ButtonVor", "nächster Datensatz"},
    {"ButtonZurueck", "vorheriger Datensatz"},
};

// A screen reader presents ImageHilfe as a picture it can press, which opens the help as a
// click does; as a plain label it would be read as text with no way to activate it.
class ZugangHilfebild : public QAccessibleWidget {
  public:
    explicit ZugangHilfebild(KlickBild* bild) : QAccessibleWidget(bild, QAccessible::Graphic) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& aktion) override {
        if (aktion == pressAction())
            emit static_cast<KlickBild*>(widget())->geklickt();
    }
};

QAccessibleInterface* zugangFuer(const QString& klasse, QObject* objekt) {
    if (klasse == QLatin1String("KlickBild"))
        if (auto* bild = qobject_cast<KlickBild*>(objekt))
            return new ZugangHilfebild(bild);
    return nullptr;
}

constexpr const char* FeldNamen[] = {"EditNummer",       "EditVorname", "EditNachname",
                                     "EditOrt",          "EditStrasse", "EditMail",
                                     "EditDatumEintrag", "EditSuchfeld"};

}  // namespace

QtHauptfenster::QtHauptfenster(QWidget* parent) : QWidget(parent) {
    // The pictures are compiled into this static library; without a reference to them the
    // linker would leave them out of the program.
    Q_INIT_RESOURCE(adressen);
    setObjectName(QStringLiteral("Form1"));
    // Ticks from window creation on, also while a modal box is open.
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(1000);
    timer1_->start();
    aufbauen();
}

QtHauptfenster::~QtHauptfenster() = default;

void QtHauptfenster::aufbauen() {
    const QScreen* bildschirm = screen() ? screen() : QGuiApplication::primaryScreen();
    const double dpi = bildschirm ? bildschirm->logicalDotsPerInch() : 96.0;
    faktor_ = dpi / Aufloesung;

    setWindowTitle(QString::fromUtf8(Titel));
    setWindowIcon(QIcon(QStringLiteral(":/adressen.png")));
    resize(skaliert(ClientBreite, dpi), skaliert(ClientHoehe, dpi));
    move(FensterLinks, FensterOben);

    std::map<int, QWidget*> tabFolge;
    for (const Steuerelement& s : steuerelemente()) {
        const QString text = QString::fromUtf8(s.text);
        const int x = skaliert(s.links, dpi);
        const int y = skaliert(s.oben, dpi);
        QWidget* w = nullptr;
        switch (s.art) {
            case Art::Knopf: {
                auto* b = new QPushButton(text, this);
                b->setAutoDefault(false);
                b->setGeometry(x, y, skaliert(s.breite, dpi), skaliert(s.hoehe, dpi));
                w = b;
                break;
            }
            case Art::Beschriftung: {
                auto* l = new QLabel(text, this);
                l->setFont(schrift(s.schrift, dpi));
                l->move(x, y);
                l->adjustSize();
                w = l;
                break;
            }
            case Art::Eingabe: {
                auto* e = new QLineEdit(text, this);
                // Values are stored as typed, of any length.
                e->setMaxLength(std::numeric_limits<int>::max());
                e->setReadOnly(s.nurLesen);
                e->setFont(schrift(s.schrift, dpi));
                e->setGeometry(x, y, skaliert(s.breite, dpi), e->sizeHint().height());
                w = e;
                break;
            }
            case Art::Liste: {
                listBox_ = new ListBox(this);
                listBox_->setGeometry(x, y, skaliert(s.breite, dpi), skaliert(s.hoehe, dpi));
                w = listBox_;
                break;
            }
            case Art::Bild: {
                auto* bild = new KlickBild(this);
                const QPixmap pixmap(QStringLiteral(":/hilfe.png"));
                bild->setPixmap(pixmap);
                bild->setGeometry(x, y, pixmap.isNull() ? s.breite : pixmap.width(),
                                  pixmap.isNull() ? s.hoehe : pixmap.height());
                w = bild;
                break;
            }
        }
        w->setObjectName(QString::fromLatin1(s.name));
        if (s.art != Art::Beschriftung && s.art != Art::Bild)
            w->setFont(schrift(s.schrift, dpi));
        if (s.handZeiger)
            w->setCursor(Qt::PointingHandCursor);
        if (s.versteckt)
            w->setVisible(false);
        if (s.tab >= 0)
            tabFolge[s.tab] = w;
        else
            w->setFocusPolicy(Qt::NoFocus);
    }
    QWidget* vorher = nullptr;
    for (const auto& [platz, w] : tabFolge) {
        if (vorher)
            setTabOrder(vorher, w);
        vorher = w;
    }
    for (const auto& [feldName, labelName] : Beschriftungen) {
        auto* feld = findChild<QLineEdit*>(QString::fromLatin1(feldName));
        auto* label = findChild<QLabel*>(QString::fromLatin1(labelName));
        label->setBuddy(feld);
        QString name = label->text();
        if (name.endsWith(u':'))
            name.chop(1);
        feld->setAccessibleName(name);
    }
    // The factory list is global to the process: install it with the first window only.
    static const bool zugangEingerichtet = (QAccessible::installFactory(zugangFuer), true);
    Q_UNUSED(zugangEingerichtet);
    for (const auto& [steuerelement, name] : Vorlesenamen)
        findChild<QWidget*>(QString::fromLatin1(steuerelement))
            ->setAccessibleName(QString::fromUtf8(name));

    for (std::size_t i = 0; i < felder_.size(); ++i)
        felder_[i] = findChild<QLineEdit*>(QString::fromLatin1(FeldNamen[i]));
    labelDatum_ = findChild<QLabel*>(QStringLiteral("LabelDatum"));
    labelZeit_ = findChild<QLabel*>(QStringLiteral("LabelZeit"));
    buttonHinzu_ = findChild<QPushButton*>(QStringLiteral("ButtonHinzu"));
    buttonSuchenAlle_ = findChild<QPushButton*>(QStringLiteral("ButtonSuchenAlle"));
    felder_[static_cast<std::size_t>(Feld::EditSuchfeld)]->installEventFilter(this);
    listBox_->setFocus();
}

void QtHauptfenster::verbinden(TForm1& form) {
    form_ = &form;
    for (const auto& [name, handler] : Klicks) {
        auto* knopf = findChild<QPushButton*>(QString::fromLatin1(name));
        // std::invoke, not (form_->*h)(): GCC 12's -fsanitize=vptr checks that call inside a
        // nested lambda against the wrong object and aborts the sanitizer build on every click.
        connect(knopf, &QPushButton::clicked, this,
                [this, h = handler] { abgesichert(*this, [&] { std::invoke(h, form_); }); });
    }
    connect(listBox_, &ListBox::geklickt, this,
            [this] { abgesichert(*this, [&] { form_->ListBox1Click(); }); });
    connect(findChild<KlickBild*>(QStringLiteral("ImageHilfe")), &KlickBild::geklickt, this,
            [this] { abgesichert(*this, [&] { form_->ImageHilfeClick(); }); });
    // The help picture takes no focus; F1 opens the same help from the keyboard.
    auto* hilfeTaste = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(hilfeTaste, &QShortcut::activated, this,
            [this] { abgesichert(*this, [&] { form_->ImageHilfeClick(); }); });
    connect(timer1_, &QTimer::timeout, this,
            [this] { abgesichert(*this, [&] { form_->Timer1Timer(); }); });
}

bool QtHauptfenster::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (form_ && ereignis->type() == QEvent::KeyPress &&
        objekt == felder_[static_cast<std::size_t>(Feld::EditSuchfeld)]) {
        const QString text = static_cast<QKeyEvent*>(ereignis)->text();
        for (const char32_t zeichen : text.toUcs4())
            abgesichert(*this, [&] { form_->EditSuchfeldKeyPress(zeichen); });
    }
    // The field still gets every key.
    return QWidget::eventFilter(objekt, ereignis);
}

std::string QtHauptfenster::text(Feld feld) const {
    return utf8(felder_[static_cast<std::size_t>(feld)]->text());
}

void QtHauptfenster::setzeText(Feld feld, std::string_view text) {
    felder_[static_cast<std::size_t>(feld)]->setText(qs(text));
}

std::string QtHauptfenster::beschriftung(Beschriftung label) const {
    return utf8((label == Beschriftung::LabelDatum ? labelDatum_ : labelZeit_)->text());
}

void QtHauptfenster::setzeBeschriftung(Beschriftung label, std::string_view text) {
    QLabel* l = label == Beschriftung::LabelDatum ? labelDatum_ : labelZeit_;
    l->setText(qs(text));
    l->adjustSize();
}

void QtHauptfenster::listeLeeren() {
    listBox_->modell().leeren();
}

void QtHauptfenster::listeAnfuegen(std::string_view zeile) {
    listBox_->modell().anfuegen(zeile);
}

int QtHauptfenster::listeAnzahl() const {
    return listBox_->modell().anzahl();
}

int QtHauptfenster::listeAuswahl() const {
    return listBox_->auswahl();
}

void QtHauptfenster::listeAuswaehlen(int index) {
    listBox_->auswaehlen(index);
}

void QtHauptfenster::hinzuZeigen(bool sichtbar) {
    buttonHinzu_->setVisible(sichtbar);
}

void QtHauptfenster::setzeHinweis(std::string_view steuerelement, std::string_view hinweis) {
    auto* w = findChild<QWidget*>(qs(steuerelement));
    if (!w)
        throw std::invalid_argument("Kein Steuerelement " + std::string(steuerelement));
    w->setToolTip(qs(hinweis));
}

void QtHauptfenster::suchenAlleKlicken() {
    buttonSuchenAlle_->click();
}

void QtHauptfenster::nachricht(std::string_view text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Datenbank"), dialogText(text),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("Nachricht"));
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

Knopf QtHauptfenster::frage(std::string_view titel, std::string_view text, DialogArt,
                            std::initializer_list<Knopf> knoepfe, Knopf standard) {
    QMessageBox box(QMessageBox::Question, qs(titel), dialogText(text), QMessageBox::NoButton,
                    this);
    box.setObjectName(QStringLiteral("Frage"));
    // Our own labels: the toolkit would translate them with the desktop's language.
    std::map<QAbstractButton*, Knopf> antworten;
    for (Knopf k : {Knopf::Ja, Knopf::Nein, Knopf::OK}) {
        if (std::find(knoepfe.begin(), knoepfe.end(), k) == knoepfe.end())
            continue;
        const QString beschriftung = k == Knopf::Ja     ? QStringLiteral("&Yes")
                                     : k == Knopf::Nein ? QStringLiteral("&No")
                                                        : QStringLiteral("OK");
        QPushButton* b = box.addButton(beschriftung, QMessageBox::ActionRole);
        antworten[b] = k;
        if (k == standard)
            box.setDefaultButton(b);
    }
    // Escape and the frame's close button answer with this invisible button, never with
    // one of the shown ones.
    QPushButton* abbrechen = box.addButton(QMessageBox::Cancel);
    abbrechen->hide();
    box.setEscapeButton(abbrechen);
    box.exec();
    const auto it = antworten.find(box.clickedButton());
    return it == antworten.end() ? Knopf::Abbrechen : it->second;
}

void QtHauptfenster::fehlerDialog(std::string_view meldung) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Datenbank"),
                    QString::fromStdString(fehlerDialogText(meldung)), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("Fehler"));
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* abbruch = box.addButton(QStringLiteral("Abort"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    if (box.clickedButton() == abbruch)
        std::_Exit(EXIT_FAILURE);
}

void QtHauptfenster::beenden(int status) {
    beendet_ = true;
    status_ = status;
    timer1_->stop();
    QCoreApplication::exit(status);
}
