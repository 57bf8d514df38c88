#pragma once

#include <QLabel>

// A picture that reports a left click, like ImageHilfe.
class KlickBild : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  signals:
    void geklickt();

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};
