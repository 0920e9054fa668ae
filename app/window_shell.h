#pragma once

#include <QString>

class QMainWindow;

// The main window's frame as the desktop sees it: its identity on the task bar, its icon and where it opens.

// On Windows, the task bar groups the program's windows under its own identity.
void apply_window_identity();
// The program's data file of that name (the icon): resources/ beside the executable when run from the build
// tree, the installed data directory, else the working directory.
QString resource_path(const QString& name);
void apply_window_icon(QMainWindow* root, const QString& icon_path);
// 1300 × 900 where the screen has the room, else maximised.
void place_window(QMainWindow* root);
