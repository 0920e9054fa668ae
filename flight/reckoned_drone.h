#pragma once

#include "practice/drone_flight.h"

#include <QString>

// Where the plan puts a drone whose controller tells no position: each command sent moves the reckoned drone the
// way the controller's drone follows it, a movement steadily over its own time from the moment it went out. An
// estimate, not a measurement: a refused command or a gust is not seen.
class ReckonedDrone {
public:
    using Clock = DroneFlight::Clock;

    void take(const QString& cmd, Clock::time_point at);
    // The emergency stop: motors off, on the ground where the reckoning had it at that moment.
    void stop(Clock::time_point at);
    // Back to a drone standing where it started.
    void reset();

    const DroneFlight& flight() const { return path; }

private:
    DroneFlight path;
};
