/*
 * Keeps a change of the command list as two copies of the whole list: one taken when the step is
 * built, so before the change, and one right after the first redo has made it. Undo and later
 * redos put these back. A living step is registered with the context's LiveListSteps, if there is
 * one, which must outlive it.
 */
#include "window/list_edit_step.h"

#include "coding/command_list.h"

void LiveListSteps::relabel(const TextTable& d) {
    for (ListEditStep* step : std::as_const(steps))
        step->relabel(d);
}

QString StepName::text(const TextTable& d) const {
    const QString pattern = d.value(key, key);
    if (!pattern.contains(u"%1"))
        return pattern; // "Clear List" names nothing
    if (!item)
        return pattern.arg(subject);
    QueueItem shown = *item;
    shown.desc = rewrite_description(shown, d);
    return pattern.arg(que_line_text(number, shown));
}

ListEditStep::ListEditStep(const ListStepContext& context, StepName name, std::function<void()> change,
                           QList<int> rows_before, QList<int> rows_after)
    : context(context), name(std::move(name)), change(std::move(change)), before(context.list.items()),
      rows_before(std::move(rows_before)), rows_after(std::move(rows_after)) {
    setText(this->name.text(context.texts()));
    if (context.live_steps)
        context.live_steps->steps.append(this);
}

ListEditStep::~ListEditStep() {
    if (context.live_steps)
        context.live_steps->steps.removeOne(this);
}

void ListEditStep::redo() {
    if (done_once) {
        restore(after, rows_after);
        return;
    }
    // QUndoStack::push calls redo, so this first run makes the change itself.
    change();
    after = context.list.items();
    done_once = true;
}

void ListEditStep::undo() {
    restore(before, rows_before);
}

void ListEditStep::relabel(const TextTable& d) {
    setText(name.text(d));
    // Otherwise undo would bring back descriptions in the earlier language.
    rewrite_descriptions(before, d);
    rewrite_descriptions(after, d);
}

void ListEditStep::restore(const QList<QueueItem>& items, const QList<int>& rows) {
    context.list.replace(items);
    // The rows count in the list just put back, so this comes second.
    context.select_rows(rows);
}
