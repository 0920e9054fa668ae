/*
 * Shows a CommandList as numbered rows and turns the user's gestures into requests. The list's
 * signals drive the rows: appended adds one, reset redraws all, texts_rewritten changes only the
 * words. Nothing here changes the list itself: a double click or a drop goes out as a signal, and
 * the rows follow when the list reports back. next_number has to stay one above the number of
 * rows, which append_line and refresh_que_list_display both see to.
 */
#include "window/command_list_view.h"

#include "coding/command_list.h"

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QColor highlight_color(u"#FFD700"_s);
// Has to match the background in the style sheet below, since unhighlight_que_item paints a line
// with it to make the mark disappear.
const QColor list_background(u"#f8f9fa"_s);
const QColor refused_color(u"#ff8a80"_s);
} // namespace

const QString CommandListView::line_mime_type = u"application/x-keldro-list-lines"_s;

// The actions are declared before list and next_number, so add_list_action runs while those two
// are not yet initialised and must not use them. The view keeps a reference to the list, which
// therefore has to outlive its use here. Lines already in the list are not drawn until one of its
// signals arrives.
CommandListView::CommandListView(CommandList& list, QWidget* parent)
    : QListWidget(parent),
      move_up_action(add_list_action(u"list_move_up_action"_s, QKeySequence(Qt::ALT | Qt::Key_Up))),
      move_down_action(add_list_action(u"list_move_down_action"_s, QKeySequence(Qt::ALT | Qt::Key_Down))),
      edit_line_action(add_list_action(u"list_edit_line_action"_s, QKeySequence(Qt::Key_F2))),
      duplicate_action(add_list_action(u"list_duplicate_action"_s, QKeySequence(Qt::CTRL | Qt::Key_D))),
      delete_action(add_list_action(u"list_delete_action"_s, QKeySequence::Delete)), list(list) {
    setObjectName(u"que_listbox"_s);
    setFont(QFont(u"Consolas"_s, 11));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Drags are taken by the lines' own mark (carries_own_lines), not by their source, which only a drag started
    // by the window system has.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // The lines are dark on the light list whatever the desktop's theme: a dark theme's light text would
    // vanish on it.
    setStyleSheet(u"QListWidget { background-color: #f8f9fa; color: black; outline: 0; }"
                  "QListWidget:focus { border: 2px solid #0d1b6e; }"
                  "QListWidget::item:selected { background-color: #FFD700; color: black; }"_s);
    connect(this, &QListWidget::itemDoubleClicked, this, &CommandListView::delete_requested);
    connect(&list, &CommandList::appended, this, &CommandListView::append_line);
    connect(&list, &CommandList::reset, this, &CommandListView::refresh_que_list_display);
    connect(&list, &CommandList::texts_rewritten, this, &CommandListView::rewrite_lines);
}

QAction* CommandListView::add_list_action(const QString& name, const QKeySequence& keys) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    action->setShortcut(keys);
    // The keys work only while the list or a child of it has the focus, so Delete or F2 pressed in
    // another field does not reach these actions.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setShortcutVisibleInContextMenu(true);
    addAction(action);
    return action;
}

void CommandListView::relabel(const TextTable& d) {
    move_up_action->setText(d[u"m_move_up"_s]);
    move_down_action->setText(d[u"m_move_down"_s]);
    edit_line_action->setText(d[u"m_edit_line"_s]);
    duplicate_action->setText(d[u"m_duplicate"_s]);
    delete_action->setText(d[u"m_delete"_s]);
}

void CommandListView::append_line(qsizetype row, const QString& line_desc) {
    const auto item = list.item(row);
    // A row that is not the next one means the view is out of step with the list, so everything is
    // redrawn. That also sets next_number, hence the return before the increment.
    if (!item || row != count()) {
        refresh_que_list_display();
        return;
    }
    // A given description only gets its number in front: with next_number 4, "abc" becomes "4.
    // abc". It is not stored, so a later redraw builds the line from the item instead.
    addItem(line_desc.isEmpty() ? que_line_text(next_number, *item)
                                : QString::number(next_number) + u". "_s + line_desc);
    scrollToItem(QListWidget::item(int(row)));
    ++next_number;
}

int CommandListView::selected_row() const {
    const QList<int> rows = selected_rows();
    return rows.isEmpty() ? -1 : rows.constLast();
}

QList<int> CommandListView::selected_rows() const {
    QList<int> rows;
    for (const QListWidgetItem* line : selectedItems())
        rows.append(row(line));
    // Qt gives the selected items in no promised order; selected_row relies on the largest index
    // being last.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CommandListView::select_row(int index) {
    clearSelection();
    if (QListWidgetItem* line = item(index)) {
        line->setSelected(true);
        // Current moves the keyboard position without changing the selection. An index outside the
        // list, such as -1, just leaves nothing selected.
        setCurrentItem(line, QItemSelectionModel::Current);
        scrollToItem(line);
    }
}

void CommandListView::select_rows(const QList<int>& rows) {
    clearSelection();
    for (const int index : rows) {
        if (QListWidgetItem* line = item(index))
            line->setSelected(true);
    }
    // The last entry as given becomes the current line, not the largest index. The empty case is
    // tested first because constLast needs an element.
    if (QListWidgetItem* last = rows.isEmpty() ? nullptr : item(rows.constLast())) {
        setCurrentItem(last, QItemSelectionModel::Current);
        scrollToItem(last);
    }
}

void CommandListView::refresh_que_list_display() {
    const QList<QueueItem> items = list.items();
    clear();
    for (qsizetype i = 0; i < items.size(); ++i)
        addItem(que_line_text(int(i + 1), items.at(i)));
    next_number = int(items.size() + 1);
}

// The same lines in other words, as after a change of language: each keeps its marks (selected, running,
// refused).
void CommandListView::rewrite_lines() {
    const QList<QueueItem> items = list.items();
    // Texts can be replaced in place only when rows and items match one to one; otherwise a full
    // redraw is needed, and the marks are lost.
    if (items.size() != count()) {
        refresh_que_list_display();
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i)
        item(int(i))->setText(que_line_text(int(i + 1), items.at(i)));
}

// The line highlighted before keeps its colour until unhighlight_que_item is called for it; an
// index outside the list does nothing.
void CommandListView::highlight_que_item(int index) {
    if (QListWidgetItem* line = item(index)) {
        line->setBackground(highlight_color);
        scrollToItem(line);
    }
}

void CommandListView::mark_refused_que_item(int index) {
    if (QListWidgetItem* line = item(index)) {
        line->setBackground(refused_color);
        scrollToItem(line);
    }
}

// Clears the red of a refused line just as it clears the running highlight.
void CommandListView::unhighlight_que_item(int index) {
    if (QListWidgetItem* line = item(index))
        line->setBackground(list_background);
}

// ---- Dragging lines ----

// Names this list in this process, so that lines dragged from another list or program are refused.
QByteArray CommandListView::drag_token() const {
    return QByteArray::number(QCoreApplication::applicationPid()) + '/' +
           QByteArray::number(reinterpret_cast<quintptr>(this));
}

QStringList CommandListView::mimeTypes() const {
    return {line_mime_type};
}

// The data says which list the drag came from, not which lines: dropEvent reads those from the
// selection.
QMimeData* CommandListView::mimeData(const QList<QListWidgetItem*>&) const {
    auto* data = new QMimeData;
    data->setData(line_mime_type, drag_token());
    return data;
}

bool CommandListView::carries_own_lines(const QMimeData* data) const {
    // Data without this type yields an empty array, which never equals the token.
    return data && data->data(line_mime_type) == drag_token();
}

void CommandListView::dragEnterEvent(QDragEnterEvent* event) {
    // The base class goes first because it may accept the drag by its type alone, which another
    // list of this class shares; the ignore after it has the last word.
    QListWidget::dragEnterEvent(event);
    if (!carries_own_lines(event->mimeData()))
        event->ignore();
}

// Each move is accepted or refused anew, so the check on entering is not enough.
void CommandListView::dragMoveEvent(QDragMoveEvent* event) {
    QListWidget::dragMoveEvent(event);
    if (!carries_own_lines(event->mimeData()))
        event->ignore();
}

int CommandListView::drop_row(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return count();
    // The upper half of a line means before it, the lower half after it: over row 3 with its
    // centre at y 70, y 65 gives 3 and y 75 gives 4. The result runs from 0 to count().
    return position.y() < visualRect(index).center().y() ? index.row() : index.row() + 1;
}

// The list moves the lines itself and redraws; the drop is reported as a copy so that the view does not also
// take the dragged lines out when the drag ends.
void CommandListView::dropEvent(QDropEvent* event) {
    if (!carries_own_lines(event->mimeData())) {
        event->ignore();
        return;
    }
    const QList<int> rows = selected_rows();
    // Counted with the dragged lines still in place: when row 1 is dropped before row 4, taking
    // row 1 out first turns that 4 into 3.
    const int before_row = drop_row(event->position().toPoint());
    event->setDropAction(Qt::CopyAction);
    // accept keeps the copy action just set; acceptProposedAction would put the proposed one back.
    event->accept();
    if (!rows.isEmpty())
        emit rows_dropped(rows, before_row);
}
