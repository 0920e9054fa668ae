#pragma once

#include <QObject>

#include <chrono>

class QTimer;

// Counts a wait down on the thread that owns it, in steps of 50 ms of display: shows start, start - 50,
// ... while the value is above zero, then 0 when the wait is a multiple of 50 ms, and finishes one tick
// after the last value above zero. Every step is due at a fixed offset from the start, so a 7.0 s wait
// ends 7.0 s after it began however late the single steps were served.
class CountdownTimer : public QObject {
    Q_OBJECT

public:
    explicit CountdownTimer(std::chrono::milliseconds tick, QObject* parent = nullptr);

    // Starts counting seconds down and shows the first value at once; finished() comes on a later pass of
    // the event loop, at once when there is nothing to count (a negative or undefined wait).
    void start(double seconds);
    // Ends the countdown now: finished() follows on the next pass of the event loop; nothing more is shown.
    void cancel();
    bool is_running() const { return running; }

signals:
    void shown(qint64 remaining_ms);
    void finished();

private:
    void step();
    void finish_soon();

    std::chrono::milliseconds tick;
    QTimer* timer;
    std::chrono::steady_clock::time_point started;
    qint64 start_ms = 0;
    qint64 steps_done = 0;
    bool running = false;
    quint64 generation = 0; // one per start()
};
