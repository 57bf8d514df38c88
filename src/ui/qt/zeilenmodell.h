#pragma once

#include <QAbstractListModel>

#include <string_view>

#include "zeilenpuffer.h"

// The lines of ListBox1, kept as compactly as the row cache. Lines appended during a load are
// announced to the view in one batch (when the event loop next runs, or when someone asks about
// the rows), so a load of a million lines costs no signal and no repaint per line.
class ZeilenModell : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    void leeren();
    void anfuegen(std::string_view zeile);
    // All lines, including those not yet announced.
    int anzahl() const { return static_cast<int>(zeilen_.anzahl()); }
    std::string_view zeile(int i) const { return zeilen_.feld(static_cast<std::size_t>(i), 0); }
    // Announces the pending lines to the view.
    void bekanntgeben();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The view asks for every line's index on each layout; this answers without detours.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override;

  private:
    Textsaetze zeilen_;
    int bekannt_ = 0;
    bool bekanntgabeGeplant_ = false;
};
