/*
 * Keeps the list box in step with the shared command queue: row i of the box shows item i of the
 * queue. A change is made to the queue under queue_mutex and the box is then redrawn from a
 * snapshot. The lock must be released before refresh_que_list_display, which takes it again
 * through queue_snapshot. que_count holds the number the next appended line will carry, one more
 * than the queue's size after a refresh.
 */
#include "app/drone_controller.h"

#include "coding/command_list.h"

#include <QListWidget>

namespace {
const QColor highlight_color(QStringLiteral("#FFD700"));
// The same colour as the style sheet's list background, so a row painted back after a highlight
// looks like its neighbours.
const QColor list_background(QStringLiteral("#f8f9fa"));
} // namespace

void DroneController::setup_que_listbox(QWidget* parent) {
    que_listbox = new QListWidget(parent);
    que_listbox->setObjectName(QStringLiteral("que_listbox"));
    que_listbox->setFont(QFont(QStringLiteral("Consolas"), 11));
    que_listbox->setSelectionMode(QAbstractItemView::SingleSelection);
    que_listbox->setStyleSheet(
        QStringLiteral("QListWidget { background-color: #f8f9fa; outline: 0; }"
                       "QListWidget::item:selected { background-color: #FFD700; color: black; }"));
    connect(que_listbox, &QListWidget::itemDoubleClicked, this, [this] { delete_que_item(); });
}

// Returns a copy, so callers can walk the items without holding the lock.
QList<QueueItem> DroneController::queue_snapshot() const {
    std::lock_guard lock(shared->queue_mutex);
    return shared->cmd_queue;
}

void DroneController::replace_queue(const QList<QueueItem>& items) {
    {
        std::lock_guard lock(shared->queue_mutex);
        shared->cmd_queue = items;
    }
    refresh_que_list_display();
}

void DroneController::append_que_line(const QString& text) {
    que_listbox->addItem(text);
}

void DroneController::insert_into_queue(const QueueItem& item, const QString& log_desc) {
    const QList<QListWidgetItem*> selected = que_listbox->selectedItems();
    // With nothing selected the item goes to the end and a single line is added, without a redraw.
    // That line shows log_desc; the next refresh replaces it with the text from que_line_text.
    if (selected.isEmpty()) {
        {
            std::lock_guard lock(shared->queue_mutex);
            shared->cmd_queue.append(item);
        }
        append_que_line(QString::number(que_count) + QStringLiteral(". ") + log_desc);
        ++que_count;
        return;
    }
    const int index = que_listbox->row(selected.constFirst());
    {
        std::lock_guard lock(shared->queue_mutex);
        // With row 1 selected the item lands at 2. The bound covers a queue shorter than the box.
        shared->cmd_queue.insert(qMin<qsizetype>(index + 1, shared->cmd_queue.size()), item);
    }
    refresh_que_list_display();
    que_listbox->clearSelection();
    // Selecting the new line makes the next insertion follow it, so several insertions in a row
    // keep the order in which they were made.
    if (QListWidgetItem* line = que_listbox->item(index + 1)) {
        line->setSelected(true);
        que_listbox->setCurrentItem(line);
        que_listbox->scrollToItem(line);
    }
}

void DroneController::refresh_que_list_display() {
    const QList<QueueItem> items = queue_snapshot();
    QStringList lines;
    lines.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        lines.append(que_line_text(int(i + 1), items.at(i)));
    que_listbox->clear();
    que_listbox->addItems(lines);
    que_count = int(items.size() + 1);
}

void DroneController::delete_que_item() {
    if (shared->execution_active.is_set())
        return;
    const QList<QListWidgetItem*> selected = que_listbox->selectedItems();
    if (selected.isEmpty())
        return;
    const int index = que_listbox->row(selected.constFirst());
    // takeItem passes ownership of the line to the caller, so it has to be deleted here. The row
    // was read beforehand, while the line was still in the box.
    delete que_listbox->takeItem(index);
    {
        std::lock_guard lock(shared->queue_mutex);
        if (index < shared->cmd_queue.size())
            shared->cmd_queue.removeAt(index);
    }
    // The lines after the removed one carry numbers that are now one too high; the redraw
    // renumbers them and sets que_count.
    refresh_que_list_display();
}

void DroneController::clear_queue() {
    if (shared->execution_active.is_set())
        return;
    replace_queue({});
    if (shared->immediate_mode.load())
        update_timer_to_mode_name();
    else
        show_coding_ready();
}

void DroneController::update_queue_text_to_current_lang() {
    const TextTable& d = texts();
    {
        std::lock_guard lock(shared->queue_mutex);
        rewrite_descriptions(shared->cmd_queue, d);
    }
    refresh_que_list_display();
}

void DroneController::highlight_que_item(int index) {
    // A row outside the box gives a null item, so a highlight for a line that has since gone does
    // nothing.
    if (QListWidgetItem* line = que_listbox->item(index)) {
        line->setBackground(highlight_color);
        que_listbox->scrollToItem(line);
    }
}

void DroneController::unhighlight_que_item(int index) {
    if (QListWidgetItem* line = que_listbox->item(index))
        line->setBackground(list_background);
}
