#pragma once

#include "commands/queue_item.h"
#include "flight/timing.h"
#include "practice/drone_flight.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <memory>

class CommandList;
class CountdownTimer;
class QTimer;

// The speeds a rehearsal flies at: every wait, settling pause and movement takes 1/speed of its time.
inline constexpr std::array<int, 3> rehearsal_speeds{1, 2, 4};

bool is_rehearsal_speed(int speed);

// What one item of the list takes in a rehearsal: its countdown, then, for a command, the settling pause.
struct RehearsalStepTimes {
    std::chrono::milliseconds countdown{0};
    std::chrono::milliseconds settling{0};

    bool operator==(const RehearsalStepTimes&) const = default;
};

// The times of a run's item (Timing's settling pause after every command, none after a pause), divided by speed.
RehearsalStepTimes rehearsal_step_times(const QueueItem& item, int speed, const Timing& timing = {});

enum class RehearsalEnd {
    completed, // every line was flown
    refused,   // the practice drone refused a line: the rehearsal ended there
    stopped,   // the operator stopped it, or the emergency stop did
};

// Flies a copy of the command list on a practice drone of its own, strict as a real drone (no movement on the
// ground, no second landing, no take-off with the motors off), without any link: the controller the program
// is connected to never hears of it. Item by item as a run goes: the line starts, its command is taken by the
// drone, the countdown runs, the drone's answer is judged, the drone settles; all of it `speed` times as fast.
// A refused command ends the rehearsal on its line. Runs on the thread that owns it, driven by timers.
class Rehearsal : public QObject {
    Q_OBJECT

public:
    using Clock = DroneFlight::Clock;

    explicit Rehearsal(const CommandList& list, Timing timing = {}, QObject* parent = nullptr);
    ~Rehearsal() override;

    // False with an empty list, a speed not in rehearsal_speeds, or while one runs.
    bool start(int speed);
    // Ends it where it is; the drone finishes the command it took, as a real one would.
    void stop();
    // Ends it where it is; the drone's motors stop and it drops to the ground where it was.
    void emergency_stop();

    bool is_running() const { return running != nullptr; }
    int speed() const { return flying_speed; }
    // The item being flown, or -1.
    qsizetype running_index() const;
    // The newest item's times, and when its command reached the drone (for a pause: when it began).
    RehearsalStepTimes step_times() const { return current_times; }
    Clock::time_point step_started_at() const { return current_start; }

    // The rehearsal's drone: still where the last rehearsal left it after the end, until the next starts.
    const DroneFlight& flight() const { return drone->flight(); }

signals:
    void started(int speed);
    void item_started(qsizetype index);
    void countdown_shown(qint64 remaining_ms);
    void settling_started(qsizetype index);
    void item_ended(qsizetype index);
    // The drone refused the line at index with this answer; ended(refused) follows.
    void item_refused(qsizetype index, const QString& answer);
    // The drone's flight changed: a command was taken, or it was stopped.
    void flight_changed(const DroneFlight& flight);
    void ended(RehearsalEnd end);

private:
    struct Run;

    void next_item(const std::shared_ptr<Run>& run);
    void judge(const std::shared_ptr<Run>& run, const QueueItem& item, const std::optional<QString>& answer);
    void item_done(const std::shared_ptr<Run>& run);
    void end(RehearsalEnd how);
    void stop_timers();
    void later(std::function<void()> step);

    const CommandList& list;
    Timing timing;
    std::unique_ptr<PracticeDrone> drone;
    std::shared_ptr<Run> running;
    int flying_speed = 1;
    RehearsalStepTimes current_times;
    Clock::time_point current_start;
    CountdownTimer* countdown;
    QTimer* settling;
};
