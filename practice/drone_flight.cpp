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
    std::erase_if(legs, [at](const Leg& leg) { return leg.end() <= at; });
    Leg leg{settled, after, {}, 0, legs.empty() ? at : std::max(at, legs.back().end()), milliseconds(0)};
    if (movement && !same_place(settled, after)) {
        leg.direction = movement->direction.toStdString();
        leg.lever = movement->lever;
        leg.duration = milliseconds(movement->time_ms);
    }
    legs.push_back(std::move(leg));
    settled = after;
}

DroneMoment DroneFlight::at(Clock::time_point time) const {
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
    DronePose pose = leg.from;
    const auto flown = std::chrono::duration_cast<milliseconds>(time - leg.start);
    drone_motion::move(pose, Movement{QString::fromStdString(leg.direction), leg.lever, int(flown.count())});
    DroneState state = leg.to;
    static_cast<DronePose&>(state) = pose;
    return state;
}

PracticeDrone::PracticeDrone(Clock::time_point start, bool strict, int speedup)
    : model(strict), path(model.state()), last_command(start), speedup(std::max(1, speedup)) {}

std::optional<QString> PracticeDrone::take(const QString& command, Clock::time_point at) {
    model.advance(std::chrono::duration_cast<milliseconds>(at - last_command) * speedup);
    last_command = at;
    if (command == u"emergency"_s) {
        stop(at);
        return std::nullopt;
    }
    std::optional<QString> answer = model.apply(command);
    if (model.state() != path.destination())
        path.take(model.state(), movement_of(command), at);
    return answer;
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
