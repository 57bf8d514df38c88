/*
 * Lets a test answer a modal message box that blocks it, and reads the real window back through
 * its widgets. A polling timer waits for a visible box, records what it shows, hands it to the
 * chosen answer once, then watches until it has closed. The Dialogantwort must therefore exist
 * before the call that opens the box.
 */
#include "fensterhilfen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <stdexcept>

#include "fensterdefinition.h"

Dialogantwort::Dialogantwort(Antwort antwort) : antwort_(std::move(antwort)) {
    // The timer keeps firing inside the dialog's own event loop.
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { pruefen(); });
    timer_.start();
}

void Dialogantwort::pruefen() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!gesehen_.erschienen) {
        // A box that is not shown yet has no visible buttons and no settled layout, so the timer
        // simply tries again.
        if (!box || !box->isVisible())
            return;
        gesehen_.erschienen = true;
        gesehen_.titel = box->windowTitle();
        gesehen_.text = box->text();
        gesehen_.symbol = box->icon();
        QList<QAbstractButton*> sichtbar;
        for (QAbstractButton* b : box->buttons())
            if (b->isVisible())
                sichtbar.append(b);
        // Positions are mapped into the box because x() alone is relative to each button's own
        // parent.
        std::sort(sichtbar.begin(), sichtbar.end(), [box](QAbstractButton* a, QAbstractButton* b) {
            return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
        });
        for (QAbstractButton* b : sichtbar)
            gesehen_.knoepfe.append(b->text());
        if (box->defaultButton())
            gesehen_.standard = box->defaultButton()->text();
        if (auto* f = qobject_cast<QAbstractButton*>(box->focusWidget()))
            gesehen_.fokus = f->text();
        // Stored before the answer runs; the QPointer turns null if the box is destroyed, and the
        // next tick then stops the timer.
        box_ = box;
        antwort_(*box);
        return;
    }
    if (box_ && box_->isVisible()) {
        // Two seconds without closing: the answer was not taken.
        if (++ticksNachAntwort_ > 200) {
            gesehen_.haengt = true;
            box_->done(-1);
        }
        return;
    }
    timer_.stop();
}

Dialogantwort::Antwort Dialogantwort::taste(Qt::Key taste) {
    return [taste](QMessageBox& box) {
        QWidget* ziel = box.focusWidget() ? box.focusWidget() : &box;
        QTest::keyClick(ziel, taste);
    };
}

// A caption that matches no visible button clicks nothing; the box then stays open until pruefen()
// closes it and sets haengt.
Dialogantwort::Antwort Dialogantwort::klick(const QString& knopf) {
    return [knopf](QMessageBox& box) {
        for (QAbstractButton* b : box.buttons())
            if (b->isVisible() && b->text() == knopf) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
    };
}

Dialogantwort::Antwort Dialogantwort::rahmenSchliessen() {
    return [](QMessageBox& box) { box.close(); };
}

FormFenster::FormFenster(const std::vector<testhilfen::Zeile>& zeilen, Zeitpunkt zeit) {
    // The clock is set first so that the start already runs at `zeit`.
    uhr.zeit = zeit;
    starte(testhilfen::Schema::IntegerPrimaryKey, zeilen);
}

std::string FormFenster::beschriftung(Beschriftung label) const {
    for (const Fensterdefinition::Definition& d : Fensterdefinition::steuerelemente())
        if (d.id == label)
            return kind<QLabel>(d.name)->text().toStdString();
    throw std::logic_error("kein Steuerelement");
}

testhilfen::Zeile FormFenster::details() const {
    testhilfen::Zeile z;
    for (std::size_t i = 0; i < z.size(); ++i)
        z[i] = kind<QLineEdit>(DetailfeldNamen[i])->text().toStdString();
    return z;
}
