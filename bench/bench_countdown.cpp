// The countdown's error: how far the end of a 7.0 s countdown is from 7.0 s.
//
//   deadline timer    the flight session's countdown: every 50 ms step is due at a fixed offset from the
//                     start, served by the event loop while it also draws each displayed value
//   sleeping steps    the way a worker thread used to count down: 140 sleeps of 50 ms, each followed by a
//                     posted display, so every sleep's overshoot adds up
//
// Usage: bench_countdown [runs]   (default 5; each run takes 7 s per method)

#include "bench/build_info.h"
#include "flight/countdown_timer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double countdown_seconds = 7.0;

double deadline_timer_end_ms() {
    CountdownTimer countdown(50ms);
    QEventLoop loop;
    QObject::connect(&countdown, &CountdownTimer::finished, &loop, &QEventLoop::quit);
    int shown = 0;
    QObject::connect(&countdown, &CountdownTimer::shown, [&shown](qint64) { ++shown; });
    const auto started = Clock::now();
    countdown.start(countdown_seconds);
    loop.exec();
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

double sleeping_steps_end_ms() {
    QEventLoop loop;
    int shown = 0;
    const auto started = Clock::now();
    std::thread worker([&] {
        for (qint64 remaining = qint64(countdown_seconds * 1000); remaining >= 0; remaining -= 50) {
            QMetaObject::invokeMethod(
                &loop, [&shown] { ++shown; }, Qt::QueuedConnection);
            if (remaining <= 0)
                break;
            std::this_thread::sleep_for(50ms);
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    worker.join();
    return ms;
}

void report(const char* name, std::vector<double> end_ms) {
    std::vector<double> errors;
    for (double ms : end_ms)
        errors.push_back(std::abs(ms - countdown_seconds * 1000));
    std::sort(errors.begin(), errors.end());
    std::printf("%-16s  error p50 %7.2f ms   max %7.2f ms   (%zu runs)\n", name, errors[errors.size() / 2],
                errors.back(), errors.size());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    print_build_line();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> deadline, sleeping;
    for (int i = 0; i < runs; ++i) {
        deadline.push_back(deadline_timer_end_ms());
        sleeping.push_back(sleeping_steps_end_ms());
    }
    std::printf("A 7.0 s countdown's end against 7.0 s:\n");
    report("deadline timer", deadline);
    report("sleeping steps", sleeping);
    return 0;
}
