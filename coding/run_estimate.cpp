/*
 * Adds up how long items take and words the total for display, with sums that stop at the largest
 * qint64 instead of overflowing.
 */
#include "coding/run_estimate.h"

#include "commands/countdown.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 longest_ms = std::numeric_limits<qint64>::max();

// Durations are never negative; their sum stops at the largest one.
qint64 saturated_sum(qint64 a, qint64 b) {
    // Comparing against the difference avoids computing a + b when it would overflow.
    return a > longest_ms - b ? longest_ms : a + b;
}

} // namespace

qint64 estimate_item_ms(const QueueItem& item, qint64 settle_ms) {
    const qint64 start = countdown_start_ms(item.wait);
    // The countdown ends one step after its last value above zero.
    const qint64 steps = start <= 0 ? 0 : start / countdown_step_ms + (start % countdown_step_ms != 0);
    const qint64 countdown = steps > longest_ms / countdown_step_ms ? longest_ms : steps * countdown_step_ms;
    return item.cmd == internal_delay_cmd ? countdown : saturated_sum(countdown, std::max<qint64>(settle_ms, 0));
}

qint64 estimate_run_ms(const QList<QueueItem>& items, qint64 settle_ms) {
    qint64 total = 0;
    for (const QueueItem& item : items)
        total = saturated_sum(total, estimate_item_ms(item, settle_ms));
    return total;
}

QString format_estimate(qint64 ms, const TextTable& d) {
    // Rounding up comes before the split into minutes: 59001 ms becomes 60 s and shows as 1 min 0
    // s.
    const qint64 seconds = ms <= 0 ? 0 : ms / 1000 + (ms % 1000 != 0);
    const qint64 minutes = seconds / 60;
    if (minutes == 0)
        return d.value(u"est_s"_s).arg(seconds);
    return d.value(u"est_min_s"_s).arg(minutes).arg(seconds % 60);
}
