#pragma once

#include <QListView>

class ZeilenModell;

// ListBox1: a single-selection list that reports exactly one `geklickt` per left mouse click
// (also on the selected line or the empty area below the lines, which keeps the selection) and
// one per selection change by keyboard, and none for changes made by the program.
class ListBox : public QListView {
    Q_OBJECT
  public:
    explicit ListBox(QWidget* parent = nullptr);

    ZeilenModell& modell() const { return *modell_; }
    int auswahl() const;         // -1 when nothing is selected
    void auswaehlen(int zeile);  // by the program: no `geklickt`

  signals:
    void geklickt();

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* e) const override;

  private:
    ZeilenModell* modell_;
    bool klickLaeuft_ = false;
    bool klickAufLeer_ = false;
};
