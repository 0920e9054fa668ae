#include "coding/run_estimate.h"

#include "commands/countdown.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

qint64 estimate_item_ms(const QueueItem& item, qint64 settle_ms) {
    const qint64 start = countdown_start_ms(item.wait);
    // The countdown ends one step after its last value above zero.
    const qint64 steps = start <= 0 ? 0 : (start + countdown_step_ms - 1) / countdown_step_ms;
    const qint64 countdown = steps > std::numeric_limits<qint64>::max() / countdown_step_ms
                                 ? std::numeric_limits<qint64>::max() / 2
                                 : steps * countdown_step_ms;
    return item.cmd == internal_delay_cmd ? countdown : countdown + settle_ms;
}

qint64 estimate_run_ms(const QList<QueueItem>& items, qint64 settle_ms) {
    qint64 total = 0;
    for (const QueueItem& item : items)
        total = std::min(std::numeric_limits<qint64>::max() / 2, total + estimate_item_ms(item, settle_ms));
    return total;
}

QString format_estimate(qint64 ms, const TextTable& d) {
    const qint64 seconds = (ms + 999) / 1000;
    const qint64 minutes = seconds / 60;
    if (minutes == 0)
        return d.value(u"est_s"_s).arg(seconds);
    return d.value(u"est_min_s"_s).arg(minutes).arg(seconds % 60);
}
