#pragma once

#include <chrono>

// Durations that tests may shorten; the program uses these defaults.
struct Timing {
    std::chrono::milliseconds tick{50};            // one countdown step
    int settle_ticks = 60;                         // the settling pause after an acknowledged run item, in ticks
    std::chrono::milliseconds read_timeout{1000};  // silence that ends an answer without a line feed
    std::chrono::milliseconds write_timeout{1000}; // a line the device has not taken by then fails the link
    // After a command that went unanswered, the next one waits until that answer has come (and is dropped) or the
    // line has been silent this long: three read time-outs, so that an answer late by seconds is still caught.
    std::chrono::milliseconds out_of_step_grace{3000};
};
