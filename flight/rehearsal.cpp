/*
 * Steps through a copied command list as a chain of timer callbacks: next_item hands the command
 * to the practice drone and starts a countdown, whose end leads through judge and the settling
 * timer to item_done, which moves on. A pause goes from its countdown straight to item_done. The
 * shared Run holds the position and an active flag, so a step left over from a stopped run does
 * nothing. The drone outlives the run, so its last flight can still be read.
 */
#include "flight/rehearsal.h"

#include "coding/command_list.h"
#include "flight/countdown_timer.h"
#include "link/answer.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

bool is_rehearsal_speed(int speed) {
    return std::ranges::find(rehearsal_speeds, speed) != rehearsal_speeds.end();
}

RehearsalStepTimes rehearsal_step_times(const QueueItem& item, int speed, const Timing& timing) {
    using std::chrono::milliseconds;
    // A negative, infinite or NaN wait counts as none, because llround has no usable result for
    // the last two. A wait of 1.5 s at speed 4 gives 1500 / 4 = 375 ms.
    const double wait_ms = std::isfinite(item.wait) ? std::max(0.0, item.wait * 1000.0) : 0.0;
    RehearsalStepTimes times;
    times.countdown = milliseconds(std::llround(wait_ms / speed));
    // With the default timing, 50 ms * 60 ticks / 4 settles for 750 ms at speed 4.
    if (item.cmd != internal_delay_cmd)
        times.settling = timing.tick * timing.settle_ticks / speed;
    return times;
}

// One rehearsal: its own copy of the list, so that it flies what was there when it began.
struct Rehearsal::Run {
    QList<QueueItem> items;
    qsizetype index = 0;
    bool active = true;
    CountdownTimer* countdown = nullptr;
};

Rehearsal::Rehearsal(const CommandList& list, Timing timing, QObject* parent)
    : QObject(parent), list(list), timing(timing), drone(std::make_unique<PracticeDrone>(Clock::now(), true)),
      settling(new QTimer(this)) {
    settling->setSingleShot(true);
    settling->setTimerType(Qt::PreciseTimer);
}

Rehearsal::~Rehearsal() = default;

qsizetype Rehearsal::running_index() const {
    return running ? running->index : -1;
}

bool Rehearsal::start(int speed) {
    if (running || list.is_empty() || !is_rehearsal_speed(speed))
        return false;
    flying_speed = speed;
    drone = std::make_unique<PracticeDrone>(Clock::now(), true, speed);
    auto run = std::make_shared<Run>();
    run->items = list.items();
    running = run;
    emit started(speed);
    emit flight_changed(drone->flight());
    // Queued, so that start has returned true before the first item_started goes out.
    later([this, run] { next_item(run); });
    return true;
}

void Rehearsal::stop() {
    if (!running)
        return;
    const qsizetype index = running->index;
    stop_timers();
    emit item_ended(index);
    end(RehearsalEnd::stopped);
}

void Rehearsal::emergency_stop() {
    if (!running)
        return;
    // Listeners get the changed flight while the rehearsal still counts as running; ended comes
    // last, out of stop.
    drone->take(u"emergency"_s, Clock::now());
    emit flight_changed(drone->flight());
    stop();
}

void Rehearsal::stop_timers() {
    // This flag is what halts a first step still queued by start, which no timer holds.
    running->active = false;
    if (running->countdown) {
        running->countdown->disconnect(this); // a step already due must not show after the stop
        running->countdown->deleteLater();
        running->countdown = nullptr;
    }
    settling->stop();
    settling->disconnect(this);
}

void Rehearsal::next_item(const std::shared_ptr<Run>& run) {
    if (!run->active)
        return;
    if (run->index >= run->items.size()) {
        end(RehearsalEnd::completed);
        return;
    }
    const QueueItem item = run->items[run->index];
    emit item_started(run->index);
    current_times = rehearsal_step_times(item, flying_speed, timing);
    current_start = Clock::now();
    const bool pause = item.cmd == internal_delay_cmd;
    std::optional<QString> answer;
    if (!pause) {
        // The drone answers at once, but the answer is held until the countdown has run out.
        answer = drone->take(item.cmd, current_start);
        emit flight_changed(drone->flight());
    }
    run->countdown = new CountdownTimer(timing.tick, this);
    connect(run->countdown, &CountdownTimer::shown, this, &Rehearsal::countdown_shown);
    connect(run->countdown, &CountdownTimer::finished, this, [this, run, item, pause, answer] {
        if (!run->active)
            return;
        // The timer is still emitting finished here, so it may only be deleted later.
        run->countdown->deleteLater();
        run->countdown = nullptr;
        if (pause)
            item_done(run);
        else
            judge(run, item, answer);
    });
    run->countdown->start(current_times.countdown.count() / 1000.0);
}

void Rehearsal::judge(const std::shared_ptr<Run>& run, const QueueItem& item, const std::optional<QString>& answer) {
    const QString said = answer.value_or(QString());
    if (!is_answer_accepted(item.cmd, said)) {
        run->active = false;
        emit item_refused(run->index, said);
        end(RehearsalEnd::refused);
        return;
    }
    emit settling_started(run->index);
    connect(settling, &QTimer::timeout, this, [this, run] {
        // Each item connects anew with its own run; a connection left in place would fire again at
        // the next item's timeout.
        settling->disconnect(this);
        item_done(run);
    });
    settling->start(current_times.settling);
}

void Rehearsal::item_done(const std::shared_ptr<Run>& run) {
    emit item_ended(run->index);
    ++run->index;
    next_item(run);
}

void Rehearsal::end(RehearsalEnd how) {
    // Cleared before the signal, so that a slot on ended sees no rehearsal running and can start
    // another.
    running = nullptr;
    emit ended(how);
}

void Rehearsal::later(std::function<void()> step) {
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}
