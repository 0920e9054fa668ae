#pragma once

#include "commands/queue_item.h"
#include "i18n/language_table.h"

#include <QList>
#include <QString>

// The text of one list line: the number, ". ", the description and, for pauses and movements, the
// parameters in brackets ("2. Up (120, 1000ms)", "3. Hovering (2000ms)").
QString que_line_text(int number, const QueueItem& item);

// The description of item in the language of d; items the table does not know keep their description.
QString rewrite_description(const QueueItem& item, const TextTable& d);
void rewrite_descriptions(QList<QueueItem>& items, const TextTable& d);

// True when the line text shows the command's second and third fields (it names a movement).
bool is_movement_like(const QString& cmd);

#include <QList>
#include <QObject>

#include <optional>

// The command list of Coding mode. Every change says how the list's view should follow it: one line
// added at the end, or a redraw of the whole list.
class CommandList : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const QList<QueueItem>& items() const { return list; }
    qsizetype size() const { return list.size(); }
    bool is_empty() const { return list.isEmpty(); }
    std::optional<QueueItem> item(qsizetype index) const;

    // Adds item at the end; line_desc, when given, is the text its new line shows after the number.
    void append(const QueueItem& item, const QString& line_desc = {});
    // Inserts item after row (at the end when row is the last one or beyond).
    void insert_after(qsizetype row, const QueueItem& item);
    void remove(qsizetype row);
    // Removes the given rows (any order, each once).
    void remove_rows(QList<qsizetype> rows);
    // Inserts items so that the first of them stands at row (clamped to the list).
    void insert_items(qsizetype row, const QList<QueueItem>& items);
    // Moves the given rows, in their order, to stand together before the item at before_row (the end when
    // before_row is the size). Returns the row the first moved item now stands at.
    qsizetype move_rows(QList<qsizetype> rows, qsizetype before_row);
    // Puts item in place of the one at row.
    void set_item(qsizetype row, const QueueItem& item);
    void clear();
    void replace(const QList<QueueItem>& items);
    // Rewrites every description in the language of d.
    void rewrite_descriptions(const TextTable& d);

signals:
    void appended(qsizetype row, const QString& line_desc);
    void reset();
    // The same items with their descriptions in another language.
    void texts_rewritten();

private:
    QList<QueueItem> list;
};
