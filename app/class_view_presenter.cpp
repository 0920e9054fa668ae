#include "app/class_view_presenter.h"

#include "coding/command_list.h"
#include "flight/flight_path.h"
#include "window/class_view.h"
#include "window/execution_panel.h"
#include "window/menus.h"

#include <QGuiApplication>
#include <QMainWindow>

ClassViewPresenter::ClassViewPresenter(QMainWindow* root, const WindowFonts& fonts, ExecutionPanel& execution,
                                       CommandList& list, WindowMenus& menus, QObject* parent)
    : QObject(parent), root(root), execution(execution), list(list), menus(menus), view(new ClassView(fonts, root)) {
    connect(&menus, &WindowMenus::class_view_requested, this, &ClassViewPresenter::set_open);
    connect(view, &ClassView::close_requested, this, [this] { set_open(false); });
    connect(view, &ClassView::closed, this, [this] { this->menus.mark_class_view(false); });
    connect(&execution, &ExecutionPanel::timer_shown, view, &ClassView::show_timer);
    connect(&execution, &ExecutionPanel::running_line_shown, this, &ClassViewPresenter::show_running_line);
    connect(&execution, &ExecutionPanel::drone_followed, view, &ClassView::follow_drone);
    connect(&execution, &ExecutionPanel::drone_unfollowed, view, &ClassView::stop_following_drone);
    connect(&list, &CommandList::appended, this, &ClassViewPresenter::show_plan);
    connect(&list, &CommandList::reset, this, &ClassViewPresenter::show_plan);
    show_plan();
}

void ClassViewPresenter::set_open(bool open) {
    menus.mark_class_view(open);
    if (open == is_open())
        return;
    if (!open) {
        view->close();
        root->activateWindow();
        return;
    }
    QScreen* screen = class_view_screen(QGuiApplication::screens(), root->screen());
    // On the projector's screen the operator goes on in the main window: the window manager is asked not to hand
    // the keys to the class view. On the operator's own screen the class view covers the main window and takes
    // the keys, Esc and F11 to close it.
    const bool beside = screen != root->screen();
    view->setAttribute(Qt::WA_ShowWithoutActivating, beside);
    view->show_on(screen);
    if (beside)
        root->activateWindow();
    else
        view->activateWindow();
}

bool ClassViewPresenter::is_open() const {
    return view->isVisible();
}

// The running line is shown again in the new words the list has by now.
void ClassViewPresenter::relabel(const TextTable& d) {
    view->relabel(d);
    if (running_index >= 0)
        show_running_line(running_index);
}

void ClassViewPresenter::show_emergency_stop() {
    view->show_stopped(true);
}

void ClassViewPresenter::end_emergency_stop() {
    view->show_stopped(false);
}

void ClassViewPresenter::show_plan() {
    view->show_path(plan_flight_path(list.items()));
}

void ClassViewPresenter::show_running_line(int index) {
    running_index = index;
    view->show_running_line(index + 1, execution.line_text(index));
}
