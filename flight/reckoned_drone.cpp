/*
 * Keeps an estimated flight as a single DroneFlight that is replaced whole: each command starts
 * from the previous one's destination, and a command that changes nothing leaves the path as it
 * is.
 */
#include "flight/reckoned_drone.h"

#include "flight/flight_path.h"

using namespace Qt::StringLiterals;

void ReckonedDrone::take(const QString& cmd, Clock::time_point at) {
    DroneState after = path.destination();
    apply_planned_command(after, cmd);
    if (after != path.destination())
        path.take(after, drone_motion::read_movement(cmd.split(u' ')), at);
}

void ReckonedDrone::stop(Clock::time_point at) {
    DroneState where = path.at(at).state;
    drone_motion::stop_motors(where);
    path = DroneFlight(where);
}

void ReckonedDrone::reset() {
    path = DroneFlight();
}
