#include "zeilenmodell.h"

#include <QMetaObject>

void ZeilenModell::leeren() {
    beginResetModel();
    text_.clear();
    ende_.clear();
    bekannt_ = 0;
    endResetModel();
}

void ZeilenModell::anfuegen(std::string_view zeile) {
    text_.append(zeile);
    ende_.push_back(text_.size());
    if (!bekanntgabeGeplant_) {
        bekanntgabeGeplant_ = true;
        QMetaObject::invokeMethod(this, &ZeilenModell::bekanntgeben, Qt::QueuedConnection);
    }
}

std::string_view ZeilenModell::zeile(int i) const {
    const auto n = static_cast<std::size_t>(i);
    const std::size_t von = n == 0 ? 0 : ende_[n - 1];
    return std::string_view(text_).substr(von, ende_[n] - von);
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

QVariant ZeilenModell::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= bekannt_)
        return {};
    const std::string_view z = zeile(index.row());
    return QString::fromUtf8(z.data(), static_cast<qsizetype>(z.size()));
}
