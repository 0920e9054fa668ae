#include "app/list_editor.h"

#include "app/language_presenter.h"
#include "coding/command_list.h"
#include "commands/composition.h"
#include "commands/drone_motion.h"
#include "commands/entry_number.h"
#include "flight/flight_session.h"
#include "flight/rehearsal.h"
#include "window/dialogs.h"
#include "window/execution_panel.h"
#include "window/menus.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The composition inputs a press of the same button with the given values would have had.
struct LineValues {
    QString action;
    bool is_move = false;
    int power = 0;
    int time_ms = 0;
};

// The button values behind a movement or a pause, or nothing for a line the editor cannot change. "up" sends
// 60 % of the lever value: the smallest value that gives the sent one stands for it.
std::optional<LineValues> values_of(const QueueItem& item) {
    if (item.cmd == internal_delay_cmd && !std::isfinite(item.wait))
        return std::nullopt; // only a hand-made file holds such a pause
    if (item.cmd == internal_delay_cmd)
        return LineValues{u"hover"_s, false, power_min, int(std::lround(item.wait * 1000))};
    const std::optional<Movement> movement = drone_motion::read_movement(item.cmd.split(u' '));
    if (!movement)
        return std::nullopt;
    const int power = movement->direction == u"up" ? (movement->lever * 5 + 2) / 3 : movement->lever;
    return LineValues{movement->direction, true, power, movement->time_ms};
}

// An entry's text read with the parameter panel's rules; an entry that holds no whole number keeps old.
int entered_value(const QString& text, int old, int (*clamp)(qint64)) {
    const std::optional<qint64> value = parse_whole_number(text);
    return value ? clamp(*value) : old;
}

// Where the selection goes once the given rows (in list order) are deleted from a list of count lines: to the
// line that followed the last of them, else to the new last line; nowhere in an emptied list.
QList<int> line_after_deleted(const QList<int>& rows, int count) {
    const int left = count - int(rows.size());
    if (rows.isEmpty() || left <= 0)
        return {};
    return {std::min(rows.constLast() + 1 - int(rows.size()), left - 1)};
}

} // namespace

ListEditor::ListEditor(QWidget* root, FlightSession& flight, const Rehearsal& rehearsal, CommandList& list,
                       ExecutionPanel& execution, WindowMenus& menus, Dialogs& dialogs,
                       const LanguagePresenter& language, QObject* parent)
    : QObject(parent), root(root), flight(flight), rehearsal(rehearsal), list(list), execution(execution), menus(menus),
      dialogs(dialogs), language(language) {
    // Each step keeps the whole list as it stood before and after, so a window that loads and edits all day
    // keeps only the newest steps.
    undo_stack.setUndoLimit(list_undo_limit);
    connect_list_view();
    connect(&menus, &WindowMenus::undo_requested, this, &ListEditor::undo);
    connect(&menus, &WindowMenus::redo_requested, this, &ListEditor::redo);
    connect(&undo_stack, &QUndoStack::indexChanged, this, &ListEditor::update_edit_actions);
}

// The stack empties itself as it goes and says so; by then the session and the panels it would update may be
// gone already.
ListEditor::~ListEditor() {
    undo_stack.disconnect(this);
}

void ListEditor::connect_list_view() {
    connect(&execution, &ExecutionPanel::move_lines_requested, this, &ListEditor::move_selected_lines);
    connect(&execution, &ExecutionPanel::edit_line_requested, this, &ListEditor::edit_selected_line);
    connect(&execution, &ExecutionPanel::duplicate_requested, this, &ListEditor::duplicate_selected_lines);
    connect(&execution, &ExecutionPanel::delete_requested, this, &ListEditor::delete_que_item);
    connect(&execution, &ExecutionPanel::rows_dropped, this, &ListEditor::move_lines);
    connect(&execution, &ExecutionPanel::selection_changed, this, &ListEditor::update_edit_actions);
    connect(&menus, &WindowMenus::move_lines_requested, this, &ListEditor::move_selected_lines);
    connect(&menus, &WindowMenus::edit_line_requested, this, &ListEditor::edit_selected_line);
    connect(&menus, &WindowMenus::duplicate_requested, this, &ListEditor::duplicate_selected_lines);
    connect(&menus, &WindowMenus::delete_requested, this, &ListEditor::delete_que_item);
}

void ListEditor::push_list_step(StepName name, const std::function<void()>& change, const QList<int>& rows_before,
                                const QList<int>& rows_after) {
    const ListStepContext context{list, [this]() -> const TextTable& { return language.texts(); },
                                  [this](const QList<int>& rows) { execution.select_rows(rows); }, &live_steps};
    undo_stack.push(new ListEditStep(context, std::move(name), change, rows_before, rows_after));
}

StepName ListEditor::line_step(const QString& key, int row) const {
    return StepName{key, list.item(row), row + 1, {}};
}

bool ListEditor::list_in_use() const {
    return flight.run_in_progress() || rehearsal.is_running();
}

void ListEditor::update_edit_actions() {
    const bool idle_list = !list_in_use();
    menus.set_undo_enabled(idle_list && undo_stack.canUndo(), idle_list && undo_stack.canRedo());
    const std::optional<QueueItem> selected = list.item(execution.selected_row());
    const bool values_editable = idle_list && selected && values_of(*selected);
    execution.set_edit_line_enabled(values_editable);
    menus.set_edit_line_enabled(values_editable);
    menus.set_loading_enabled(idle_list);
    menus.show_steps(language.texts(), undo_stack.undoText(), undo_stack.redoText());
}

void ListEditor::undo() {
    if (!list_in_use())
        undo_stack.undo();
}

void ListEditor::redo() {
    if (!list_in_use())
        undo_stack.redo();
}

// ---- Changes of the list ----

void ListEditor::delete_que_item() {
    if (list_in_use())
        return;
    const QList<int> rows = execution.selected_rows();
    if (rows.isEmpty())
        return;
    const QList<int> next = line_after_deleted(rows, int(list.size()));
    const auto select_next = [this, next] { execution.select_rows(next); };
    if (rows.size() == 1) {
        const int row = rows.constFirst();
        push_list_step(
            line_step(u"ed_delete"_s, row),
            [this, row, select_next] {
                list.remove(row);
                select_next();
            },
            rows, next);
        return;
    }
    const QList<qsizetype> removed(rows.begin(), rows.end());
    push_list_step(
        {u"ed_delete_many"_s, {}, 0, QString::number(rows.size())},
        [this, removed, select_next] {
            list.remove_rows(removed);
            select_next();
        },
        rows, next);
}

void ListEditor::clear_queue() {
    if (list_in_use())
        return;
    if (list.is_empty())
        list.clear(); // nothing to take back, but the list box is drawn again as before
    else
        push_list_step({u"ed_clear"_s, {}, 0, {}}, [this] { list.clear(); });
}

void ListEditor::move_selected_lines(int direction) {
    const QList<int> rows = execution.selected_rows();
    if (rows.isEmpty())
        return;
    const int before_row = direction < 0 ? rows.constFirst() - 1 : rows.constLast() + 2;
    if (before_row < 0 || before_row > list.size())
        return;
    move_lines(rows, before_row);
}

void ListEditor::move_lines(const QList<int>& rows, int before_row) {
    if (list_in_use() || rows.isEmpty())
        return;
    QList<int> after;
    const int target = before_row - int(std::count_if(rows.begin(), rows.end(), [&](int r) { return r < before_row; }));
    for (int i = 0; i < rows.size(); ++i)
        after.append(target + i);
    if (after == rows)
        return; // dropped where they stood
    const StepName name = rows.size() == 1 ? line_step(u"ed_move"_s, rows.constFirst())
                                           : StepName{u"ed_move_many"_s, {}, 0, QString::number(rows.size())};
    const QList<qsizetype> moved(rows.begin(), rows.end());
    push_list_step(
        name,
        [this, moved, before_row, after] {
            list.move_rows(moved, before_row);
            execution.select_rows(after);
        },
        rows, after);
}

void ListEditor::duplicate_selected_lines() {
    if (list_in_use())
        return;
    const QList<int> rows = execution.selected_rows();
    if (rows.isEmpty())
        return;
    QList<QueueItem> copies;
    for (const int row : rows)
        copies.append(list.items().at(row));
    const int at = rows.constLast() + 1;
    QList<int> after;
    for (int i = 0; i < copies.size(); ++i)
        after.append(at + i);
    const StepName name = rows.size() == 1 ? line_step(u"ed_duplicate"_s, rows.constFirst())
                                           : StepName{u"ed_duplicate_many"_s, {}, 0, QString::number(rows.size())};
    push_list_step(
        name,
        [this, at, copies, after] {
            list.insert_items(at, copies);
            execution.select_rows(after);
        },
        rows, after);
}

// A movement's power and time, or a pause's time, changed with the parameter panel's rules; the command is
// composed as a fresh press with those values would compose it, and the line keeps its description.
void ListEditor::edit_selected_line() {
    if (list_in_use())
        return;
    const int row = execution.selected_row();
    const std::optional<QueueItem> item = list.item(row);
    const std::optional<LineValues> old = item ? values_of(*item) : std::nullopt;
    if (!old)
        return;
    const TextTable& d = language.texts();
    QList<Dialogs::ValueField> fields;
    if (old->is_move)
        fields.append({d[u"power"_s], QString::number(old->power)});
    fields.append({d[u"time"_s], QString::number(old->time_ms)});
    const std::optional<QStringList> entered = dialogs.ask_values(root, d[u"ed_title"_s], que_line_text(row + 1, *item),
                                                                  fields, d[u"ed_ok"_s], d[u"ed_cancel"_s]);
    if (!entered || entered->size() != fields.size() || list_in_use())
        return;
    const int power = old->is_move ? entered_value(entered->first(), old->power, clamp_power) : old->power;
    const int time_ms = entered_value(entered->last(), old->time_ms, clamp_time);
    const Composition composed = compose_command(old->action, old->is_move, 0.5, power, time_ms, d);
    const QueueItem edited{composed.cmd, composed.wait, item->desc};
    if (edited == *item)
        return;
    push_list_step(line_step(u"ed_edit"_s, row),
                   [this, row, edited] {
                       list.set_item(row, edited);
                       execution.select_row(row);
                   },
                   {row}, {row});
}

void ListEditor::add_line(const Composition& composed) {
    const int selected = execution.selected_row();
    const QueueItem item{composed.cmd, composed.wait, composed.btn_disp};
    const int row = selected < 0 ? int(list.size()) : selected + 1;
    StepName name{u"ed_add"_s, item, row + 1, {}};
    if (selected < 0) {
        push_list_step(name, [this, item, composed] { list.append(item, composed.log_desc); });
    } else {
        push_list_step(name,
                       [this, item, selected] {
                           list.insert_after(selected, item);
                           execution.select_row(selected + 1);
                       },
                       {selected}, {selected + 1});
    }
}

void ListEditor::load_lines(const QList<QueueItem>& items, const QString& file_name) {
    push_list_step({u"ed_load"_s, {}, 0, file_name}, [this, items] { list.replace(items); });
}

bool ListEditor::has_unsaved_changes() const {
    return !list.is_empty() && !undo_stack.isClean();
}

void ListEditor::update_queue_text_to_current_lang() {
    list.rewrite_descriptions(language.texts());
}

void ListEditor::relabel(const TextTable& d) {
    update_queue_text_to_current_lang();
    live_steps.relabel(d);
    update_edit_actions();
}
