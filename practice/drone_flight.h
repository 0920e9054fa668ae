#pragma once

#include "practice/drone_model.h"

#include <QString>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The practice drone at one moment: its state, and whether it is on its way somewhere.
struct DroneMoment {
    DroneState state;
    bool moving = false;

    bool operator==(const DroneMoment&) const = default;
};

// The practice drone's flight in time. Each command it takes brings it from where the one before left it to a new
// state: at once, or steadily over the movement's time for a movement. A command taken while the drone still
// moves waits for the move to end, as a controller works its commands off in order. Every moment from the last
// command on can be asked for, so a view may sample it as often as it likes. Plain values only: a copy may be
// handed to another thread.
class DroneFlight {
public:
    using Clock = std::chrono::steady_clock;

    explicit DroneFlight(const DroneState& still = {});

    // The drone took a command at `at` that leaves it in `after`; movement is the command's when it is one.
    void take(const DroneState& after, const std::optional<Movement>& movement, Clock::time_point at);

    // The battery is a level of its own, not a place on the way: it changes at once, on every leg still to come.
    void set_battery(double percent);

    DroneMoment at(Clock::time_point time) const;
    // Where the commands taken so far leave the drone.
    const DroneState& destination() const { return settled; }
    // From this moment on nothing changes until the next command.
    Clock::time_point settles_at() const;

private:
    struct Leg {
        DroneState from;
        DroneState to;
        std::string direction; // the movement's; a change at once has none
        int lever = 0;
        Clock::time_point start;
        std::chrono::milliseconds duration{0};

        Clock::time_point end() const { return start + duration; }
    };

    static DroneState state_during(const Leg& leg, Clock::time_point time);

    DroneState settled;
    std::vector<Leg> legs; // in order, from the one under way at the last command on
};

// The practice controller's drone over time: the model answers each command and tells where it leaves the drone,
// the flight where the drone is on the way there. The time of each command is passed in. A drone that flies
// faster (speedup 2 or 4, for a rehearsal) covers each movement in that fraction of its time, the same way, and
// drains its battery as fast.
class PracticeDrone {
public:
    using Clock = DroneFlight::Clock;

    explicit PracticeDrone(Clock::time_point start, bool strict = false, int speedup = 1);

    // The answer to a command taken at `at` (without line ending); nothing for "emergency", which is never
    // answered. The emergency stop leaves the drone where it is at that moment, motors off, on the ground.
    std::optional<QString> take(const QString& command, Clock::time_point at);
    // Time passes to `at` with no command: the battery drains while the motors run, and when it is empty the
    // drone lands where it is at that moment.
    void pass_time(Clock::time_point at);
    // When the battery shows one percent less if no command comes first; nothing while the motors are off.
    std::optional<Clock::time_point> next_battery_step() const;

    const DroneFlight& flight() const { return path; }

private:
    void stop(Clock::time_point at);

    std::optional<Movement> movement_of(const QString& command) const;

    DroneModel model;
    DroneFlight path;
    Clock::time_point drained_until;
    int speedup;
};
