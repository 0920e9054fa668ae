/*
 * Keeps the state of a virtual drone and turns text commands into state changes and answers. A
 * command is split at blanks, its name is checked before its parameters, and one of three handlers
 * carries it out. In strict mode, commands that do not fit the state are refused with a reason and
 * change nothing; otherwise they are accepted. Time passes through a separate call that drains the
 * battery, so the caller has to report elapsed time before it applies a command.
 */
#include "tools/sim/drone_model.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const QString answer_unknown = QStringLiteral("unknown command!");
const QString answer_bad_parameter = QStringLiteral("bad parameter!");

const QStringList movement_names = {"up", "down", "ccw", "cw", "forward", "back", "left", "right"};
const QStringList simple_names = {"start",    "off",    "takeoff",   "land",         "headless",
                                  "battery?", "funled", "gyroreset", "mapping_start"};

constexpr int max_lever = 1000;
constexpr int max_time_ms = 60000;

// A parameter as the controller reads it: decimal digits only, within 1..max.
std::optional<int> parse_parameter(const QString& word, int max) {
    // Six digits cannot overflow an int. Signs are refused, leading zeros count towards the
    // length: "000050" is 50, "0000050" is refused.
    if (word.isEmpty() || word.size() > 6 ||
        !std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    const int value = word.toInt();
    if (value < 1 || value > max)
        return std::nullopt;
    return value;
}

double normalized_angle(double degrees) {
    // fmod keeps the sign of its input, so -90 stays -90 and becomes 270 below; 370 becomes 10.
    const double angle = std::fmod(degrees, 360.0);
    return angle < 0 ? angle + 360.0 : angle;
}

} // namespace

DroneModel::DroneModel(bool strict, double battery) : strict(strict) {
    drone.battery = std::clamp(battery, 0.0, 100.0);
}

std::optional<QString> DroneModel::apply(const QString& command) {
    // No value means that no answer is sent. The whole text is compared before splitting, so
    // "emergency" with a trailing blank is an unknown command.
    if (command == QLatin1String("emergency")) {
        stop_motors();
        return std::nullopt;
    }
    const QStringList words = command.split(QLatin1Char(' '));
    // split() yields at least one word, so first() is valid even for an empty command. With a
    // leading blank that word is empty, and " land" counts as unknown.
    const QString& name = words.first();
    const bool known = movement_names.contains(name) || simple_names.contains(name) || name == QLatin1String("speed");
    if (!known)
        return answer_unknown;
    // Doubled, leading or trailing blanks are a fault of the sender, not something to guess around.
    if (words.contains(QString()))
        return answer_bad_parameter;
    if (movement_names.contains(name))
        return apply_movement(words);
    if (name == QLatin1String("speed"))
        return apply_speed(words);
    if (words.size() > 1)
        return answer_bad_parameter;
    return apply_simple(name);
}

std::optional<QString> DroneModel::apply_simple(const QString& command) {
    const bool battery_empty = drone.battery <= 0;
    if (command == QLatin1String("start")) {
        if (strict && battery_empty)
            return refusal(QStringLiteral("battery empty"));
        drone.motors_on = true;
    } else if (command == QLatin1String("off")) {
        stop_motors();
    } else if (command == QLatin1String("takeoff")) {
        if (strict && !drone.motors_on)
            return refusal(QStringLiteral("motors are off, send start first"));
        if (strict && drone.airborne)
            return refusal(QStringLiteral("already airborne"));
        if (strict && battery_empty)
            return refusal(QStringLiteral("battery empty"));
        // Outside strict mode a takeoff needs no "start" before it, so the motors are switched on
        // here.
        drone.motors_on = true;
        drone.airborne = true;
        // A repeated takeoff in the air does not pull a higher drone down.
        drone.height = std::max(drone.height, takeoff_height);
    } else if (command == QLatin1String("land")) {
        if (strict && !drone.airborne)
            return refusal(QStringLiteral("already on the ground"));
        // The motors stay on: the battery goes on draining, and a new takeoff needs no "start".
        drone.airborne = false;
        drone.height = 0;
    } else if (command == QLatin1String("headless")) {
        drone.headless = !drone.headless;
        // Taken on each toggle, so switching headless on makes the present heading the reference
        // for later movements.
        drone.headless_reference = drone.heading;
    } else if (command == QLatin1String("battery?")) {
        return QStringLiteral("battery %1%").arg(battery_percent(drone));
    } else if (command == QLatin1String("funled")) {
        drone.led_index = (drone.led_index + 1) % led_patterns;
    } else if (command == QLatin1String("gyroreset")) {
        drone.headless_reference = drone.heading;
    } else if (command == QLatin1String("mapping_start")) {
        drone.bound = true;
    }
    return sim_answer_good;
}

QString DroneModel::apply_speed(const QStringList& words) {
    // Compared as text, so "01" and "+2" are refused.
    static const QStringList steps = {"1", "2", "3"};
    if (words.size() != 2 || !steps.contains(words[1]))
        return answer_bad_parameter;
    drone.speed_step = words[1].toInt();
    return sim_answer_good;
}

QString DroneModel::apply_movement(const QStringList& words) {
    if (words.size() != 3)
        return answer_bad_parameter;
    const std::optional<int> lever = parse_parameter(words[1], max_lever);
    const std::optional<int> time_ms = parse_parameter(words[2], max_time_ms);
    if (!lever || !time_ms)
        return answer_bad_parameter;
    // Comes after the parameter checks, so a malformed movement is reported on the ground too.
    if (!drone.airborne) {
        if (strict)
            return refusal(QStringLiteral("the drone is on the ground"));
        return sim_answer_good; // on the ground nothing moves
    }
    // Lever times seconds: lever 50 for 500 ms gives 25, used as degrees for turns and as distance
    // otherwise. Dividing by 1000.0 keeps fractions of a second.
    move(words[0], *lever * (*time_ms / 1000.0));
    return sim_answer_good;
}

QString DroneModel::refusal(const QString& reason) const {
    return QStringLiteral("refused (%1)").arg(reason);
}

void DroneModel::move(const QString& direction, double amount) {
    if (direction == QLatin1String("up")) {
        drone.height += amount;
        return;
    }
    if (direction == QLatin1String("down")) {
        // Stops at the ground without landing: the drone stays airborne at height 0.
        drone.height = std::max(0.0, drone.height - amount);
        return;
    }
    if (direction == QLatin1String("cw") || direction == QLatin1String("ccw")) {
        drone.heading = normalized_angle(drone.heading + (direction == QLatin1String("cw") ? amount : -amount));
        return;
    }
    // Clockwise offset from the facing direction; "forward" is the remaining case with 0.
    const double offset = direction == QLatin1String("right")  ? 90
                          : direction == QLatin1String("back") ? 180
                          : direction == QLatin1String("left") ? 270
                                                               : 0;
    const double facing = drone.headless ? drone.headless_reference : drone.heading;
    const double radians = normalized_angle(facing + offset) * std::numbers::pi / 180.0;
    // Heading 0 points along y and 90 along x, hence sine for x and cosine for y. At heading 90,
    // "back" gives 270 and lowers x by the amount.
    drone.x += amount * std::sin(radians);
    drone.y += amount * std::cos(radians);
}

void DroneModel::stop_motors() {
    drone.motors_on = false;
    drone.airborne = false;
    drone.height = 0;
}

// An empty battery stops the motors in either mode, which also puts a flying drone on the ground
// at once.
void DroneModel::advance(std::chrono::milliseconds elapsed) {
    if (!drone.motors_on || elapsed.count() <= 0)
        return;
    drone.battery = std::max(0.0, drone.battery - battery_drain_per_second * (elapsed.count() / 1000.0));
    if (drone.battery <= 0)
        stop_motors();
}

int battery_percent(const DroneState& state) {
    // Rounded up, so 0.2 reads as 1 and 0 is reported just for an empty battery.
    return static_cast<int>(std::ceil(state.battery));
}
