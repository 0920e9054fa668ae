/*
 * Builds the text of list lines, translates descriptions, and holds the list of items that a view
 * can follow through signals. The free functions work on an item alone and change nothing but the
 * descriptions they are given. Each changing method of the class edits the list first and emits
 * after, so a slot sees the new state. The row-based methods clamp or skip rows outside the list
 * and still emit reset, so a listener must expect a redraw with nothing changed. No lock is taken
 * here.
 */
#include "coding/command_list.h"

#include "commands/countdown.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The command's fields, split at runs of white space; leading and trailing white space give no field.
QStringList white_space_fields(const QString& text) {
    QStringList fields;
    QString field;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // The exchange hands over the finished field and leaves an empty one, so a second
            // space in a row finds nothing to append: "up  120" gives "up" and "120".
            if (!field.isEmpty())
                fields.append(std::exchange(field, QString()));
        } else {
            field.append(c);
        }
    }
    // The last field has no white space after it to close it, so it is added here.
    if (!field.isEmpty())
        fields.append(field);
    return fields;
}

QString line_body(const QueueItem& item) {
    if (item.cmd.contains(u"speed"))
        return item.desc;
    if (item.cmd == internal_delay_cmd) {
        // An undefined wait (only a hand-made file can hold one) has no milliseconds to show.
        if (std::isnan(item.wait))
            return item.desc;
        return item.desc + u" ("_s + QString::number(countdown_start_ms(item.wait)) + u"ms)"_s;
    }
    if (is_movement_like(item.cmd)) {
        const QStringList fields = white_space_fields(item.cmd);
        // Buttons always give three fields; a hand-made file may not.
        if (fields.size() < 3)
            return item.desc;
        // The fields go in as text, without being parsed: "up 120 1000" described as "Up" gives
        // "Up (120, 1000ms)".
        return item.desc + u" ("_s + fields[1] + u", "_s + fields[2] + u"ms)"_s;
    }
    return item.desc;
}

} // namespace

QString que_line_text(int number, const QueueItem& item) {
    return QString::number(number) + u". "_s + line_body(item);
}

QString rewrite_description(const QueueItem& item, const TextTable& d) {
    const QString& cmd = item.cmd;
    // The item's own description is the fallback, so a key absent from the table leaves the text
    // as it was.
    const auto text_of = [&](const QString& key) { return d.value(key, item.desc); };

    if (cmd == internal_delay_cmd)
        return text_of(u"hover"_s);
    if (cmd.startsWith(u"speed"))
        return text_of(u"speed"_s);
    if (cmd == u"mapping_start")
        return text_of(u"bind"_s);
    if (cmd == u"funled")
        return text_of(u"led"_s);
    if (cmd == u"gyroreset")
        return text_of(u"gyro"_s);
    if (cmd == u"battery?")
        return text_of(u"battery"_s);
    if (cmd == u"emergency")
        return text_of(u"emergency"_s);
    // Here the command word serves as both key and fallback, so the result does not depend on the
    // description the item had.
    if (cmd == u"takeoff" || cmd == u"land" || cmd == u"start" || cmd == u"stop" || cmd == u"headless")
        return d.value(cmd, cmd);

    // Commands with parameters are looked up by their first word: "up 120 1000" asks for "up".
    // Both tests must pass, otherwise the description stays.
    const QStringList fields = white_space_fields(cmd);
    if (!fields.isEmpty() && is_panel_text_key(fields.first()) && d.contains(fields.first()))
        return d.value(fields.first());
    return item.desc;
}

void rewrite_descriptions(QList<QueueItem>& items, const TextTable& d) {
    for (QueueItem& item : items)
        item.desc = rewrite_description(item, d);
}

bool is_movement_like(const QString& cmd) {
    // A speed command shows its description alone, whatever else it contains.
    if (cmd.contains(u"speed"))
        return false;
    static const QStringList movement_words{u"up"_s,   u"down"_s,  u"forward"_s, u"back"_s,
                                            u"left"_s, u"right"_s, u"ccw"_s,     u"cw"_s};
    // A word counts wherever it occurs in the command, even inside a longer word. Since "ccw"
    // contains "cw", the order of the words does not affect the result.
    for (const QString& word : movement_words) {
        if (cmd.contains(word))
            return true;
    }
    return false;
}

std::optional<QueueItem> CommandList::item(qsizetype index) const {
    if (index < 0 || index >= list.size())
        return std::nullopt;
    return list.at(index);
}

void CommandList::append(const QueueItem& item, const QString& line_desc) {
    list.append(item);
    emit appended(list.size() - 1, line_desc);
}

void CommandList::insert_after(qsizetype row, const QueueItem& item) {
    // Row -1 inserts at the front and the last row appends; the clamp keeps the index within what
    // QList::insert accepts.
    list.insert(std::clamp<qsizetype>(row + 1, 0, list.size()), item);
    emit reset();
}

void CommandList::remove(qsizetype row) {
    if (row >= 0 && row < list.size())
        list.removeAt(row);
    emit reset();
}

void CommandList::remove_rows(QList<qsizetype> rows) {
    // Removing from the highest row down keeps the lower row numbers valid. With rows 1 and 3,
    // removing 1 first would shift the item at 3 to 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const qsizetype row : rows) {
        if (row >= 0 && row < list.size())
            list.removeAt(row);
    }
    emit reset();
}

void CommandList::insert_items(qsizetype row, const QList<QueueItem>& items) {
    const qsizetype at = std::clamp<qsizetype>(row, 0, list.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        list.insert(at + i, items.at(i));
    emit reset();
}

qsizetype CommandList::move_rows(QList<qsizetype> rows, qsizetype before_row) {
    std::sort(rows.begin(), rows.end());
    // std::unique drops only neighbouring duplicates, so it relies on the sort before it.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](qsizetype row) { return row < 0 || row >= list.size(); });
    QList<QueueItem> moved;
    for (const qsizetype row : rows)
        moved.append(list.at(row));
    const qsizetype before = std::clamp<qsizetype>(before_row, 0, list.size());
    // The target is counted in the list as it stands after the removal. For A B C D E with rows 1
    // and 3 moved before row 4, both lie below 4, so the target is 2: A C E remains and becomes A
    // C B D E.
    const qsizetype target =
        before - std::count_if(rows.begin(), rows.end(), [&](qsizetype row) { return row < before; });
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        list.removeAt(*row);
    for (qsizetype i = 0; i < moved.size(); ++i)
        list.insert(target + i, moved.at(i));
    emit reset();
    return target;
}

void CommandList::set_item(qsizetype row, const QueueItem& item) {
    if (row >= 0 && row < list.size())
        list[row] = item;
    emit reset();
}

void CommandList::clear() {
    list.clear();
    emit reset();
}

void CommandList::replace(const QList<QueueItem>& items) {
    list = items;
    emit reset();
}

void CommandList::rewrite_descriptions(const TextTable& d) {
    // The loop calls the free function per item, because inside this method the name
    // rewrite_descriptions finds the member and hides the free one for whole lists.
    for (QueueItem& item : list)
        item.desc = rewrite_description(item, d);
    emit texts_rewritten();
}
