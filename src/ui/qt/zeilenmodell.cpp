/*
 * Keeps two line counts: anzahl_ for what was appended and bekannt_ for what the view has been
 * told. The view is answered from the second. Appending raises the first and queues one
 * announcement, which closes the gap; clearing sets both to zero.
 */
#include "zeilenmodell.h"

#include <QMetaObject>

#include <stdexcept>

#include "hauptfenster.h"

void ZeilenModell::leeren() {
    beginResetModel();
    anzahl_ = 0;
    bekannt_ = 0;
    endResetModel();
}

void ZeilenModell::anfuegen(const Zeilenpuffer& puffer) {
    // The new line's index is anzahl_, so with 5 lines the cache needs at least 6 rows. Another
    // cache is accepted only while the list is empty.
    if (static_cast<std::size_t>(anzahl_) >= puffer.zeilen() || (puffer_ != &puffer && anzahl_ > 0))
        throw std::logic_error("Listenzeile " + std::to_string(anzahl_) +
                               " ohne ihre Zeile im Zeilenpuffer");
    puffer_ = &puffer;
    ++anzahl_;
    if (!bekanntgabeGeplant_) {
        bekanntgabeGeplant_ = true;
        QMetaObject::invokeMethod(this, &ZeilenModell::bekanntgeben, Qt::QueuedConnection);
    }
}

void ZeilenModell::bekanntgeben() {
    bekanntgabeGeplant_ = false;
    // A queued call can arrive after leeren or a direct call; an empty range must not be
    // announced.
    if (bekannt_ == anzahl_)
        return;
    beginInsertRows({}, bekannt_, anzahl_ - 1);
    bekannt_ = anzahl_;
    endInsertRows();
}

int ZeilenModell::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : bekannt_;
}

QModelIndex ZeilenModell::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || row >= bekannt_ || column != 0 || parent.isValid())
        return {};
    return createIndex(row, column);
}

QVariant ZeilenModell::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= bekannt_)
        return {};
    const auto zeile = static_cast<std::size_t>(index.row());
    // Drawing must not throw: a cache emptied ahead of the list shows nothing.
    if (zeile >= puffer_->zeilen())
        return {};
    return QString::fromStdString(listenzeile(*puffer_, zeile));
}
