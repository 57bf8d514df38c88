#pragma once

#include <QAbstractListModel>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The lines of ListBox1. All lines share one buffer; lines appended during a load are announced
// to the view in one batch (when the event loop next runs, or when someone asks about the
// rows), so a load of a million lines costs no signal and no repaint per line.
class ZeilenModell : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    void leeren();
    void anfuegen(std::string_view zeile);
    // All lines, including those not yet announced.
    int anzahl() const { return static_cast<int>(ende_.size()); }
    std::string_view zeile(int i) const;
    // Announces the pending lines to the view.
    void bekanntgeben();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::string text_;
    std::vector<std::size_t> ende_;
    int bekannt_ = 0;
    bool bekanntgabeGeplant_ = false;
};
