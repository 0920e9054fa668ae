#include "window/fitting_scroll_area.h"

#include <QEvent>

QSize FittingScrollArea::sizeHint() const {
    if (!widget())
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(frame, frame);
}

bool FittingScrollArea::eventFilter(QObject* watched, QEvent* event) {
    // The content was laid out anew (a label or a font changed): its size may have changed with it.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}
