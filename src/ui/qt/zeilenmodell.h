#pragma once

#include <QAbstractListModel>

#include "zeilenpuffer.h"

// The lines of ListBox1, read from the row cache: a line is built only when the view asks for
// it, so a load keeps one copy of each row and formats only the lines that are drawn. Lines
// appended during a load are announced to the view in one batch (when the event loop next runs,
// or before a line is selected), so a load of a million lines costs no signal and no repaint
// per line.
class ZeilenModell : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    void leeren();
    // The cache's row anzahl() becomes the next line; throws std::logic_error if it is missing.
    void anfuegen(const Zeilenpuffer& puffer);
    // All lines, including those not yet announced.
    int anzahl() const { return anzahl_; }
    // Announces the pending lines to the view.
    void bekanntgeben();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The view asks for every line's index on each layout; this answers without detours.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override;

  private:
    const Zeilenpuffer* puffer_ = nullptr;
    int anzahl_ = 0;
    int bekannt_ = 0;
    bool bekanntgabeGeplant_ = false;
};
