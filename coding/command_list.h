#pragma once

#include "coding/queue_item.h"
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
