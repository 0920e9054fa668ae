/*
 * Replays the command list on one simulated pose and compares the pose before and after each item
 * to decide which segment, if any, that item adds.
 */
#include "flight/flight_path.h"

using namespace Qt::StringLiterals;

namespace {

using Kind = PathSegment::Kind;

} // namespace

// Commands are matched exactly, untrimmed; text that read_movement cannot read either leaves pose
// unchanged.
void apply_planned_command(DronePose& pose, const QString& cmd) {
    if (cmd == u"start")
        pose.motors_on = true;
    else if (cmd == u"takeoff")
        drone_motion::take_off(pose);
    else if (cmd == u"land")
        drone_motion::land(pose);
    else if (cmd == u"off" || cmd == u"emergency")
        drone_motion::stop_motors(pose);
    else if (cmd == u"headless")
        drone_motion::toggle_headless(pose);
    else if (cmd == u"gyroreset")
        drone_motion::reset_gyro(pose);
    else if (const std::optional<Movement> movement = drone_motion::read_movement(cmd.split(u' ')))
        drone_motion::move(pose, *movement);
}

namespace {

// The order of the tests decides mixed changes: a landing that also lowers the height is a
// landing, not travel, and a move that also changes the heading is travel, not a turn.
std::optional<Kind> segment_kind(const DronePose& from, const DronePose& to) {
    if (!from.airborne && to.airborne)
        return Kind::take_off;
    if (from.airborne && !to.airborne)
        return Kind::landing;
    if (from.x != to.x || from.y != to.y || from.height != to.height)
        return Kind::travel;
    if (from.heading != to.heading)
        return Kind::turn;
    return std::nullopt;
}

} // namespace

QList<PathSegment> plan_flight_path(const QList<QueueItem>& items) {
    QList<PathSegment> segments;
    DronePose pose;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const DronePose from = pose;
        apply_planned_command(pose, items.at(i).cmd);
        if (const std::optional<Kind> kind = segment_kind(from, pose))
            segments.append({int(i + 1), *kind, from, pose});
    }
    return segments;
}
