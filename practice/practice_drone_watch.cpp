#include "practice/practice_drone_watch.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

PracticeDroneWatch::PracticeDroneWatch(QObject* parent) : QObject(parent), ticker(new QTimer(this)) {
    ticker->setSingleShot(true);
    connect(ticker, &QTimer::timeout, this, &PracticeDroneWatch::tell);
}

// The copy is made and taken under the standard library's mutex, which ThreadSanitizer sees; only a bare call,
// with nothing in it, goes through Qt's event queue.
void PracticeDroneWatch::hand_over(const DroneFlight& flight) {
    {
        const std::lock_guard lock(mutex);
        handed = flight;
    }
    QMetaObject::invokeMethod(this, &PracticeDroneWatch::take_handed, Qt::QueuedConnection);
}

void PracticeDroneWatch::take_handed() {
    std::optional<DroneFlight> taken;
    {
        const std::lock_guard lock(mutex);
        taken = std::exchange(handed, std::nullopt);
    }
    if (!taken)
        return; // an earlier call took it already
    current = std::move(*taken);
    emit flight_changed(current);
    tell();
}

void PracticeDroneWatch::hear(const QString& command) {
    {
        const std::lock_guard lock(mutex);
        heard.push_back(command);
    }
    QMetaObject::invokeMethod(this, &PracticeDroneWatch::tell_heard, Qt::QueuedConnection);
}

void PracticeDroneWatch::tell_heard() {
    std::deque<QString> told;
    {
        const std::lock_guard lock(mutex);
        told.swap(heard);
    }
    for (const QString& command : told)
        emit command_heard(command);
}

void PracticeDroneWatch::forget() {
    {
        const std::lock_guard lock(mutex);
        handed.reset();
    }
    ticker->stop();
    current = DroneFlight();
    told_level = BatteryLevel::good;
}

DroneMoment PracticeDroneWatch::now() const {
    return current.at(DroneFlight::Clock::now());
}

bool PracticeDroneWatch::is_ticking() const {
    return ticker->isActive();
}

// The next tick comes after the usual interval or when the drone comes to rest, whichever is first, so the last
// tick tells where it stopped.
void PracticeDroneWatch::tell() {
    const DroneFlight::Clock::time_point now = DroneFlight::Clock::now();
    const DroneMoment moment = current.at(now);
    emit drone_changed(moment);
    tell_battery_level(moment.state);
    const DroneFlight::Clock::time_point still = current.settles_at();
    if (now >= still) {
        ticker->stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(still - now);
    ticker->start(std::min(tick, left));
}

// A fuller battery (a new connection) starts the warnings anew.
void PracticeDroneWatch::tell_battery_level(const DroneState& state) {
    const BatteryLevel level = battery_level(state);
    while (told_level < level) {
        told_level = BatteryLevel(int(told_level) + 1);
        emit battery_level_reached(told_level);
    }
    told_level = level;
}

namespace {

// The level's part of its text keys: "pr_" and it ends the state line, "pr_log_" and it is the log's line.
QString battery_key(BatteryLevel level) {
    static const QString parts[] = {QString(), u"bat_low"_s, u"bat_very_low"_s, u"bat_empty"_s};
    return parts[int(level)];
}

} // namespace

QString practice_battery_log_line(const TextTable& d, BatteryLevel level) {
    return level == BatteryLevel::good ? QString() : d[u"pr_log_"_s + battery_key(level)];
}

QString practice_drone_line(const TextTable& d, const DroneMoment& moment) {
    const DroneState& state = moment.state;
    const QString activity = state.airborne ? d[moment.moving ? u"pr_moving"_s : u"pr_hovering"_s]
                                            : d[state.motors_on ? u"pr_motors_on"_s : u"pr_motors_off"_s];
    const auto whole = [](double value) { return QString::number(std::lround(value)); };
    const long heading = (std::lround(state.heading) % 360 + 360) % 360;
    const QString line = d[u"pr_state"_s].arg(activity, whole(state.height), whole(state.x), whole(state.y),
                                              QString::number(heading), QString::number(battery_percent(state)));
    const BatteryLevel level = battery_level(state);
    return level == BatteryLevel::good ? line : line + u" · "_s + d[u"pr_"_s + battery_key(level)];
}
