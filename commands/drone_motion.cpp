/*
 * Models a flight as changes to a DronePose that the caller owns. Command words become a Movement
 * only after name and range checks, and move() then applies it to the pose. take_off() has to come
 * first, because move() ignores a drone that is not airborne.
 */
#include "commands/drone_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// A parameter as the controller reads it: decimal digits only, within 1..max.
std::optional<int> parse_parameter(const QString& word, int max) {
    // At most six digits keeps toInt() from overflowing, and the comparison with '0' to '9' turns
    // away signs and digits of other scripts. Leading zeros pass: "000120" is 120.
    if (word.isEmpty() || word.size() > 6 ||
        !std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const int value = word.toInt();
    if (value < 1 || value > max)
        return std::nullopt;
    return value;
}

double normalized_angle(double degrees) {
    // fmod keeps the sign of its input, so -90 stays -90 and needs the added turn to become 270.
    const double angle = std::fmod(degrees, 360.0);
    return angle < 0 ? angle + 360.0 : angle;
}

} // namespace

namespace drone_motion {

bool is_movement_name(const QString& name) {
    static const QStringList names{u"up"_s,      u"down"_s, u"ccw"_s,  u"cw"_s,
                                   u"forward"_s, u"back"_s, u"left"_s, u"right"_s};
    return names.contains(name);
}

std::optional<Movement> read_movement(const QStringList& words) {
    if (words.size() != 3 || !is_movement_name(words[0]))
        return std::nullopt;
    const std::optional<int> lever = parse_parameter(words[1], max_lever);
    const std::optional<int> time_ms = parse_parameter(words[2], max_time_ms);
    if (!lever || !time_ms)
        return std::nullopt;
    return Movement{words[0], *lever, *time_ms};
}

void take_off(DronePose& pose) {
    pose.motors_on = true;
    pose.airborne = true;
    // A second takeoff in the air never lowers the drone: at 150 it stays at 150.
    pose.height = std::max(pose.height, takeoff_height);
}

// Leaves motors_on, position and heading as they are; stop_motors() builds on this and clears
// motors_on as well.
void land(DronePose& pose) {
    pose.airborne = false;
    pose.height = 0;
}

void stop_motors(DronePose& pose) {
    pose.motors_on = false;
    land(pose);
}

void toggle_headless(DronePose& pose) {
    pose.headless = !pose.headless;
    // Taken on every toggle, so switching on makes the current heading "forward".
    pose.headless_reference = pose.heading;
}

void reset_gyro(DronePose& pose) {
    pose.headless_reference = pose.heading;
}

void move(DronePose& pose, const Movement& movement) {
    if (!pose.airborne)
        return;
    const QString& direction = movement.direction;
    const double amount = movement.amount();
    if (direction == u"up") {
        pose.height += amount;
        return;
    }
    if (direction == u"down") {
        // Stops at the ground but leaves airborne set, so a later "up" still works.
        pose.height = std::max(0.0, pose.height - amount);
        return;
    }
    if (direction == u"cw" || direction == u"ccw") {
        pose.heading = normalized_angle(pose.heading + (direction == u"cw" ? amount : -amount));
        return;
    }
    const double offset = direction == u"right" ? 90 : direction == u"back" ? 180 : direction == u"left" ? 270 : 0;
    const double facing = pose.headless ? pose.headless_reference : pose.heading;
    const double radians = normalized_angle(facing + offset) * std::numbers::pi / 180.0;
    // Angles run clockwise from the y axis, hence sine for x and cosine for y. Heading 90 with
    // "right 120 1000" gives 90 + 90 = 180, so y drops by 120 and x stays practically unchanged.
    pose.x += amount * std::sin(radians);
    pose.y += amount * std::cos(radians);
}

} // namespace drone_motion
