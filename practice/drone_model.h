#pragma once

#include "commands/drone_motion.h"

#include <QString>

#include <chrono>
#include <optional>

// The answer by which the controller takes a command.
inline const QString sim_answer_good = QStringLiteral("instruction good!");

// What the virtual drone is doing: where it is (the motion model the flight preview follows too) and the rest
// of its state.
struct DroneState : DronePose {
    int speed_step = 1;
    int led_index = 0;
    bool bound = false;
    double battery = 100; // percent

    bool operator==(const DroneState&) const = default;
};

// How low the battery is, by the whole percentage "battery?" reports: low at 20 % and below, very low at 10 %
// and below, empty at 0 %, where the drone lands by itself and flies no more.
enum class BatteryLevel { good, low, very_low, empty };

// The virtual drone behind the controller: decides each command's answer and changes the state.
// A movement "cw N T" turns N * T / 1000 degrees; the other movements travel N * T / 1000 cm.
class DroneModel {
public:
    static constexpr double takeoff_height = drone_motion::takeoff_height;
    static constexpr int led_patterns = 4;
    static constexpr double battery_drain_per_second = 0.2; // while the motors run: 100 % lasts 500 s

    explicit DroneModel(bool strict = false, double battery = 100);

    // The answer to one command (without line ending); nothing for "emergency", which is never answered.
    // Only commands answered "instruction good!" change the state.
    std::optional<QString> apply(const QString& command);

    // Lets time pass: the battery drains while the motors run. At 0 % the drone lands by itself and its motors
    // stop; from then on it refuses to start, take off or move.
    void advance(std::chrono::milliseconds elapsed);
    // How long the motors must still run until the battery shows one percent less; nothing while they are off.
    std::optional<std::chrono::milliseconds> time_to_next_percent() const;
    // The emergency stop on the drone's way somewhere: it stays where it was, motors off, on the ground.
    void stop_at(const DronePose& where);

    const DroneState& state() const { return drone; }
    bool is_strict() const { return strict; }
    void set_strict(bool on) { strict = on; }

private:
    std::optional<QString> apply_simple(const QString& command);
    QString apply_speed(const QStringList& words);
    QString apply_movement(const QStringList& words);
    QString refusal(const QString& reason) const;

    bool strict;
    DroneState drone;
};

// The battery as a whole percentage, the way "battery?" reports it.
int battery_percent(const DroneState& state);
BatteryLevel battery_level(const DroneState& state);
