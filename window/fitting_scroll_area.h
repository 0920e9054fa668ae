#pragma once

#include <QScrollArea>

// A scroll area that asks a layout for the whole size of its content, so that it shows all of it wherever the
// window has the room, and scrolls only where the window is too small.
class FittingScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override;
    // A control that gets the keyboard focus (by Tab) inside the area comes into view.
    void follow_focus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A column of the window that scrolls up and down only: it is never narrower than its content with a scroll bar
// beside it, and as short as a window on a small screen (or with large text) needs.
class ColumnScrollArea : public FittingScrollArea {
public:
    explicit ColumnScrollArea(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
};
