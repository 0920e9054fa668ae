/*
 * Shrinks the preferred size to fit the free area, then centres it with its frame.
 */
#include "window/window_placement.h"

WindowPlacement opening_window_placement(const QRect& available) {
    const QSize room = available.size() - window_frame_allowance;
    // A 1366x728 area gives 1300x680; a side shorter than the frame allowance gives 0, not a
    // negative length.
    const QSize size = preferred_window_size.boundedTo(room).expandedTo(QSize(0, 0));
    const QSize with_frame = size + window_frame_allowance;
    const QPoint offset((available.width() - with_frame.width()) / 2, (available.height() - with_frame.height()) / 2);
    return {available.topLeft() + offset, size, size != preferred_window_size};
}
