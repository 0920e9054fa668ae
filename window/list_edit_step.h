#pragma once

#include "commands/queue_item.h"
#include "i18n/language_table.h"

#include <QList>
#include <QUndoCommand>

#include <functional>
#include <optional>

class CommandList;
class ListEditStep;

// The steps alive on an undo stack, so that a change of language can name them all anew.
class LiveListSteps {
public:
    // Names every step in the language of d and rewrites the descriptions it keeps.
    void relabel(const TextTable& d);

private:
    friend class ListEditStep;
    QList<ListEditStep*> steps;
};

// What an undo step is called: a text key whose %1 is a list line ("Delete 3. Land"), a count or a file name.
struct StepName {
    QString key;
    std::optional<QueueItem> item; // the line the step is about, named in the language in use
    int number = 0;                // that line's number
    QString subject;               // otherwise: what stands for %1

    QString text(const TextTable& d) const;
};

// What a list step needs from the window: the texts in use and a way to select lines again.
struct ListStepContext {
    CommandList& list;
    std::function<const TextTable&()> texts; // for the step's name
    std::function<void(const QList<int>&)> select_rows;
    LiveListSteps* live_steps = nullptr; // where the step is known while it lives, if anywhere
};

// One change of the command list that can be taken back. The first time it is done by change (which draws and
// selects what it changes the way it always has); undo and redo put the whole list back as it stood and select
// the lines the change was about.
class ListEditStep : public QUndoCommand {
public:
    ListEditStep(const ListStepContext& context, StepName name, std::function<void()> change,
                 QList<int> rows_before = {}, QList<int> rows_after = {});
    ~ListEditStep() override;
    ListEditStep(const ListEditStep&) = delete;
    ListEditStep& operator=(const ListEditStep&) = delete;

    void redo() override;
    void undo() override;
    // Names the step in the language of d and rewrites the descriptions it keeps, as the relabelling pass
    // rewrites those of the list.
    void relabel(const TextTable& d);

private:
    void restore(const QList<QueueItem>& items, const QList<int>& rows);

    ListStepContext context;
    StepName name;
    std::function<void()> change;
    QList<QueueItem> before;
    QList<QueueItem> after;
    QList<int> rows_before;
    QList<int> rows_after;
    bool done_once = false;
};
