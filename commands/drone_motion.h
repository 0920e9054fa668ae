#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the drone is and which way it faces, in the simple model that both the controller simulator and the
// flight preview follow. Distances are in centimetres, angles in degrees.
struct DronePose {
    bool motors_on = false;
    bool airborne = false;
    double height = 0;
    double x = 0;       // to the right of where the drone started, seen from behind it
    double y = 0;       // ahead of where the drone started
    double heading = 0; // 0..360, clockwise from the direction it faced at the start
    bool headless = false;
    double headless_reference = 0; // the heading that "forward" means in headless mode

    bool operator==(const DronePose&) const = default;
};

// A movement command "up 120 1000": the direction, the lever value and the time.
struct Movement {
    QString direction;
    int lever = 0;
    int time_ms = 0;

    // "cw" and "ccw" turn lever * time / 1000 degrees; the other movements travel lever * time / 1000 cm.
    double amount() const { return lever * (time_ms / 1000.0); }
};

namespace drone_motion {

inline constexpr double takeoff_height = 100;
inline constexpr int max_lever = 1000;
inline constexpr int max_time_ms = 60000;

// The eight movement names: up, down, ccw, cw, forward, back, left, right.
bool is_movement_name(const QString& name);
// A movement's words ("up", "120", "1000") as the controller reads them: three words, the lever 1..1000 and the
// time 1..60000 ms written in decimal digits only. Nothing when the words are not such a movement.
std::optional<Movement> read_movement(const QStringList& words);

void take_off(DronePose& pose);
void land(DronePose& pose);
void stop_motors(DronePose& pose);
void toggle_headless(DronePose& pose);
void reset_gyro(DronePose& pose);
// Moves an airborne drone; on the ground nothing moves.
void move(DronePose& pose, const Movement& movement);

} // namespace drone_motion
