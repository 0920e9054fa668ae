/*
 * Tracks a simulated drone through time by pairing a model, which jumps straight to each command's
 * end state, with a queue of timed legs that tells where the drone is on the way there. Taking a
 * command first drains the battery up to that moment, then asks the model, then queues a leg if
 * the state changed. Stopping works the other way round: the position found on the path is written
 * back into the model, and the path restarts from there.
 */
#include "practice/drone_flight.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using std::chrono::milliseconds;

bool same_place(const DronePose& a, const DronePose& b) {
    return a == b;
}

} // namespace

DroneFlight::DroneFlight(const DroneState& still) : settled(still) {}

void DroneFlight::take(const DroneState& after, const std::optional<Movement>& movement, Clock::time_point at) {
    // Legs already over are dropped. The new one starts at once, or when the last leg still queued
    // ends.
    std::erase_if(legs, [at](const Leg& leg) { return leg.end() <= at; });
    Leg leg{settled, after, {}, 0, legs.empty() ? at : std::max(at, legs.back().end()), milliseconds(0)};
    // Without a change of place the leg keeps a duration of zero, so it takes effect at its start.
    if (movement && !same_place(settled, after)) {
        leg.direction = movement->direction.toStdString();
        leg.lever = movement->lever;
        leg.duration = milliseconds(movement->time_ms);
    }
    legs.push_back(std::move(leg));
    settled = after;
}

void DroneFlight::set_battery(double percent) {
    settled.battery = percent;
    for (Leg& leg : legs)
        leg.from.battery = leg.to.battery = percent;
}

DroneMoment DroneFlight::at(Clock::time_point time) const {
    // Legs are in time order, so the first one not yet over decides. Before its start the drone
    // rests in that leg's from state.
    for (const Leg& leg : legs) {
        if (time < leg.start)
            return {leg.from, false};
        if (time < leg.end())
            return {state_during(leg, time), true};
    }
    return {settled, false};
}

DroneFlight::Clock::time_point DroneFlight::settles_at() const {
    return legs.empty() ? Clock::time_point::min() : legs.back().end();
}

// The movement flown for the time gone since the leg began: the same motion that takes it to the leg's end.
DroneState DroneFlight::state_during(const Leg& leg, Clock::time_point time) {
    // For lever 100 and 2000 ms, 500 ms into the leg gives 100 * 500 / 1000 = 50 cm of the full
    // 200.
    DronePose pose = leg.from;
    const auto flown = std::chrono::duration_cast<milliseconds>(time - leg.start);
    drone_motion::move(pose, Movement{QString::fromStdString(leg.direction), leg.lever, int(flown.count())});
    // What is not part of the pose, such as the LED or speed step, already has its end value
    // during the leg.
    DroneState state = leg.to;
    static_cast<DronePose&>(state) = pose;
    return state;
}

PracticeDrone::PracticeDrone(Clock::time_point start, bool strict, int speedup)
    : model(strict), path(model.state()), drained_until(start), speedup(std::max(1, speedup)) {}

std::optional<QString> PracticeDrone::take(const QString& command, Clock::time_point at) {
    // The battery must be up to date before the model judges the command, as an empty one makes it
    // refuse.
    pass_time(at);
    // Handled here and not by the model, whose pose is already the destination of the queued
    // moves.
    if (command == u"emergency"_s) {
        stop(at);
        return std::nullopt;
    }
    std::optional<QString> answer = model.apply(command);
    // A query such as "battery?" changes nothing and so adds no leg.
    if (model.state() != path.destination())
        path.take(model.state(), movement_of(command), at);
    return answer;
}

std::optional<PracticeDrone::Clock::time_point> PracticeDrone::next_battery_step() const {
    const std::optional<milliseconds> left = model.time_to_next_percent();
    if (!left)
        return std::nullopt;
    // Rounded up so the percent has really gone by then: 5 ms left at speedup 2 gives 3 ms, not 2.
    return drained_until + milliseconds((left->count() + speedup - 1) / speedup);
}

// An empty battery lands the drone where it is now, not where the commands still under way would take it.
void PracticeDrone::pass_time(Clock::time_point until) {
    // Read before advancing, which switches the motors off on empty; so the landing happens once.
    const bool motors_were_on = model.state().motors_on;
    model.advance(std::chrono::duration_cast<milliseconds>(until - drained_until) * speedup);
    drained_until = until;
    if (motors_were_on && battery_level(model.state()) == BatteryLevel::empty)
        stop(until);
    else
        path.set_battery(model.state().battery);
}

// Faster by the speedup: the lever multiplied as the time is divided, so the drone goes as far.
std::optional<Movement> PracticeDrone::movement_of(const QString& command) const {
    std::optional<Movement> movement = drone_motion::read_movement(command.split(u' '));
    if (movement && speedup > 1) {
        movement->lever *= speedup;
        movement->time_ms /= speedup;
    }
    return movement;
}

void PracticeDrone::stop(Clock::time_point at) {
    model.stop_at(path.at(at).state);
    path = DroneFlight(model.state());
}
