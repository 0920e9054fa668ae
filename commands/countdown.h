#pragma once

#include "i18n/language_table.h"

#include <QString>

#include <functional>

// The countdown's step: each tick takes this many milliseconds off the display.
inline constexpr int countdown_step_ms = 50;

// The integer part of seconds x 1000 in double precision (1.001 s gives 1000), saturated to the range of
// qint64; nan gives -1 (nothing to count).
qint64 countdown_start_ms(double seconds);

struct CountdownHooks {
    std::function<bool()> keep_going;              // true while a flag still asks for the countdown
    std::function<void(qint64 remaining_ms)> show; // posts the countdown display
    std::function<void()> sleep_tick;              // sleeps one tick (50 ms in the program)
};

// Blocks the calling worker for the countdown of seconds: shows the remaining milliseconds (when
// show_counter) and sleeps one tick per 50 ms above zero, while keep_going holds.
void countdown_wait_ms(double seconds, bool show_counter, const CountdownHooks& hooks);

// "1000ms"
QString countdown_text(qint64 remaining_ms);

// The speed display: speed_disp with the step in place of "{}" ("SPEED 2").
QString speed_display_text(const TextTable& d, int speed_step);
