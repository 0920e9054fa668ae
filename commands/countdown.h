#pragma once

#include "i18n/language_table.h"

#include <QString>

// The countdown's step: each tick takes this many milliseconds off the display.
inline constexpr int countdown_step_ms = 50;

// The integer part of seconds x 1000 in double precision (1.001 s gives 1000), saturated to the range of
// qint64; nan gives -1 (nothing to count).
qint64 countdown_start_ms(double seconds);

// "1000ms"
QString countdown_text(qint64 remaining_ms);

// The whole seconds still to go, counted up (1 to 1000 ms are 1 s): what a screen reader says of a countdown,
// which then speaks once a second rather than at every tick.
qint64 countdown_whole_seconds(qint64 remaining_ms);
// Whether a countdown that began at start_ms is told aloud as it reaches remaining_ms, a new whole second: at its
// start, then every fifth second and the last three, a pace a listener can bear. Never within a second of the
// start (1500 ms says "2 seconds", not "1 second" half a second later: a screen reader would cut the first
// short), and never at 0, when the outcome is told instead.
bool countdown_second_is_told(qint64 remaining_ms, qint64 start_ms);
// What a screen reader says of a countdown: its whole seconds, "1 second" or "3 seconds" in the language.
QString spoken_countdown(const TextTable& d, qint64 remaining_ms);

// The speed display: speed_disp with the step in place of "{}" ("SPEED 2").
QString speed_display_text(const TextTable& d, int speed_step);
