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
    view->show_on(screen);
    // On the projector's screen the operator goes on in the main window; on the operator's own the class view
    // covers it and takes the keys, Esc and F11 to close it.
    if (screen != root->screen())
        root->activateWindow();
    else
        view->activateWindow();
}

bool ClassViewPresenter::is_open() const {
    return view->isVisible();
}

void ClassViewPresenter::relabel(const TextTable& d) {
    view->relabel(d);
}

void ClassViewPresenter::show_plan() {
    view->show_path(plan_flight_path(list.items()));
}

void ClassViewPresenter::show_running_line(int index) {
    view->show_running_line(index + 1, execution.line_text(index));
}
