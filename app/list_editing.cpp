/*
 * Edits the command list on behalf of the user: deleting, clearing, moving, duplicating and
 * changing lines. Each edit refuses to work during a run, computes the rows and the selection that
 * follow, and wraps the change in a function that push_list_step() puts on the undo stack as one
 * step. The list's and the stack's signals then refresh the buttons and menu entries. The stack's
 * clean state also decides the modified mark of the title and whether closing the window asks
 * about unsaved changes.
 */
#include "app/drone_controller.h"

#include "coding/command_list.h"
#include "commands/composition.h"
#include "commands/entry_number.h"
#include "commands/drone_motion.h"
#include "flight/flight_session.h"
#include "window/command_list_view.h"
#include "window/dialogs.h"
#include "window/execution_panel.h"
#include "window/list_edit_step.h"
#include "window/menus.h"

#include <QAction>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The composition inputs a press of the same button with the given values would have had.
struct LineValues {
    // The movement's direction, or "hover" for a pause.
    QString action;
    bool is_move = false;
    // The value before the 60 % reduction of "up"; a pause carries power_min here, which the
    // editor does not show.
    int power = 0;
    int time_ms = 0;
};

// The button values behind a movement or a pause, or nothing for a line the editor cannot change. "up" sends
// 60 % of the lever value: the smallest value that gives the sent one stands for it.
std::optional<LineValues> values_of(const QueueItem& item) {
    if (item.cmd == internal_delay_cmd && !std::isfinite(item.wait))
        return std::nullopt; // only a hand-made file holds such a pause
    // The wait is in seconds and the editor works in milliseconds: 1.5 becomes 1500. Rounding
    // keeps a product just under a whole number from losing a millisecond.
    if (item.cmd == internal_delay_cmd)
        return LineValues{u"hover"_s, false, power_min, int(std::lround(item.wait * 1000))};
    const std::optional<Movement> movement = drone_motion::read_movement(item.cmd.split(u' '));
    if (!movement)
        return std::nullopt;
    // Integer division that rounds 5/3 of the lever up. Lever 30 gives 152 / 3 = 50, and 60 % of
    // 50 is 30; lever 31 gives 157 / 3 = 52, whose 60 % is 31.2, while 51 would reach just 30.6.
    const int power = movement->direction == u"up" ? (movement->lever * 5 + 2) / 3 : movement->lever;
    return LineValues{movement->direction, true, power, movement->time_ms};
}

// An entry's text read with the parameter panel's rules; an entry that holds no whole number keeps old.
int entered_value(const QString& text, int old, int (*clamp)(qint64)) {
    // The number is clamped while still 64 bits wide, so a huge entry is not cut down to an int
    // first. The old value is returned as it is, without clamping.
    const std::optional<qint64> value = parse_whole_number(text);
    return value ? clamp(*value) : old;
}

// Where the selection goes once the given rows (in list order) are deleted from a list of count lines: to the
// line that followed the last of them, else to the new last line; nowhere in an emptied list.
QList<int> line_after_deleted(const QList<int>& rows, int count) {
    const int left = count - int(rows.size());
    if (rows.isEmpty() || left <= 0)
        return {};
    // Deleting rows 2, 3 and 5 of 8 gives 5 + 1 - 3 = 3, where old row 6 now stands. Deleting rows
    // 6 and 7 gives 6, which is past the end, so the last row left, 5, is taken.
    return {std::min(rows.constLast() + 1 - int(rows.size()), left - 1)};
}

} // namespace

// Joins the list view's actions, the Undo and Redo entries and the signals of list and stack to
// their handlers. To be run once: a second call would connect the handlers again, and one click
// would then move a line twice.
void DroneController::connect_editing() {
    // Each step keeps the whole list as it stood before and after, so a window that loads and edits all day
    // keeps only the newest steps.
    undo_stack->setUndoLimit(list_undo_limit);
    CommandListView* view = execution->que_listbox;
    connect(view->move_up_action, &QAction::triggered, this, [this] { move_selected_lines(-1); });
    connect(view->move_down_action, &QAction::triggered, this, [this] { move_selected_lines(1); });
    connect(view->edit_line_action, &QAction::triggered, this, &DroneController::edit_selected_line);
    connect(view->duplicate_action, &QAction::triggered, this, &DroneController::duplicate_selected_lines);
    connect(view->delete_action, &QAction::triggered, this, &DroneController::delete_que_item);
    connect(view, &CommandListView::rows_dropped, this, &DroneController::move_lines);
    menus->add_list_entries({view->move_up_action, view->move_down_action, view->edit_line_action,
                             view->duplicate_action, view->delete_action});
    connect(menus, &WindowMenus::undo_requested, this, &DroneController::undo);
    connect(menus, &WindowMenus::redo_requested, this, &DroneController::redo);
    connect(undo_stack, &QUndoStack::indexChanged, this, &DroneController::update_edit_actions);
    connect(view, &QListWidget::itemSelectionChanged, this, &DroneController::update_edit_actions);
    // Listening to the list itself, and not just to the edits here, also covers lines that are
    // added or replaced without an undo step.
    const auto follow_list = [this] {
        update_run_button();
        update_edit_actions();
    };
    connect(cmd_queue, &CommandList::reset, this, follow_list);
    connect(cmd_queue, &CommandList::appended, this, follow_list);
    // Without a file name in the title there is nothing to mark as modified.
    connect(undo_stack, &QUndoStack::cleanChanged, this, [this](bool clean) {
        if (!titled_file.isEmpty())
            root->setWindowModified(!clean);
    });
}

// The step goes to the undo stack, which owns it. Its context refers to the list and to this
// controller, so both must outlive the stack's steps. The texts are passed as a function, so a
// step can look up its words in the language in use at that time.
void DroneController::push_list_step(StepName name, const std::function<void()>& change, const QList<int>& rows_before,
                                     const QList<int>& rows_after) {
    const ListStepContext context{*cmd_queue, [this]() -> const TextTable& { return texts(); },
                                  [this](const QList<int>& rows) { execution->que_listbox->select_rows(rows); }};
    undo_stack->push(new ListEditStep(context, std::move(name), change, rows_before, rows_after));
}

StepName DroneController::line_step(const QString& key, int row) const {
    return StepName{key, cmd_queue->item(row), row + 1, {}};
}

// Sets the entries by the run state, the stack and the selected line. The signals connected in
// connect_editing() report the last two but not the start or end of a run, so a run's start and
// end need a call of their own.
void DroneController::update_edit_actions() {
    const bool idle_list = !flight->run_in_progress();
    menus->undo_action->setEnabled(idle_list && undo_stack->canUndo());
    menus->redo_action->setEnabled(idle_list && undo_stack->canRedo());
    const std::optional<QueueItem> selected = cmd_queue->item(execution->que_listbox->selected_row());
    // A line that values_of() cannot read back into button values leaves the edit entry disabled.
    execution->que_listbox->edit_line_action->setEnabled(idle_list && selected && values_of(*selected));
    menus->load_action->setEnabled(idle_list);
    menus->recent_menu->menuAction()->setEnabled(idle_list);
    menus->show_steps(texts(), undo_stack->undoText(), undo_stack->redoText());
}

void DroneController::undo() {
    // Checked here too, so a request that arrives during a run changes nothing whatever state the
    // menu entry is in.
    if (!flight->run_in_progress())
        undo_stack->undo();
}

void DroneController::redo() {
    if (!flight->run_in_progress())
        undo_stack->redo();
}

// ---- Changes of the list ----

void DroneController::delete_que_item() {
    if (flight->run_in_progress())
        return;
    const QList<int> rows = execution->que_listbox->selected_rows();
    if (rows.isEmpty())
        return;
    // Worked out from the size before the deletion, which is what line_after_deleted() expects.
    const QList<int> next = line_after_deleted(rows, int(cmd_queue->size()));
    const auto select_next = [this, next] { execution->que_listbox->select_rows(next); };
    // A single line is named in the step by its text and number, several just by how many they
    // are.
    if (rows.size() == 1) {
        const int row = rows.constFirst();
        push_list_step(
            line_step(u"ed_delete"_s, row),
            [this, row, select_next] {
                cmd_queue->remove(row);
                select_next();
            },
            rows, next);
        return;
    }
    const QList<qsizetype> removed(rows.begin(), rows.end());
    push_list_step(
        {u"ed_delete_many"_s, {}, 0, QString::number(rows.size())},
        [this, removed, select_next] {
            cmd_queue->remove_rows(removed);
            select_next();
        },
        rows, next);
}

void DroneController::clear_queue() {
    if (flight->run_in_progress())
        return;
    if (cmd_queue->is_empty())
        cmd_queue->clear(); // nothing to take back, but the list box is drawn again as before
    else
        push_list_step({u"ed_clear"_s, {}, 0, {}}, [this] { cmd_queue->clear(); });
    // The status is set again in both cases, even when the list was empty.
    if (flight->is_rc_mode())
        update_timer_to_mode_name();
    else
        show_coding_ready();
}

void DroneController::move_selected_lines(int direction) {
    const QList<int> rows = execution->que_listbox->selected_rows();
    if (rows.isEmpty())
        return;
    // before_row is a gap counted in the list as it stands. Moving row 3 up means the gap before
    // row 2; moving it down means the gap before row 5, beyond its neighbour at 4.
    const int before_row = direction < 0 ? rows.constFirst() - 1 : rows.constLast() + 2;
    // The top row moved up gives -1, and the last of 8 rows moved down gives 9, so both stay where
    // they are.
    if (before_row < 0 || before_row > cmd_queue->size())
        return;
    move_lines(rows, before_row);
}

// Moves the rows as one block into the gap before before_row, for the move actions and for drag
// and drop alike. Rows that were apart end up next to each other.
void DroneController::move_lines(const QList<int>& rows, int before_row) {
    if (flight->run_in_progress() || rows.isEmpty())
        return;
    QList<int> after;
    // Taking the rows out shifts the gap up by each moved row above it: rows 1 and 2 dropped
    // before row 5 land at 5 - 2 = 3 and 4.
    const int target = before_row - int(std::count_if(rows.begin(), rows.end(), [&](int r) { return r < before_row; }));
    for (int i = 0; i < rows.size(); ++i)
        after.append(target + i);
    // Rows 1 and 2 dropped before row 1, 2 or 3 give target 1 each time; returning here keeps an
    // empty step off the undo stack.
    if (after == rows)
        return; // dropped where they stood
    const StepName name = rows.size() == 1 ? line_step(u"ed_move"_s, rows.constFirst())
                                           : StepName{u"ed_move_many"_s, {}, 0, QString::number(rows.size())};
    const QList<qsizetype> moved(rows.begin(), rows.end());
    push_list_step(
        name,
        [this, moved, before_row, after] {
            cmd_queue->move_rows(moved, before_row);
            execution->que_listbox->select_rows(after);
        },
        rows, after);
}

void DroneController::duplicate_selected_lines() {
    if (flight->run_in_progress())
        return;
    const QList<int> rows = execution->que_listbox->selected_rows();
    if (rows.isEmpty())
        return;
    // The items are copied now, so the step inserts these lines whatever the rows hold when its
    // function runs.
    QList<QueueItem> copies;
    for (const int row : rows)
        copies.append(cmd_queue->items().at(row));
    // The copies go in as one block after the last selected row: copies of rows 1 and 3 are
    // inserted at 4 and become rows 4 and 5, which are then selected.
    const int at = rows.constLast() + 1;
    QList<int> after;
    for (int i = 0; i < copies.size(); ++i)
        after.append(at + i);
    const StepName name = rows.size() == 1 ? line_step(u"ed_duplicate"_s, rows.constFirst())
                                           : StepName{u"ed_duplicate_many"_s, {}, 0, QString::number(rows.size())};
    push_list_step(
        name,
        [this, at, copies, after] {
            cmd_queue->insert_items(at, copies);
            execution->que_listbox->select_rows(after);
        },
        rows, after);
}

// A movement's power and time, or a pause's time, changed with the parameter panel's rules; the command is
// composed as a fresh press with those values would compose it, and the line keeps its description.
void DroneController::edit_selected_line() {
    if (flight->run_in_progress())
        return;
    const int row = execution->que_listbox->selected_row();
    const std::optional<QueueItem> item = cmd_queue->item(row);
    const std::optional<LineValues> old = item ? values_of(*item) : std::nullopt;
    if (!old)
        return;
    const TextTable& d = texts();
    // A movement asks for power and then time, a pause for time alone. The answers are read back
    // by position, so the order here matters.
    QList<Dialogs::ValueField> fields;
    if (old->is_move)
        fields.append({d[u"power"_s], QString::number(old->power)});
    fields.append({d[u"time"_s], QString::number(old->time_ms)});
    const std::optional<QStringList> entered = dialogs->ask_values(
        root, d[u"ed_title"_s], que_line_text(row + 1, *item), fields, d[u"ed_ok"_s], d[u"ed_cancel"_s]);
    // The run state is checked a second time, since a run may have started while the box was open.
    // The size must match, because first() and last() below rely on it.
    if (!entered || entered->size() != fields.size() || flight->run_in_progress())
        return;
    // With a pause the first answer is the time, so power is read from the entries just for a
    // movement.
    const int power = old->is_move ? entered_value(entered->first(), old->power, clamp_power) : old->power;
    const int time_ms = entered_value(entered->last(), old->time_ms, clamp_time);
    const Composition composed = compose_command(old->action, old->is_move, 0.5, power, time_ms, d);
    const QueueItem edited{composed.cmd, composed.wait, item->desc};
    // Values confirmed unchanged make no step, so the list does not become modified.
    if (edited == *item)
        return;
    push_list_step(line_step(u"ed_edit"_s, row),
                   [this, row, edited] {
                       cmd_queue->set_item(row, edited);
                       execution->que_listbox->select_row(row);
                   },
                   {row}, {row});
}

// ---- Unsaved changes ----

bool DroneController::has_unsaved_changes() const {
    // An emptied list counts as nothing to lose, even when the stack is not clean.
    return !cmd_queue->is_empty() && !undo_stack->isClean();
}

// True means the caller may go on and the present list may be given up. Choosing to save passes on
// the result of save_list(), so a false from there holds the caller back just as cancel does.
bool DroneController::settle_unsaved_changes() {
    if (!has_unsaved_changes())
        return true;
    const TextTable& d = texts();
    const Dialogs::UnsavedChoice choice = dialogs->ask_unsaved_changes(
        root, u"Warning"_s, d[u"ed_unsaved"_s], {d[u"m_save"_s], d[u"ed_discard"_s], d[u"ed_cancel"_s]});
    switch (choice) {
    case Dialogs::UnsavedChoice::save:
        return save_list();
    case Dialogs::UnsavedChoice::discard:
        return true;
    case Dialogs::UnsavedChoice::cancel:
        break;
    }
    return false;
}

bool DroneController::eventFilter(QObject* watched, QEvent* event) {
    // The flight is settled first, and the question about unsaved changes comes only if that
    // agreed. When either says no, the event is ignored and true keeps it from the window, which
    // stays open.
    if (watched == root && event->type() == QEvent::Close &&
        (!settle_flight_before_closing() || !settle_unsaved_changes())) {
        event->ignore();
        return true;
    }
    // Coming back to the window looks at the ports again; the event is not consumed and goes on as
    // usual.
    if (watched == root && event->type() == QEvent::WindowActivate)
        refresh_port_list();
    return QObject::eventFilter(watched, event);
}
