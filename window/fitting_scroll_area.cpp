/*
 * Sizes scroll areas from the hints of the widget they hold, and has the surrounding layout ask
 * again when that widget's own layout changes.
 */
#include "window/fitting_scroll_area.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>

QSize FittingScrollArea::sizeHint() const {
    if (!widget())
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(frame, frame);
}

// Each call adds another connection, so one call per area is enough; it ends with the area, which
// is its context object.
void FittingScrollArea::follow_focus() {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now))
            ensureWidgetVisible(now);
    });
}

bool FittingScrollArea::eventFilter(QObject* watched, QEvent* event) {
    // The content was laid out anew (a label or a font changed): its size may have changed with it.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    // The base class watches its content through this same filter, so the event must still reach
    // it.
    return QScrollArea::eventFilter(watched, event);
}

ColumnScrollArea::ColumnScrollArea(QWidget* parent) : FittingScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
}

QSize ColumnScrollArea::minimumSizeHint() const {
    const QSize scrolling = QScrollArea::minimumSizeHint();
    if (!widget())
        return scrolling;
    // The bar's width is reserved even while no bar shows; otherwise its appearance would cut off
    // content that cannot scroll sideways.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return {widget()->minimumSizeHint().width() + bar + 2 * frameWidth(), scrolling.height()};
}
