#include "qthauptfenster.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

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

// The widest text the program puts into a label at run time ('0' stands for any digit); the
// layout makes room for it, not only for the design caption.
constexpr std::pair<Steuerelement, const char*> Laufzeittexte[] = {
    {Steuerelement::LabelDatum, "00.00.0000"},
    {Steuerelement::LabelZeit, "00:00"},
};

QString breitesteZiffern(const QString& muster, const QFontMetrics& fm) {
    QChar breiteste = u'0';
    for (char16_t z = u'1'; z <= u'9'; ++z)
        if (fm.horizontalAdvance(QChar(z)) > fm.horizontalAdvance(breiteste))
            breiteste = QChar(z);
    QString text = muster;
    text.replace(u'0', breiteste);
    return text;
}

}  // namespace

QRect fensterPlatz(const QRect& entwurf, const QRect& frei, const QMargins& rahmen) {
    if (frei.isEmpty())
        return entwurf;
    const QSize groesse =
        entwurf.size().boundedTo(frei.size().shrunkBy(rahmen)).expandedTo(QSize(1, 1));
    const QSize aussen = groesse.grownBy(rahmen);
    const auto einpassen = [](int wert, int anfang, int platz, int laenge) {
        return std::max(anfang, std::min(wert, anfang + platz - laenge));
    };
    return {QPoint(einpassen(entwurf.x(), frei.x(), frei.width(), aussen.width()),
                   einpassen(entwurf.y(), frei.y(), frei.height(), aussen.height())),
            groesse};
}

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

ListBox* QtHauptfenster::listBox() const {
    return element<ListBox>(Steuerelement::ListBox1);
}

void QtHauptfenster::aufbauen() {
    const QScreen* bildschirm = screen() ? screen() : QGuiApplication::primaryScreen();
    const double dpi = bildschirm ? bildschirm->logicalDotsPerInch() : 96.0;
    faktor_ = dpi / Aufloesung;

    setWindowTitle(QString::fromUtf8(Titel));
    setWindowIcon(QIcon(QStringLiteral(":/adressen.png")));
    // The controls keep their designed places on a content of the designed size; where the
    // screen is too small for it, the window shows it scrolled instead of cutting it off.
    const QSize entwurf(skaliert(ClientBreite, dpi), skaliert(ClientHoehe, dpi));
    auto* bereich = new QScrollArea(this);
    bereich->setObjectName(QStringLiteral("Inhaltsbereich"));
    bereich->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control; the area itself is no stop.
    bereich->setFocusPolicy(Qt::NoFocus);
    inhalt_ = new QWidget(bereich);
    inhalt_->setObjectName(QStringLiteral("Inhalt"));
    inhalt_->resize(entwurf);
    auto* anordnung = new QVBoxLayout(this);
    anordnung->setContentsMargins(0, 0, 0, 0);
    anordnung->addWidget(bereich);
    // The frame is not known before the window manager has shown the window.
    const QRect platz =
        fensterPlatz(QRect(QPoint(FensterLinks, FensterOben), entwurf),
                     bildschirm ? bildschirm->availableGeometry() : QRect(), QMargins());
    resize(platz.size());
    move(platz.topLeft());

    std::map<int, QWidget*> tabFolge;
    for (const Definition& s : steuerelemente()) {
        const QString text = QString::fromUtf8(s.text);
        const int x = skaliert(s.links, dpi);
        const int y = skaliert(s.oben, dpi);
        QWidget* w = nullptr;
        switch (s.art) {
            case Art::Knopf: {
                auto* b = new QPushButton(text, inhalt_);
                b->setAutoDefault(false);
                b->setGeometry(x, y, skaliert(s.breite, dpi), skaliert(s.hoehe, dpi));
                w = b;
                break;
            }
            case Art::Beschriftung: {
                auto* l = new QLabel(text, inhalt_);
                l->setFont(schrift(s.schrift, dpi));
                l->move(x, y);
                l->adjustSize();
                w = l;
                break;
            }
            case Art::Eingabe: {
                auto* e = new QLineEdit(text, inhalt_);
                // Values are stored as typed, of any length.
                e->setMaxLength(std::numeric_limits<int>::max());
                e->setReadOnly(s.nurLesen);
                e->setFont(schrift(s.schrift, dpi));
                e->setGeometry(x, y, skaliert(s.breite, dpi), e->sizeHint().height());
                if (s.taste)
                    e->installEventFilter(this);
                w = e;
                break;
            }
            case Art::Liste: {
                auto* liste = new ListBox(inhalt_);
                liste->setGeometry(x, y, skaliert(s.breite, dpi), skaliert(s.hoehe, dpi));
                w = liste;
                break;
            }
            case Art::Bild: {
                auto* bild = new KlickBild(inhalt_);
                // 30 x 30 on every screen; where the screen has more pixels there, they come
                // from the 60 x 60 picture (QIcon would only ever pick it at exactly 2x).
                const QImage klein(QStringLiteral(":/hilfe.png"));
                const QSize groesse = klein.isNull() ? QSize(s.breite, s.hoehe) : klein.size();
                const qreal verhaeltnis = bildschirm ? bildschirm->devicePixelRatio() : 1.0;
                QImage bildpunkte = klein;
                if (verhaeltnis > 1.0) {
                    const QSize physisch(qRound(groesse.width() * verhaeltnis),
                                         qRound(groesse.height() * verhaeltnis));
                    bildpunkte =
                        QImage(QStringLiteral(":/hilfe@2x.png"))
                            .scaled(physisch, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                    // Exactly the logical size, so the picture fills its place and no more.
                    bildpunkte.setDevicePixelRatio(qreal(physisch.width()) / groesse.width());
                }
                bild->setPixmap(QPixmap::fromImage(bildpunkte));
                bild->setGeometry(x, y, groesse.width(), groesse.height());
                w = bild;
                break;
            }
        }
        elemente_[static_cast<std::size_t>(s.id)] = w;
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
        if (s.vorlesename)
            w->setAccessibleName(QString::fromUtf8(s.vorlesename));
    }
    platzSchaffen();
    bereich->setWidget(inhalt_);
    QWidget* vorher = nullptr;
    for (const auto& [platz, w] : tabFolge) {
        if (vorher)
            setTabOrder(vorher, w);
        vorher = w;
    }
    // A label may be created before or after its field, so the buddies are set once all exist.
    for (const Definition& s : steuerelemente()) {
        if (!s.beschriftung)
            continue;
        auto* label = element<QLabel>(*s.beschriftung);
        label->setBuddy(elemente_[static_cast<std::size_t>(s.id)]);
        QString name = label->text();
        if (name.endsWith(u':'))
            name.chop(1);
        elemente_[static_cast<std::size_t>(s.id)]->setAccessibleName(name);
    }
    // The factory list is global to the process: install it with the first window only.
    static const bool zugangEingerichtet = (QAccessible::installFactory(zugangFuer), true);
    Q_UNUSED(zugangEingerichtet);
    listBox()->setFocus();
}

// Fonts differ between desktops, so a design position can be too close for the text before it:
// a label then moves right just far enough to leave a space's width after its left neighbour's
// widest text. Labels with room keep their designed place.
void QtHauptfenster::platzSchaffen() {
    QList<QLabel*> labels = inhalt_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    std::sort(labels.begin(), labels.end(),
              [](const QLabel* a, const QLabel* b) { return a->x() < b->x(); });
    for (QLabel* links : labels) {
        if (links->text().isEmpty())
            continue;
        const QFontMetrics fm = links->fontMetrics();
        int breite = links->sizeHint().width();
        for (const auto& [label, muster] : Laufzeittexte)
            if (links == element<QLabel>(label))
                breite = std::max(
                    breite, fm.horizontalAdvance(breitesteZiffern(QString::fromUtf8(muster), fm)));
        const int frei = links->x() + breite + fm.horizontalAdvance(u' ');
        for (QLabel* rechts : labels) {
            const bool gleicheZeile = rechts->y() < links->geometry().bottom() &&
                                      links->y() < rechts->geometry().bottom();
            if (rechts->x() > links->x() && gleicheZeile && rechts->x() < frei)
                rechts->move(frei, rechts->y());
        }
    }
}

void QtHauptfenster::verbinden(TForm1& form) {
    form_ = &form;
    if (std::exchange(verbunden_, true))
        return;
    for (const Definition& s : steuerelemente()) {
        if (!s.klick)
            continue;
        // std::invoke, not (form_->*h)(): GCC 12's -fsanitize=vptr checks that call inside a
        // nested lambda against the wrong object and aborts the sanitizer build on every click.
        const auto aufruf = [this, h = s.klick] {
            if (form_)
                abgesichert(*this, [&] { std::invoke(h, form_); });
        };
        QWidget* w = elemente_[static_cast<std::size_t>(s.id)];
        switch (s.art) {
            case Art::Knopf:
                connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this, aufruf);
                break;
            case Art::Liste:
                connect(static_cast<ListBox*>(w), &ListBox::geklickt, this, aufruf);
                break;
            case Art::Bild:
                connect(static_cast<KlickBild*>(w), &KlickBild::geklickt, this, aufruf);
                // The help picture takes no focus; F1 opens the same help from the keyboard.
                connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
                        aufruf);
                break;
            case Art::Beschriftung:
            case Art::Eingabe:
                break;
        }
    }
    connect(timer1_, &QTimer::timeout, this, [this] {
        if (form_)
            abgesichert(*this, [&] { form_->Timer1Timer(); });
    });
}

bool QtHauptfenster::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (form_ && ereignis->type() == QEvent::KeyPress) {
        for (const Definition& s : steuerelemente()) {
            if (!s.taste || objekt != elemente_[static_cast<std::size_t>(s.id)])
                continue;
            const QString text = static_cast<QKeyEvent*>(ereignis)->text();
            for (const char32_t zeichen : text.toUcs4())
                abgesichert(*this, [&] { std::invoke(s.taste, form_, zeichen); });
        }
    }
    // The field still gets every key.
    return QWidget::eventFilter(objekt, ereignis);
}

void QtHauptfenster::closeEvent(QCloseEvent* ereignis) {
    // Once: the question and the message it may show must not run it again. The window closes
    // whatever the handler does, unless the user keeps typing not yet saved.
    if (form_ && !beendet_ && !schliesst_) {
        schliesst_ = true;
        bool schliessen = true;
        abgesichert(*this, [&] { schliessen = form_->FormClose(); });
        schliesst_ = false;
        if (!schliessen) {
            ereignis->ignore();
            return;
        }
        beendet_ = true;
        timer1_->stop();
    }
    ereignis->accept();
}

void QtHauptfenster::showEvent(QShowEvent* ereignis) {
    QWidget::showEvent(ereignis);
    if (!ereignis->spontaneous()) {
        rahmenOffen_ = true;
        rahmenEinpassen();
    }
}

void QtHauptfenster::moveEvent(QMoveEvent* ereignis) {
    QWidget::moveEvent(ereignis);
    if (rahmenOffen_)
        rahmenEinpassen();
}

// The window manager's frame becomes known only once it has taken the window; if the framed
// window then reaches beyond the screen's free area, it is fitted in once. Later moves are the
// user's.
void QtHauptfenster::rahmenEinpassen() {
    const QRect aussen = frameGeometry();
    const QRect innen = geometry();
    if (aussen == innen || !screen())
        return;
    rahmenOffen_ = false;
    const QRect frei = screen()->availableGeometry();
    if (frei.contains(aussen))
        return;
    const QMargins rahmen(innen.left() - aussen.left(), innen.top() - aussen.top(),
                          aussen.right() - innen.right(), aussen.bottom() - innen.bottom());
    const QRect platz = fensterPlatz(QRect(pos(), size()), frei, rahmen);
    resize(platz.size());
    move(platz.topLeft());
}

std::string QtHauptfenster::text(Feld feld) const {
    return utf8(element<QLineEdit>(feld)->text());
}

void QtHauptfenster::setzeText(Feld feld, std::string_view text) {
    element<QLineEdit>(feld)->setText(qs(text));
}

void QtHauptfenster::fokus(Feld feld) {
    element<QLineEdit>(feld)->setFocus(Qt::OtherFocusReason);
}

void QtHauptfenster::setzeBeschriftung(Beschriftung label, std::string_view text) {
    QLabel* l = element<QLabel>(label);
    l->setText(qs(text));
    l->adjustSize();
}

void QtHauptfenster::listeLeeren() {
    listBox()->modell().leeren();
}

void QtHauptfenster::listeAnfuegen(const Zeilenpuffer& puffer) {
    listBox()->modell().anfuegen(puffer);
}

int QtHauptfenster::listeAnzahl() const {
    return listBox()->modell().anzahl();
}

int QtHauptfenster::listeAuswahl() const {
    return listBox()->auswahl();
}

void QtHauptfenster::listeAuswaehlen(int index) {
    listBox()->auswaehlen(index);
}

void QtHauptfenster::hinzuZeigen(bool sichtbar) {
    element<QPushButton>(Steuerelement::ButtonHinzu)->setVisible(sichtbar);
}

void QtHauptfenster::setzeHinweis(Steuerelement steuerelement, std::string_view hinweis) {
    elemente_[static_cast<std::size_t>(steuerelement)]->setToolTip(qs(hinweis));
}

void QtHauptfenster::suchenAlleKlicken() {
    element<QPushButton>(Steuerelement::ButtonSuchenAlle)->click();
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

Knopf QtHauptfenster::frage(std::string_view titel, std::string_view text,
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
