#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the window opens on a screen whose free area (the screen without its task bars) is available.
struct WindowPlacement {
    QPoint frame_position; // the top left corner of the window with its frame
    QSize size;            // the window without its frame
    bool maximised = false; // opens maximised; the size and position above are where it goes back to
};

// The size the window asks for at start.
inline constexpr QSize preferred_window_size{1300, 900};
// What a window manager adds around the window at most: borders and a title bar.
inline constexpr QSize window_frame_allowance{16, 48};

// The window opens at its preferred size where the free area holds it with its frame, centred in the area.
// Where it does not, the window opens maximised: every pixel of a small screen counts. Its size when it is
// restored is then the largest that the area holds, centred.
WindowPlacement opening_window_placement(const QRect& available);
