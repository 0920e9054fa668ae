#pragma once

#include <QListWidget>

class CommandList;

// The list box of the command list: one numbered line per item, the selected line in gold, the running
// line highlighted by the run.
class CommandListView : public QListWidget {
    Q_OBJECT

public:
    CommandListView(CommandList& list, QWidget* parent = nullptr);

    // The number the next appended line gets.
    int que_count() const { return next_number; }
    // The selected line's index, or -1.
    int selected_row() const;
    void select_row(int row);
    // Takes a copy of the list and draws every line again; drops any selection and highlight.
    void refresh_que_list_display();
    void highlight_que_item(int index);
    void unhighlight_que_item(int index);

signals:
    void delete_requested();

private:
    void append_line(qsizetype row, const QString& line_desc);

    CommandList& list;
    int next_number = 1;
};
