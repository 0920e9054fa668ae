/*
 * Plays a serial controller in memory: written bytes are gathered into commands, the drone takes
 * each one at its CR, and the answer waits in a queue until its delay is over, then moves to the
 * output buffer for reading. Two single-shot timers drive the rest, one set for the oldest waiting
 * answer, the other for the next battery percent. Both run on the event loop of the device's
 * thread, so without one no answer arrives. Each command or battery step publishes the flight and
 * sets the battery timer anew, since the motors may have started or stopped.
 */
#include "practice/practice_device.h"

#include "practice/practice_drone_watch.h"

#include <QTimer>

namespace {

const QString closed_text = QStringLiteral("port closed");

} // namespace

bool is_practice_port_name(const QString& name) {
    return name.trimmed().compare(practice_port_name, Qt::CaseInsensitive) == 0;
}

PracticeDevice::PracticeDevice(QObject* parent)
    : PortDevice(parent), drone(Clock::now()), answer_timer(new QTimer(this)), battery_timer(new QTimer(this)) {
    answer_timer->setSingleShot(true);
    connect(answer_timer, &QTimer::timeout, this, &PracticeDevice::send_due_answers);
    battery_timer->setSingleShot(true);
    // A coarse timer may come early, before the percent it waits for has gone.
    battery_timer->setTimerType(Qt::PreciseTimer);
    connect(battery_timer, &QTimer::timeout, this, &PracticeDevice::drain_battery);
}

bool PracticeDevice::open(qint32, OpenError*) {
    open_flag = true;
    // Each opening starts with a fresh drone and a full battery; the baud rate plays no part and
    // opening cannot fail.
    drone = PracticeDrone(Clock::now());
    emit flight_changed(drone.flight());
    schedule_battery_step();
    return true;
}

bool PracticeDevice::write(const QByteArray& bytes, QString* error) {
    if (!open_flag) {
        *error = closed_text;
        return false;
    }
    for (const char byte : bytes) {
        // Skipping LF lets a sender end its lines with CR LF as well as CR.
        if (byte == '\n')
            continue;
        if (byte != '\r') {
            // The partial command is a member, so a command may arrive spread over several writes.
            if (command_line.size() < max_command_bytes)
                command_line += byte;
            else
                command_too_long = true;
            continue;
        }
        if (!command_line.isEmpty())
            take_command(command_too_long ? command_line + "…" : command_line);
        command_line.clear();
        command_too_long = false;
    }
    return true;
}

void PracticeDevice::take_command(const QByteArray& command) {
    const Clock::time_point now = Clock::now();
    const QString text = QString::fromUtf8(command);
    emit command_received(text);
    const std::optional<QString> answer = drone.take(text, now);
    emit flight_changed(drone.flight());
    schedule_battery_step();
    if (!answer)
        return;
    answers.push_back({now + answer_delay, answer->toUtf8() + "\r\n"});
    // A running timer is already set for the front answer, which is due first because the delay is
    // the same for all.
    if (!answer_timer->isActive())
        schedule_next_answer();
}

void PracticeDevice::send_due_answers() {
    const Clock::time_point now = Clock::now();
    bool sent = false;
    // Answers that fell due together go out in one pass, with one signal for them all.
    while (!answers.empty() && answers.front().due <= now) {
        output += answers.front().line;
        answers.pop_front();
        sent = true;
    }
    schedule_next_answer();
    if (sent)
        emit ready_read();
}

void PracticeDevice::schedule_next_answer() {
    if (answers.empty())
        return;
    // Rounded up, so the timer is not set to fire before the answer is due; one already overdue
    // gets 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(answers.front().due - Clock::now());
    answer_timer->start(std::max<int>(0, int(left.count())));
}

void PracticeDevice::drain_battery() {
    drone.pass_time(Clock::now());
    emit flight_changed(drone.flight());
    schedule_battery_step();
}

void PracticeDevice::schedule_battery_step() {
    const std::optional<Clock::time_point> step = drone.next_battery_step();
    // With the motors off nothing drains, so the timer rests until a command starts them.
    if (!step) {
        battery_timer->stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*step - Clock::now());
    battery_timer->start(std::max<int>(0, int(left.count())));
}

QByteArray PracticeDevice::read_all() {
    // Hands over the whole buffer and leaves it empty, so nothing is read twice.
    return std::exchange(output, {});
}

void PracticeDevice::close() {
    open_flag = false;
    answer_timer->stop();
    battery_timer->stop();
    // Answers still waiting are dropped, so none turns up after a reopening.
    answers.clear();
    output.clear();
}

PortDeviceFactory practice_device_factory(PracticeDroneWatch* watch) {
    return [watch] {
        auto device = std::make_unique<PracticeDevice>();
        if (watch) {
            // The device itself is the context object, so the lambdas run on its thread and end
            // with it; the watch does its own crossing to the other thread.
            QObject::connect(device.get(), &PracticeDevice::flight_changed, device.get(),
                             [watch](const DroneFlight& flight) { watch->hand_over(flight); });
            QObject::connect(device.get(), &PracticeDevice::command_received, device.get(),
                             [watch](const QString& command) { watch->hear(command); });
        }
        return device;
    };
}
