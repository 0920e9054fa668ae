#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the window opens on a screen whose free area (the screen without its task bars) is available.
struct WindowPlacement {
    QPoint frame_position; // the top left corner of the window with its frame
    QSize size;            // the window without its frame
};

// The size the window asks for at start.
inline constexpr QSize preferred_window_size{1300, 900};
// What a window manager adds around the window at most: borders and a title bar.
inline constexpr QSize window_frame_allowance{16, 48};

// The window opens at its preferred size where the free area holds it with its frame, and otherwise at the
// largest size that the area holds; either way centred in the area.
WindowPlacement opening_window_placement(const QRect& available);
