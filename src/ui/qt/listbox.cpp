#include "listbox.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "zeilenmodell.h"

ListBox::ListBox(QWidget* parent) : QListView(parent), modell_(new ZeilenModell(this)) {
    setModel(modell_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Equal line heights let the view lay out a million lines without measuring each one.
    setUniformItemSizes(true);
    // The designed scroll extent is narrower than the list: no horizontal bar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int ListBox::auswahl() const {
    const QModelIndexList gewaehlt = selectionModel()->selectedIndexes();
    return gewaehlt.isEmpty() ? -1 : gewaehlt.first().row();
}

void ListBox::auswaehlen(int zeile) {
    modell_->bekanntgeben();
    // After a load, lay the new lines out before one is selected: the layout then looks up no
    // selected line's persistent index for each line (a few percent of the layout).
    executeDelayedItemsLayout();
    const QModelIndex index = modell_->index(zeile);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void ListBox::mousePressEvent(QMouseEvent* e) {
    // Only the left button selects; a press below the lines keeps the selection as it is.
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    klickLaeuft_ = true;
    klickAufLeer_ = !indexAt(e->position().toPoint()).isValid();
    if (klickAufLeer_) {
        setFocus(Qt::MouseFocusReason);
        e->accept();
        return;
    }
    QListView::mousePressEvent(e);
}

void ListBox::mouseMoveEvent(QMouseEvent* e) {
    if (klickLaeuft_ && klickAufLeer_)
        return;
    QListView::mouseMoveEvent(e);
}

void ListBox::mouseReleaseEvent(QMouseEvent* e) {
    if (!klickAufLeer_)
        QListView::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && klickLaeuft_) {
        klickLaeuft_ = false;
        klickAufLeer_ = false;
        emit geklickt();
    }
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second click of a double click is a click like any other.
    mousePressEvent(e);
}

void ListBox::keyPressEvent(QKeyEvent* e) {
    const int vorher = auswahl();
    QListView::keyPressEvent(e);
    if (auswahl() != vorher)
        emit geklickt();
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent* e) const {
    // Ctrl+click would clear the selection; a list box keeps one line selected.
    auto flags = QListView::selectionCommand(index, e);
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        flags = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current;
    return flags;
}
