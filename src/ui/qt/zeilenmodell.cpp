#include "zeilenmodell.h"

#include <QMetaObject>

void ZeilenModell::leeren() {
    beginResetModel();
    zeilen_.leeren();
    bekannt_ = 0;
    endResetModel();
}

void ZeilenModell::anfuegen(std::string_view zeile) {
    zeilen_.anfuegen({&zeile, 1});
    if (!bekanntgabeGeplant_) {
        bekanntgabeGeplant_ = true;
        QMetaObject::invokeMethod(this, &ZeilenModell::bekanntgeben, Qt::QueuedConnection);
    }
}

void ZeilenModell::bekanntgeben() {
    bekanntgabeGeplant_ = false;
    if (bekannt_ == anzahl())
        return;
    beginInsertRows({}, bekannt_, anzahl() - 1);
    bekannt_ = anzahl();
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
    const std::string_view z = zeile(index.row());
    return QString::fromUtf8(z.data(), static_cast<qsizetype>(z.size()));
}
