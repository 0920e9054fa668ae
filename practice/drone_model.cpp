/*
 * Decides how the virtual drone answers a command and keeps its state, with no notion of a move
 * being under way: a movement is applied whole, at once. A command is split at blanks, its name is
 * looked up, and it then goes to the movement, speed or simple branch, which checks it before
 * changing anything. Time enters only through the battery, which the caller must drain by passing
 * in the elapsed milliseconds.
 */
#include "practice/drone_model.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

const QString answer_unknown = QStringLiteral("unknown command!");
const QString answer_bad_parameter = QStringLiteral("bad parameter!");

// The drone's refusal with an empty battery: it lands by itself and flies no more.
const QString reason_battery_empty = QStringLiteral("battery empty, the drone cannot fly");

const QStringList simple_names = {"start",    "off",    "takeoff",   "land",         "headless",
                                  "battery?", "funled", "gyroreset", "mapping_start"};

// What an empty battery refuses: the commands that spin the motors up.
bool needs_battery(const QString& name) {
    // Movements are not listed here because they check the battery themselves.
    return name == QLatin1String("start") || name == QLatin1String("takeoff");
}

} // namespace

DroneModel::DroneModel(bool strict, double battery) : strict(strict) {
    drone.battery = std::clamp(battery, 0.0, 100.0);
}

std::optional<QString> DroneModel::apply(const QString& command) {
    if (command == QLatin1String("emergency")) {
        drone_motion::stop_motors(drone);
        return std::nullopt;
    }
    const QStringList words = command.split(QLatin1Char(' '));
    // Splitting gives at least one word even for an empty command, so taking the first is valid;
    // the empty name is then unknown.
    const QString& name = words.first();
    const bool known =
        drone_motion::is_movement_name(name) || simple_names.contains(name) || name == QLatin1String("speed");
    if (!known)
        return answer_unknown;
    // Doubled, leading or trailing blanks are a fault of the sender, not something to guess around.
    if (words.contains(QString()))
        return answer_bad_parameter;
    if (drone_motion::is_movement_name(name))
        return apply_movement(words);
    if (name == QLatin1String("speed"))
        return apply_speed(words);
    // The simple commands take no parameters: "land 5" is a bad parameter, not a landing.
    if (words.size() > 1)
        return answer_bad_parameter;
    return apply_simple(name);
}

std::optional<QString> DroneModel::apply_simple(const QString& command) {
    // This holds in lenient mode too; the refusals about motors and being airborne below apply
    // only in strict mode.
    if (needs_battery(command) && drone.battery <= 0)
        return refusal(reason_battery_empty);
    if (command == QLatin1String("start")) {
        drone.motors_on = true;
    } else if (command == QLatin1String("off")) {
        drone_motion::stop_motors(drone);
    } else if (command == QLatin1String("takeoff")) {
        if (strict && !drone.motors_on)
            return refusal(QStringLiteral("motors are off, send start first"));
        if (strict && drone.airborne)
            return refusal(QStringLiteral("already airborne"));
        drone_motion::take_off(drone);
    } else if (command == QLatin1String("land")) {
        if (strict && !drone.airborne)
            return refusal(QStringLiteral("already on the ground"));
        drone_motion::land(drone);
    } else if (command == QLatin1String("headless")) {
        drone_motion::toggle_headless(drone);
    } else if (command == QLatin1String("battery?")) {
        return QStringLiteral("battery %1%").arg(battery_percent(drone));
    } else if (command == QLatin1String("funled")) {
        // Steps through 0, 1, 2, 3 and back to 0.
        drone.led_index = (drone.led_index + 1) % led_patterns;
    } else if (command == QLatin1String("gyroreset")) {
        drone_motion::reset_gyro(drone);
    } else if (command == QLatin1String("mapping_start")) {
        drone.bound = true;
    }
    return sim_answer_good;
}

QString DroneModel::apply_speed(const QStringList& words) {
    static const QStringList steps = {"1", "2", "3"};
    // Compared as text, so "02" or "4" is refused and the conversion below cannot fail.
    if (words.size() != 2 || !steps.contains(words[1]))
        return answer_bad_parameter;
    drone.speed_step = words[1].toInt();
    return sim_answer_good;
}

QString DroneModel::apply_movement(const QStringList& words) {
    // Parsed before the state is looked at, so a malformed movement is a bad parameter even when
    // the battery is empty.
    const std::optional<Movement> movement = drone_motion::read_movement(words);
    if (!movement)
        return answer_bad_parameter;
    if (drone.battery <= 0)
        return refusal(reason_battery_empty);
    if (strict && !drone.airborne)
        return refusal(QStringLiteral("the drone is on the ground"));
    drone_motion::move(drone, *movement); // on the ground nothing moves
    return sim_answer_good;
}

QString DroneModel::refusal(const QString& reason) const {
    return QStringLiteral("refused (%1)").arg(reason);
}

void DroneModel::advance(std::chrono::milliseconds elapsed) {
    if (!drone.motors_on || elapsed.count() <= 0)
        return;
    // 5000 ms drain 5 * 0.2 = 1 percent. The floor at exactly 0 is what the tests for an empty
    // battery rely on.
    drone.battery = std::max(0.0, drone.battery - battery_drain_per_second * (elapsed.count() / 1000.0));
    if (drone.battery <= 0)
        drone_motion::stop_motors(drone); // a landing: down to the ground, then the motors stop
}

std::optional<std::chrono::milliseconds> DroneModel::time_to_next_percent() const {
    if (!drone.motors_on || drone.battery <= 0)
        return std::nullopt;
    // The shown percentage is rounded up, so it drops once the charge reaches the whole number
    // below. At 57.4 it shows 58, and 57.4 - 57 = 0.4 percent is left to drain, which takes 2000
    // ms; at exactly 100 it takes 5000 ms.
    const double to_drain = drone.battery - (battery_percent(drone) - 1);
    const auto ms = static_cast<long long>(std::ceil(to_drain / battery_drain_per_second * 1000));
    // At least 1 ms, so a caller that waits this long and asks again always lets some time pass.
    return std::chrono::milliseconds(std::max(1LL, ms));
}

void DroneModel::stop_at(const DronePose& where) {
    // Only the pose part is replaced; battery, speed step, LED and binding stay. The pose brings
    // its own motor state along, so the motors must be stopped after the copy, not before.
    static_cast<DronePose&>(drone) = where;
    drone_motion::stop_motors(drone);
}

int battery_percent(const DroneState& state) {
    // Rounded up so that 0 is shown only when nothing is left: 0.3 still reads 1.
    return static_cast<int>(std::ceil(state.battery));
}

// Judged by the rounded percentage, so the level agrees with the number shown: 10.2 reads 11 and
// is low, not yet very low.
BatteryLevel battery_level(const DroneState& state) {
    const int percent = battery_percent(state);
    if (percent <= 0)
        return BatteryLevel::empty;
    if (percent <= 10)
        return BatteryLevel::very_low;
    if (percent <= 20)
        return BatteryLevel::low;
    return BatteryLevel::good;
}
