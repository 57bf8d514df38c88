/*
 * Turns a left release inside the picture into geklickt, before QLabel's own handling.
 */
#include "klickbild.h"

#include <QMouseEvent>

void KlickBild::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit geklickt();
    QLabel::mouseReleaseEvent(e);
}
