// The first-frame probe, linked only into the start-up benchmark's copies of the program and of the bare
// window. When the application object is built it starts watching every event; the first time a top-level
// window is exposed or asked to update and that paints it, the frame has been drawn and flushed. It then
// prints one line with the moment (CLOCK_MONOTONIC), the time since the process started and the peak
// resident memory, with the processor time the process has used by then (which a busy machine stretches
// less than the elapsed time):
//
//   first_frame monotonic_ns=<ns> since_start_ms=<ms> cpu_ms=<ms> vmhwm_kb=<kB>
//
// and, once the work the program leaves for after its first frame has had time to run, a second line with
// the peak resident memory by then, after which the application quits:
//
//   settled vmhwm_kb=<kB>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Long enough for the work queued behind the first frame (port discovery) to finish.
constexpr std::chrono::milliseconds settle_time{400};

long long clock_ns(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Field 22 of /proc/self/stat: the process's start, in clock ticks since boot.
double process_age_ms() {
    std::ifstream stat("/proc/self/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name (field 2) may hold spaces; the fields after it start past its closing parenthesis.
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
    }
    const double started_ms = std::stod(field) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<double>(clock_ns(CLOCK_BOOTTIME)) / 1e6 - started_ms;
}

long peak_resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

class FirstFrameProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (seen_frame)
            return false;
        if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            top_level_painted = true;
        if (!watched->isWindowType() || (event->type() != QEvent::Expose && event->type() != QEvent::UpdateRequest))
            return false;
        // Deliver the event here, so that the frame it paints is flushed before the clock is read.
        top_level_painted = false;
        watched->event(event);
        if (top_level_painted)
            report_first_frame();
        return true;
    }

private:
    void report_first_frame() {
        seen_frame = true;
        const long long now_ns = clock_ns(CLOCK_MONOTONIC);
        std::printf("first_frame monotonic_ns=%lld since_start_ms=%.1f cpu_ms=%.1f vmhwm_kb=%ld\n", now_ns,
                    process_age_ms(), static_cast<double>(clock_ns(CLOCK_PROCESS_CPUTIME_ID)) / 1e6,
                    peak_resident_kb());
        std::fflush(stdout);
        QTimer::singleShot(settle_time, qApp, [] {
            std::printf("settled vmhwm_kb=%ld\n", peak_resident_kb());
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

    bool seen_frame = false;
    bool top_level_painted = false;
};

void install_first_frame_probe() {
    qApp->installEventFilter(new FirstFrameProbe(qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install_first_frame_probe)
