#pragma once

#include "commands/queue_item.h"
#include "i18n/language_table.h"
#include "window/list_edit_step.h"

#include <QList>
#include <QObject>
#include <QUndoStack>

#include <functional>

class CommandList;
class Dialogs;
class ExecutionPanel;
class FlightSession;
class Rehearsal;
class LanguagePresenter;
class QWidget;
class WindowMenus;
struct Composition;

// How many list edits undo can take back. A step holds the list before and after it, up to a thousand commands
// each; a day's editing and loading would otherwise pile them up without end.
inline constexpr int list_undo_limit = 100;

// Editing the command list: every change is one step on the undo stack that Undo takes back, and the Edit
// menu names the steps. None works during a run.
class ListEditor : public QObject {
    Q_OBJECT

public:
    ListEditor(QWidget* root, FlightSession& flight, const Rehearsal& rehearsal, CommandList& list,
               ExecutionPanel& execution, WindowMenus& menus, Dialogs& dialogs, const LanguagePresenter& language,
               QObject* parent = nullptr);
    ~ListEditor() override;

    QUndoStack& steps() { return undo_stack; }

    // A pressed button's line, after the selected line or at the end.
    void add_line(const Composition& composed);
    // The whole list replaced by a file's lines, as one step.
    void load_lines(const QList<QueueItem>& items, const QString& file_name);
    void delete_que_item();
    void clear_queue();
    void move_selected_lines(int direction); // -1 up, +1 down
    void move_lines(const QList<int>& rows, int before_row);
    void duplicate_selected_lines();
    void edit_selected_line();
    void undo();
    void redo();
    // True when the list holds lines that were not saved since the last save or load.
    bool has_unsaved_changes() const;
    // The Edit menu's steps, Edit Values and Load, enabled as far as they can work now.
    void update_edit_actions();
    // A run or a rehearsal flies the list: it may not change meanwhile.
    bool list_in_use() const;
    void update_queue_text_to_current_lang();
    void relabel(const TextTable& d);

private:
    void push_list_step(StepName name, const std::function<void()>& change, const QList<int>& rows_before = {},
                        const QList<int>& rows_after = {});
    StepName line_step(const QString& key, int row) const;
    void connect_list_view();

    QWidget* root;
    FlightSession& flight;
    const Rehearsal& rehearsal;
    CommandList& list;
    ExecutionPanel& execution;
    WindowMenus& menus;
    Dialogs& dialogs;
    const LanguagePresenter& language;
    LiveListSteps live_steps;
    QUndoStack undo_stack; // after live_steps: its steps leave the register as the stack goes
};
