#include "window/command_list_view.h"

#include "coding/command_list.h"

using namespace Qt::StringLiterals;

namespace {
const QColor highlight_color(u"#FFD700"_s);
const QColor list_background(u"#f8f9fa"_s);
} // namespace

CommandListView::CommandListView(CommandList& list, QWidget* parent) : QListWidget(parent), list(list) {
    setObjectName(u"que_listbox"_s);
    setFont(QFont(u"Consolas"_s, 11));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setStyleSheet(u"QListWidget { background-color: #f8f9fa; outline: 0; }"
                  "QListWidget::item:selected { background-color: #FFD700; color: black; }"_s);
    connect(this, &QListWidget::itemDoubleClicked, this, &CommandListView::delete_requested);
    connect(&list, &CommandList::appended, this, &CommandListView::append_line);
    connect(&list, &CommandList::reset, this, &CommandListView::refresh_que_list_display);
}

void CommandListView::append_line(qsizetype row, const QString& line_desc) {
    const auto item = list.item(row);
    if (!item || row != count()) {
        refresh_que_list_display();
        return;
    }
    addItem(line_desc.isEmpty() ? que_line_text(next_number, *item)
                                : QString::number(next_number) + u". "_s + line_desc);
    ++next_number;
}

int CommandListView::selected_row() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.constFirst());
}

void CommandListView::select_row(int index) {
    clearSelection();
    if (QListWidgetItem* line = item(index)) {
        line->setSelected(true);
        setCurrentItem(line);
        scrollToItem(line);
    }
}

void CommandListView::refresh_que_list_display() {
    const QList<QueueItem> items = list.items();
    clear();
    for (qsizetype i = 0; i < items.size(); ++i)
        addItem(que_line_text(int(i + 1), items.at(i)));
    next_number = int(items.size() + 1);
}

void CommandListView::highlight_que_item(int index) {
    if (QListWidgetItem* line = item(index)) {
        line->setBackground(highlight_color);
        scrollToItem(line);
    }
}

void CommandListView::unhighlight_que_item(int index) {
    if (QListWidgetItem* line = item(index))
        line->setBackground(list_background);
}
