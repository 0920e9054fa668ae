#include "flight/countdown_timer.h"

#include "commands/countdown.h"

#include <QTimer>

CountdownTimer::CountdownTimer(std::chrono::milliseconds tick, QObject* parent)
    : QObject(parent), tick(tick), timer(new QTimer(this)) {
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, &CountdownTimer::step);
}

void CountdownTimer::start(double seconds) {
    ++generation;
    running = true;
    started = std::chrono::steady_clock::now();
    start_ms = countdown_start_ms(seconds);
    steps_done = 0;
    if (start_ms < 0) {
        finish_soon();
        return;
    }
    step();
}

void CountdownTimer::cancel() {
    if (!running)
        return;
    timer->stop();
    finish_soon();
}

// finished() never comes from inside start() or cancel(), and a countdown started again before it came
// does not get it.
void CountdownTimer::finish_soon() {
    running = false;
    QMetaObject::invokeMethod(
        this,
        [this, ending = generation] {
            if (ending == generation && !running)
                emit finished();
        },
        Qt::QueuedConnection);
}

// Step k shows start - 50k and is due k ticks after the start.
void CountdownTimer::step() {
    if (!running)
        return;
    const qint64 remaining = start_ms - countdown_step_ms * steps_done;
    if (remaining < 0) {
        finish_soon();
        return;
    }
    emit shown(remaining);
    if (!running) // a receiver cancelled
        return;
    if (remaining == 0) {
        finish_soon();
        return;
    }
    ++steps_done;
    const auto due = started + tick * steps_done;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    timer->start(int(std::max<qint64>(0, left.count())));
}
