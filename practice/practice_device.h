#pragma once

#include "link/port_device.h"
#include "practice/drone_flight.h"

#include <QString>

#include <chrono>
#include <deque>

class PracticeDroneWatch;
class QTimer;

// The name that opens the practice controller instead of a serial port.
inline const QString practice_port_name = QStringLiteral("simulator");

// True for the practice controller's name, whatever its case and the blanks around it.
bool is_practice_port_name(const QString& name);

// A controller with a virtual drone behind it, inside the program: no port, no other process. It answers every
// command ended by CR with one line ended by CR LF, the way the drone's model decides, a moment later as a real
// controller does; the emergency stop gets no answer. Timers on the thread it lives in deliver the answers and
// let the drone's battery drain between commands, a percent at a time, until it lands the drone when empty.
class PracticeDevice : public PortDevice {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds answer_delay{40};
    // A longer command is cut there, as the controller's own buffer would.
    static constexpr qsizetype max_command_bytes = 256;

    explicit PracticeDevice(QObject* parent = nullptr);

    bool open(qint32 baud_rate, OpenError* error) override;
    bool is_open() const override { return open_flag; }
    bool write(const QByteArray& bytes, QString* error) override;
    qint64 bytes_available() const override { return output.size(); }
    QByteArray read_all() override;
    void close() override;

signals:
    // The drone's flight, told on opening and at once whenever a command has changed it.
    void flight_changed(const DroneFlight& flight);
    // A command came in (without its CR), before it is answered; the emergency stop too.
    void command_received(const QString& command);

private:
    using Clock = std::chrono::steady_clock;
    struct Answer {
        Clock::time_point due;
        QByteArray line;
    };

    void take_command(const QByteArray& command);
    void send_due_answers();
    void schedule_next_answer();
    void drain_battery();
    void schedule_battery_step();

    PracticeDrone drone;
    bool open_flag = false;
    QByteArray command_line;
    bool command_too_long = false;
    std::deque<Answer> answers; // in the order they go out
    QTimer* answer_timer;
    QTimer* battery_timer;
    QByteArray output; // answered and not read yet
};

// Makes practice controllers for a link; each hands its drone's flight and the commands it receives over to
// watch, when there is one. The watch must outlive every link opened with the factory.
PortDeviceFactory practice_device_factory(PracticeDroneWatch* watch = nullptr);
