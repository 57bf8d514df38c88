#include "listbox.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

#include "zeilenmodell.h"

namespace {

// A line as high as its text's ink: the dots of capital umlauts (and accents on capitals) reach
// above the font's ascent in common fonts, and a line only the font's height would cut them
// off. The text is centred in its line, so the room is added above and below alike.
class Zeilendelegat : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize groesse = QStyledItemDelegate::sizeHint(option, index);
        const QFontMetrics fm(option.font);
        const QRect tinte = fm.boundingRect(QStringLiteral("ÄÖÜÅÉÂ gjpqyÇ"));
        const int darueber = std::max(0, -tinte.top() - fm.ascent());
        const int darunter = std::max(0, tinte.bottom() + 1 - fm.descent());
        groesse.setHeight(
            std::max(groesse.height(), fm.height() + 2 * std::max(darueber, darunter) + 2));
        return groesse;
    }
};

}  // namespace

ListBox::ListBox(QWidget* parent) : QListView(parent), modell_(new ZeilenModell(this)) {
    setModel(modell_);
    setItemDelegate(new Zeilendelegat(this));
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
