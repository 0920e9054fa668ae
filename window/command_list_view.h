#pragma once

#include "i18n/language_table.h"

#include <QListWidget>

class CommandList;
class QAction;

// The list box of the command list: one numbered line per item, the selected lines in gold, the running line
// highlighted by the run. Lines are selected one at a time by a click, several with Shift and Ctrl; they can be
// dragged to another place, and the list's own menu moves, edits, duplicates and deletes them.
class CommandListView : public QListWidget {
    Q_OBJECT

public:
    CommandListView(CommandList& list, QWidget* parent = nullptr);

    // The number the next appended line gets.
    int que_count() const { return next_number; }
    // The selected line's index (the last one when several are selected), or -1.
    int selected_row() const;
    // The selected lines' indexes, in list order.
    QList<int> selected_rows() const;
    void select_row(int row);
    void select_rows(const QList<int>& rows);
    // Takes a copy of the list and draws every line again; drops any selection and highlight.
    void refresh_que_list_display();
    void highlight_que_item(int index);
    void unhighlight_que_item(int index);
    // The line a rehearsal's drone refused, in red.
    void mark_refused_que_item(int index);
    void relabel(const TextTable& d);

    // The list's menu entries, with their keys.
    QAction* move_up_action;
    QAction* move_down_action;
    QAction* edit_line_action;
    QAction* duplicate_action;
    QAction* delete_action;

    // The kind of drag data that carries lines of this list; only this list takes it.
    static const QString line_mime_type;

signals:
    void delete_requested();
    // The given rows were dropped before the line at before_row (the end when it is the number of lines).
    void rows_dropped(const QList<int>& rows, int before_row);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void append_line(qsizetype row, const QString& line_desc);
    void rewrite_lines();
    QAction* add_list_action(const QString& name, const QKeySequence& keys);
    int drop_row(const QPoint& position) const;
    QByteArray drag_token() const;
    bool carries_own_lines(const QMimeData* data) const;

    CommandList& list;
    int next_number = 1;
};
