#pragma once

#include "commands/queue_item.h"
#include "i18n/language_table.h"

#include <QList>

// How long an item takes when a run flies it and the controller answers at once: its countdown (whole
// 50 ms steps), and for a command that is sent the settling pause after it. Whatever the waits, the
// figures never wrap: they stop at the largest qint64.
qint64 estimate_item_ms(const QueueItem& item, qint64 settle_ms = 3000);
qint64 estimate_run_ms(const QList<QueueItem>& items, qint64 settle_ms = 3000);

// "≈ 1 min 12 s", "≈ 45 s" in the language of d; whole seconds, rounded up.
QString format_estimate(qint64 ms, const TextTable& d);
