#pragma once

#include "i18n/language_table.h"
#include "window/window_fonts.h"

#include <QObject>
#include <QString>

class ClassView;
class CommandList;
class ExecutionPanel;
class QMainWindow;
class WindowMenus;

// View ▸ Class View: opens the class view full-screen on the projector's screen (the operator's own without a
// second one) and keeps it showing what the execution panel shows: the planned path, the big timer and the
// running line. The operator keeps the main window.
class ClassViewPresenter : public QObject {
    Q_OBJECT

public:
    ClassViewPresenter(QMainWindow* root, const WindowFonts& fonts, ExecutionPanel& execution, CommandList& list,
                       WindowMenus& menus, QObject* parent = nullptr);

    void set_open(bool open);
    bool is_open() const;
    void relabel(const TextTable& d);
    // The emergency stop went out: the class view says so until the next command or run starts.
    void show_emergency_stop();
    void end_emergency_stop();

private:
    void show_plan();
    void show_running_line(int index);

    QMainWindow* root;
    ExecutionPanel& execution;
    CommandList& list;
    WindowMenus& menus;
    ClassView* view;
    int running_index = -1;
};
