/*
 * Does the arithmetic and wording of a countdown without keeping any state: seconds become a
 * millisecond start value, and each remaining value becomes display text or speech.
 */
#include "commands/countdown.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

qint64 countdown_start_ms(double seconds) {
    // Tested first because nan fails both range comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(seconds))
        return -1;
    const double ms = seconds * 1000.0;
    // 2^63 is exact in double precision; everything strictly inside (-2^63 - 1, 2^63) converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (ms >= limit)
        return std::numeric_limits<qint64>::max();
    if (ms < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(ms);
}

QString countdown_text(qint64 remaining_ms) {
    return QString::number(remaining_ms) + u"ms"_s;
}

QString speed_display_text(const TextTable& d, int speed_step) {
    return d.value(u"speed_disp"_s).replace(u"{}"_s, QString::number(speed_step));
}

qint64 countdown_whole_seconds(qint64 remaining_ms) {
    return remaining_ms <= 0 ? 0 : (remaining_ms + 999) / 1000;
}

// Remembers nothing: 3000 and 2950 both round up to 3 and both return true, so the caller must ask
// only when the whole second changes.
bool countdown_second_is_told(qint64 remaining_ms, qint64 start_ms) {
    const qint64 seconds = countdown_whole_seconds(remaining_ms);
    if (seconds <= 0)
        return false;
    if (remaining_ms == start_ms)
        return true;
    // From 7000, the start is told by the test above, 6 is silent, 5 is told, 4 is silent, then 3,
    // 2 and 1 are told.
    return start_ms - remaining_ms >= 1000 && (seconds <= 3 || seconds % 5 == 0);
}

QString spoken_countdown(const TextTable& d, qint64 remaining_ms) {
    const qint64 seconds = countdown_whole_seconds(remaining_ms);
    return seconds == 1 ? d.value(u"a_one_second"_s) : d.value(u"a_seconds"_s).arg(seconds);
}
