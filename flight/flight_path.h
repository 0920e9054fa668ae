#pragma once

#include "commands/queue_item.h"
#include "commands/drone_motion.h"

#include <QList>

// One stretch of the planned flight: what one line of the list does to where the drone is.
struct PathSegment {
    enum class Kind { take_off, travel, turn, landing };

    int line = 0; // the list line's number, from 1
    Kind kind = Kind::travel;
    DronePose from;
    DronePose to;

    friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

// Applies one command to pose the way the controller's drone follows it when it takes the command.
void apply_planned_command(DronePose& pose, const QString& cmd);

// The flight a list plans when the controller takes every command: one segment for each line that takes off,
// lands (a landing, a stop or an emergency brings the drone down), travels or turns. Lines that leave the drone
// where it is (a pause, the speed, the LED, a movement on the ground) give none.
QList<PathSegment> plan_flight_path(const QList<QueueItem>& items);
