#pragma once

#include <QScrollArea>

// A scroll area that asks a layout for the whole size of its content, so that it shows all of it wherever the
// window has the room, and scrolls only where the window is too small.
class FittingScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
