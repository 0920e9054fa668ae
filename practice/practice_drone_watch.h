#pragma once

#include "i18n/language_table.h"
#include "practice/drone_flight.h"

#include <QObject>

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>

class QTimer;

// The practice drone as the thread it lives on sees it, the window's. The practice controller on the link's I/O
// thread hands each change of its drone's flight over; the watch tells the drone's state at once and then, while
// the drone moves, every tick until it is still. Nothing runs while the drone is still.
class PracticeDroneWatch : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds tick{100};

    explicit PracticeDroneWatch(QObject* parent = nullptr);

    // Any thread: the drone's newest flight. The watch takes a copy over to its own thread.
    void hand_over(const DroneFlight& flight);

    // Any thread: a command the practice controller received. The watch tells it on its own thread
    // (command_heard), in the order heard.
    void hear(const QString& command);

    // The link to the drone is closed: the watch stops ticking and drops what it was handed and not yet took.
    void forget();

    // The flight taken over last, for a view that samples it at moments of its own.
    const DroneFlight& flight() const { return current; }
    DroneMoment now() const;
    // The ticks run: the drone is on its way.
    bool is_ticking() const;

signals:
    void drone_changed(const DroneMoment& moment);
    // A new flight was taken over (a command changed where the drone goes); a view samples it itself.
    void flight_changed(const DroneFlight& flight);
    // What went down the wire to the practice controller, command by command (without the CR).
    void command_heard(const QString& command);
    // The battery went down to a lower level (low, very low, empty): told once for each level on the way.
    void battery_level_reached(BatteryLevel level);

private:
    void take_handed();
    void tell_heard();
    void tell();
    void tell_battery_level(const DroneState& state);

    std::mutex mutex;
    std::optional<DroneFlight> handed; // guarded by mutex: handed over and not taken yet
    std::deque<QString> heard;         // guarded by mutex: heard and not told yet
    DroneFlight current;
    BatteryLevel told_level = BatteryLevel::good;
    QTimer* ticker;
};

// The practice drone's state line in the language d: whether it moves, flies or stands and with the motors on or
// off, then its height, position, heading and battery, and a warning when the battery is low.
QString practice_drone_line(const TextTable& d, const DroneMoment& moment);
// The activity log's line for a battery level reached; none for a good battery.
QString practice_battery_log_line(const TextTable& d, BatteryLevel level);
