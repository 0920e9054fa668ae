#include "commands/entry_number.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <limits>

namespace {

bool is_decimal_digit(char32_t c) {
    return QChar::isDigit(c); // decimal digits of any script, not superscripts or other numerals
}

} // namespace

std::optional<qint64> parse_whole_number(const QString& text) {
    // Code points, so that digits outside the basic plane count like any other.
    const QList<uint> code_points = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = code_points.size();
    while (begin < end && QChar::isSpace(code_points[begin]))
        ++begin;
    while (end > begin && QChar::isSpace(code_points[end - 1]))
        --end;

    bool negative = false;
    if (begin < end && (code_points[begin] == u'+' || code_points[begin] == u'-')) {
        negative = code_points[begin] == u'-';
        ++begin;
    }
    if (begin == end)
        return std::nullopt;

    // Numbers too long for 64 bits saturate: an entry clamps them to its range anyway.
    constexpr qint64 max_magnitude = std::numeric_limits<qint64>::max();
    qint64 magnitude = 0;
    bool previous_was_digit = false;
    for (qsizetype i = begin; i < end; ++i) {
        const char32_t c = code_points[i];
        if (is_decimal_digit(c)) {
            const int digit = QChar::digitValue(c);
            magnitude = magnitude > (max_magnitude - digit) / 10 ? max_magnitude : magnitude * 10 + digit;
            previous_was_digit = true;
        } else if (c == u'_' && previous_was_digit && i + 1 < end && is_decimal_digit(code_points[i + 1])) {
            previous_was_digit = false;
        } else {
            return std::nullopt;
        }
    }
    return negative ? -magnitude : magnitude;
}

int clamp_power(qint64 value) {
    return static_cast<int>(std::clamp<qint64>(value, power_min, power_max));
}

int clamp_time(qint64 value) {
    return static_cast<int>(std::clamp<qint64>(value, time_min_ms, time_max_ms));
}
