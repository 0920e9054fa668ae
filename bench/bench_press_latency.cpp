// Press-to-wire latency: the time from a button press or the space key to the carriage return of the line it
// sends arriving at the controller's end of the serial line.
//
// Everything is measured twice in one call: on the machine as it is (idle, when nothing else runs), then with a
// load the benchmark starts itself, one busy-looping child process per core at normal priority, stopped at the
// end. An idle machine lets its processors sleep, and every hand-off from one thread to another then pays for
// waking one up; a busy one makes every thread wait for a turn. Each table is labelled with its state and the
// load average when it started.
//
// The real controller runs in its window (offscreen) on one side of a pseudo-terminal; on the other side a
// thread waits in poll() and stamps the arrival of every carriage return on the steady clock, which is
// compared with the stamp taken just before the press.
//
//   command                  "up" pressed in RC mode, by its button or by its key (W), every command
//                            answered at once
//   e-stop (space/button)    the emergency stop while another command's worker waits for an answer that
//                            never comes
//   e-stop, a run settling   the emergency stop (space) while a run of the list settles after an answered item
//   e-stop, the line busy    the emergency stop (space) pressed right after "up", while that line is on its way
//   reference                a bare write() of a line to the pseudo-terminal from the UI thread: what the
//                            line and this machine's scheduling cost without the program
//
// The e-stop's p99 is to stay within 3 times the bare write's p99 of the same run, a command press's within 5
// times.
//
// Then a controller that stops reading, its line full so that the device takes nothing:
//   stall                    the longest pause of the window's event loop while 20 presses of "up" and an
//                            emergency stop come at the pace of an operator (goal: none over 50 ms)
//   e-stop, line held        "up" pressed, the emergency stop 20 ms later, and the controller reads again
//                            200 ms after that: from the stop's press to its arrival, and what is left of it
//                            beyond the hold
//
// Usage: bench_press_latency [presses]   (presses per scenario, default 300)

#include "app/drone_controller.h"
#include "bench/build_info.h"
#include "coding/command_list.h"
#include "flight/flight_session.h"
#include "tests/support/pty_pair.h"
#include "tests/support/recording_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int default_presses = 300;
constexpr int warmup_presses = 3;
constexpr auto command_goal = 2000us;
constexpr auto emergency_goal = 1000us;
// The controller takes one RC-mode press per 0.2 s; the next press waits a little longer than that.
constexpr auto press_gate = 205ms;
constexpr auto emergency_spacing = 3ms;
// The unanswered command's worker waits through both emergency scenarios: a base plus a generous time per press.
constexpr auto blocked_read_base = 10s;
constexpr auto blocked_read_per_press = 20ms;
constexpr auto line_deadline = 2s;
constexpr double estop_ratio_goal = 3;
constexpr double command_ratio_goal = 5;
constexpr int wedged_presses = 20;
constexpr auto stall_goal = 50ms;
constexpr int held_rounds = 10;
constexpr auto estop_after_press = 20ms;
constexpr auto line_held = 200ms;

// A line as the controller's end of the line received it.
struct Arrival {
    Clock::time_point at;
    QByteArray line; // without the carriage return
};

// The controller's end of the pseudo-terminal: a thread that stamps every line's carriage return as it
// arrives and, when asked to, answers each command (not the emergency stop) at once.
class FarSide {
public:
    explicit FarSide(PtyPair& pty) : pty(pty), thread([this] { run(); }) {}
    ~FarSide() {
        stopping = true;
        thread.join();
    }

    void set_answering(bool answer) { answering = answer; }

    // The controller stops reading until released: its line fills up.
    void hold() { held_until = Clock::time_point::max().time_since_epoch().count(); }
    // It reads again at once, or at a given time.
    void release(Clock::time_point at = {}) { held_until = at.time_since_epoch().count(); }

    void clear() {
        std::lock_guard lock(mutex);
        lines.clear();
    }

    // The next line that arrived, or nothing after timeout. The UI thread keeps processing events meanwhile.
    std::optional<Arrival> next_line(Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            QCoreApplication::processEvents();
            std::unique_lock lock(mutex);
            if (arrived.wait_for(lock, 1ms, [this] { return !lines.empty(); })) {
                Arrival first = lines.front();
                lines.pop_front();
                return first;
            }
        }
        return std::nullopt;
    }

private:
    void run() {
        QByteArray pending;
        char chunk[256];
        while (!stopping) {
            if (Clock::now().time_since_epoch().count() < held_until.load()) {
                std::this_thread::sleep_for(100us);
                continue;
            }
            pollfd entry{pty.master_fd(), POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            const Clock::time_point at = Clock::now();
            const ssize_t count = ::read(pty.master_fd(), chunk, sizeof chunk);
            if (count <= 0)
                continue;
            pending.append(chunk, count);
            for (qsizetype end = pending.indexOf('\r'); end >= 0; end = pending.indexOf('\r')) {
                take_line(at, pending.left(end));
                pending.remove(0, end + 1);
            }
        }
    }

    void take_line(Clock::time_point at, QByteArray line) {
        // The filler of a full line (fill_line_to_controller) comes before the program's next line.
        while (line.startsWith(filler_byte))
            line.remove(0, 1);
        if (answering && line != "emergency")
            pty.write_master(QByteArrayLiteral("instruction good!\r\n"));
        {
            std::lock_guard lock(mutex);
            lines.push_back({at, line});
        }
        arrived.notify_all();
    }

    PtyPair& pty;
    std::atomic<bool> stopping{false};
    static constexpr char filler_byte = 'f';
    std::atomic<bool> answering{false};
    std::atomic<Clock::rep> held_until{0};
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Arrival> lines;
    std::thread thread; // last: starts once everything it uses exists
};

// Processes events until done() holds or timeout passes.
bool pump_until(const std::function<bool()>& done, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(200us);
    }
    return true;
}

void pump_for(Clock::duration span) {
    const auto until = Clock::now() + span;
    pump_until([until] { return Clock::now() >= until; }, span + 1s);
}

struct Result {
    QString scenario;
    std::optional<std::chrono::microseconds> goal; // none: a reference figure
    std::vector<double> samples_us;
    QString failure; // why the scenario stopped early, if it did
};

// The window's event loop as a 1 ms timer sees it: the longest time between two of its ticks.
class StallWatch {
public:
    StallWatch() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start() {
        last = Clock::now();
        longest = {};
        timer.start();
    }
    double stop_ms() {
        timer.stop();
        longest = std::max(longest, Clock::now() - last);
        return std::chrono::duration<double, std::milli>(longest).count();
    }

private:
    QTimer timer;
    Clock::time_point last;
    Clock::duration longest{};
};

struct WedgedResult {
    double longest_stall_ms = NAN;
    double longest_press_ms = NAN; // the longest a single press's handling took
    std::vector<double> held_estop_us;
    QString failure;
};

double percentile(std::vector<double> sorted, double p) {
    if (sorted.empty())
        return NAN;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * double(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// One busy-looping child process per core at normal priority, for as long as it lives.
class BusyLoad {
public:
    BusyLoad() {
        const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the benchmark
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (child > 0)
                children.push_back(child);
        }
    }
    ~BusyLoad() {
        for (const pid_t child : children)
            ::kill(child, SIGKILL);
        for (const pid_t child : children)
            ::waitpid(child, nullptr, 0);
    }
    std::size_t size() const { return children.size(); }

private:
    std::vector<pid_t> children;
};

double load_average() {
    std::array<double, 1> load{};
    return ::getloadavg(load.data(), 1) == 1 ? load[0] : NAN;
}

class PressBench {
public:
    explicit PressBench(int presses) : far_side(pty) {
        ControllerOptions options;
        options.port_lister = [] { return QList<PortDescription>{}; };
        options.list_ports_while_building = true;
        options.dialogs = dialogs;
        options.locale_name = QStringLiteral("en_US");
        options.timing.tick = 1ms; // a 50 ms countdown step; the settling pause and all else keep their times
        options.timing.read_timeout = blocked_read_base + presses * blocked_read_per_press;
        controller = new DroneController(&window, std::move(options));
        window.show();
    }

    bool connect_port(QString* error) {
        if (!pty.is_valid()) {
            *error = QStringLiteral("no pseudo-terminal");
            return false;
        }
        window.findChild<QComboBox*>(QStringLiteral("port_entry"))->setEditText(pty.slave_path());
        button("conn_btn")->click();
        if (!controller->is_connected()) {
            *error = QStringLiteral("could not open ") + pty.slave_path();
            return false;
        }
        // The shortest command time keeps the countdown between presses short.
        window.findChild<QSlider*>(QStringLiteral("time_slider"))->setValue(100);
        if (window.findChild<QLineEdit*>(QStringLiteral("time_entry"))->text() != QStringLiteral("100")) {
            *error = QStringLiteral("could not set the command time");
            return false;
        }
        return true;
    }

    void disconnect_port() {
        if (controller->is_connected())
            button("conn_btn")->click();
        pump_for(200ms); // the blocked workers fail and post their last words
    }

    Result command_latency(const QString& scenario, const std::function<void()>& press, int presses) {
        Result result{scenario, command_goal, {}, {}};
        far_side.set_answering(true);
        for (int i = 0; i < warmup_presses + presses; ++i) {
            const auto sample = press_up(press, &result.failure);
            if (!sample)
                break;
            if (i >= warmup_presses)
                result.samples_us.push_back(*sample);
        }
        return result;
    }

    Result emergency_latency(const QString& scenario, const std::function<void()>& press, int presses) {
        Result result{scenario, emergency_goal, {}, {}};
        far_side.set_answering(false);
        if (!start_blocked_command(&result.failure))
            return result;
        const qsizetype boxes_before = dialogs->boxes.size();
        for (int i = 0; i < warmup_presses + presses; ++i) {
            far_side.clear();
            const auto pressed = Clock::now();
            press();
            const auto sample = arrival_us(pressed, "emergency", &result.failure);
            if (!sample)
                break;
            if (i >= warmup_presses)
                result.samples_us.push_back(*sample);
            pump_for(emergency_spacing);
        }
        // The unanswered command's worker reports its empty answer in a box; none may have come meanwhile.
        if (result.failure.isEmpty() && dialogs->boxes.size() != boxes_before)
            result.failure = QStringLiteral("the waiting worker returned during the measurement");
        return result;
    }

    // "up" pressed, and the emergency stop right after it, while the command is on its way to the line.
    Result emergency_after_command(int presses) {
        Result result{QStringLiteral("e-stop (space key), the line busy"), emergency_goal, {}, {}};
        far_side.set_answering(true); // the command's read ends with its answer, and the next press may come
        for (int i = 0; i < warmup_presses + presses; ++i) {
            if (!wait_for_press_gate(&result.failure))
                break;
            far_side.clear();
            last_command_press = Clock::now();
            click_up();
            const auto pressed = Clock::now();
            press_space();
            std::optional<Arrival> arrival;
            while (const auto line = far_side.next_line(line_deadline)) {
                if (line->line == "emergency") {
                    arrival = line;
                    break;
                }
            }
            if (!arrival) {
                result.failure = QStringLiteral("the emergency stop never reached the line");
                break;
            }
            if (i >= warmup_presses)
                result.samples_us.push_back(std::chrono::duration<double, std::micro>(arrival->at - pressed).count());
        }
        return result;
    }

    // A list of one "up" runs; once its answer is taken and the drone settles, the emergency stop (space).
    Result emergency_while_settling(int presses) {
        Result result{QStringLiteral("e-stop (space key), a run settling"), emergency_goal, {}, {}};
        far_side.set_answering(true);
        button("mode_que_btn")->click();
        if (controller->command_list().is_empty())
            click_up(); // in Coding mode the button adds "up" to the list
        bool settling = false;
        const QMetaObject::Connection watch =
            QObject::connect(&controller->session(), &FlightSession::run_phase_shown,
                             [&settling](RunPhase phase) { settling = settling || phase == RunPhase::settling; });
        for (int i = 0; i < warmup_presses + presses; ++i) {
            if (!pump_until([this] { return controller->session().is_quiet(); }, 10s)) {
                result.failure = QStringLiteral("the last run did not end");
                break;
            }
            settling = false;
            button("run_que_btn")->click();
            if (!pump_until([&settling] { return settling; }, 10s)) {
                result.failure = QStringLiteral("the run never settled");
                break;
            }
            far_side.clear();
            const auto pressed = Clock::now();
            press_space();
            const auto sample = arrival_us(pressed, "emergency", &result.failure);
            if (!sample)
                break;
            if (i >= warmup_presses)
                result.samples_us.push_back(*sample);
        }
        QObject::disconnect(watch);
        pump_until([this] { return controller->session().is_quiet(); }, 10s);
        button("mode_inst_btn")->click();
        focus_a_button();
        return result;
    }

    // The same line spacing as the emergency scenarios, written with no program in between.
    Result reference_latency(int presses) {
        Result result{QStringLiteral("reference: bare write() to the line"), std::nullopt, {}, {}};
        far_side.set_answering(false);
        const int device = ::open(pty.slave_path().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (device < 0) {
            result.failure = QStringLiteral("cannot open ") + pty.slave_path();
            return result;
        }
        for (int i = 0; i < warmup_presses + presses; ++i) {
            far_side.clear();
            const auto written = Clock::now();
            if (::write(device, "reference\r", 10) != 10) {
                result.failure = QStringLiteral("write failed");
                break;
            }
            const auto sample = arrival_us(written, "reference", &result.failure);
            if (!sample)
                break;
            if (i >= warmup_presses)
                result.samples_us.push_back(*sample);
            pump_for(emergency_spacing);
        }
        ::close(device);
        return result;
    }

    // The controller stops reading and its line fills up; 20 presses of "up" at the operator's pace, then the
    // emergency stop, each a key event that waits in the queue while the window is busy.
    void wedged_stall(WedgedResult* result) {
        far_side.set_answering(false);
        far_side.hold();
        const qsizetype filled = fill_line_to_controller(pty.slave_path());
        if (filled <= 0) {
            result->failure = QStringLiteral("could not fill the line");
            far_side.release();
            return;
        }
        StallWatch watch;
        watch.start();
        double longest_press_ms = 0;
        const auto timed = [&](const std::function<void()>& press) {
            return [&, press] {
                const auto start = Clock::now();
                press();
                longest_press_ms = std::max(longest_press_ms, ms_since(start));
            };
        };
        const auto spacing = std::chrono::duration_cast<std::chrono::milliseconds>(press_gate);
        for (int i = 0; i < wedged_presses; ++i)
            QTimer::singleShot(i * spacing, timed([this] { click_up(); }));
        QTimer::singleShot(wedged_presses * spacing, timed([this] { press_space(); }));
        pump_for(wedged_presses * spacing + 300ms);
        result->longest_stall_ms = watch.stop_ms();
        result->longest_press_ms = longest_press_ms;
        far_side.release();
        recover();
    }

    // "up" goes out into a full line, the emergency stop follows, and the controller reads again a moment
    // later: the stop's press to its arrival.
    void wedged_estop(WedgedResult* result) {
        for (int round = 0; round < held_rounds && result->failure.isEmpty(); ++round) {
            far_side.set_answering(false);
            far_side.hold();
            const qsizetype filled = fill_line_to_controller(pty.slave_path());
            if (filled <= 0) {
                result->failure = QStringLiteral("could not fill the line");
                break;
            }
            far_side.clear();
            if (!pump_until(
                    [this] { return button("up_btn")->isEnabled() && Clock::now() - last_command_press >= press_gate; },
                    10s)) {
                result->failure = QStringLiteral("the controls did not come back");
                break;
            }
            const auto stop_due = Clock::now() + estop_after_press;
            far_side.release(stop_due + line_held);
            last_command_press = Clock::now();
            QTimer::singleShot(0, [this] { click_up(); });
            QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(estop_after_press),
                               [this] { press_space(); });
            std::optional<Arrival> arrival;
            while (const auto line = far_side.next_line(line_deadline)) {
                if (line->line == "emergency") {
                    arrival = line;
                    break;
                }
            }
            if (!arrival) {
                result->failure = QStringLiteral("the emergency stop never reached the line");
                break;
            }
            result->held_estop_us.push_back(std::chrono::duration<double, std::micro>(arrival->at - stop_due).count());
            pump_for(50ms);
            recover();
        }
        far_side.release();
        recover();
    }

    void press_space() { QTest::keyClick(window.windowHandle(), Qt::Key_Space); }
    void click_emergency() { button("emergency_btn")->click(); }
    void click_up() { button("up_btn")->click(); }
    void press_w() { QTest::keyClick(window.windowHandle(), Qt::Key_W); }

    // The keys go to the focus: a button's, as after a click on it, where a flight key flies.
    bool focus_a_button() {
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        button("mode_inst_btn")->setFocus(Qt::OtherFocusReason);
        return pump_until([&] { return QApplication::focusWidget() == button("mode_inst_btn"); }, 10s);
    }

private:
    QPushButton* button(const char* name) { return window.findChild<QPushButton*>(QLatin1String(name)); }

    static double ms_since(Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    // After a controller that took nothing: what it held is read, and the program connects again if it
    // gave the controller up.
    void recover() {
        pump_for(300ms);
        far_side.clear();
        if (!controller->is_connected()) {
            QString error;
            if (connect_port(&error))
                focus_a_button();
        }
    }

    // Until the controls are back and the press gate has passed.
    bool wait_for_press_gate(QString* failure) {
        QPushButton* up = button("up_btn");
        const bool ready = pump_until(
            [&] {
                return up->isEnabled() && controller->session().is_idle() &&
                       Clock::now() - last_command_press >= press_gate;
            },
            10s);
        if (!ready)
            *failure = QStringLiteral("the controls did not come back");
        return ready;
    }

    // Waits until the controls are back and the press gate has passed, then presses "up".
    std::optional<double> press_up(const std::function<void()>& press, QString* failure) {
        if (!wait_for_press_gate(failure))
            return std::nullopt;
        far_side.clear();
        const auto pressed = Clock::now();
        press();
        last_command_press = pressed;
        return arrival_us(pressed, "up ", failure);
    }

    // A command whose answer never comes: its countdown ends and its worker waits in the read.
    bool start_blocked_command(QString* failure) {
        if (!press_up([this] { click_up(); }, failure))
            return false;
        pump_for(50ms);
        if (!controller->session().command_in_flight()) {
            *failure = QStringLiteral("the unanswered command ended early");
            return false;
        }
        return true;
    }

    std::optional<double> arrival_us(Clock::time_point pressed, const QByteArray& expected, QString* failure) {
        const auto arrival = far_side.next_line(line_deadline);
        if (!arrival) {
            *failure = QStringLiteral("nothing arrived");
            return std::nullopt;
        }
        if (!arrival->line.startsWith(expected)) {
            *failure = QStringLiteral("unexpected line: ") + QString::fromLatin1(arrival->line);
            return std::nullopt;
        }
        return std::chrono::duration<double, std::micro>(arrival->at - pressed).count();
    }

    PtyPair pty;
    FarSide far_side;
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    QMainWindow window;
    DroneController* controller = nullptr; // owned by the window
    Clock::time_point last_command_press;
};

const Result* find_result(const std::vector<Result>& results, const QString& prefix) {
    for (const Result& r : results) {
        if (r.scenario.startsWith(prefix))
            return &r;
    }
    return nullptr;
}

// The goals relative to the bare write of the same run.
void print_ratios(const std::vector<Result>& results) {
    const Result* reference = find_result(results, QStringLiteral("reference"));
    if (!reference || reference->samples_us.empty())
        return;
    const double reference_p99 = percentile(reference->samples_us, 0.99);
    std::printf("p99 relative to the bare write's p99 (%.0f us):\n", reference_p99);
    for (const Result& r : results) {
        if (&r == reference || r.samples_us.empty())
            continue;
        const double goal = r.scenario.startsWith(QStringLiteral("e-stop")) ? estop_ratio_goal : command_ratio_goal;
        const double ratio = percentile(r.samples_us, 0.99) / reference_p99;
        std::printf("  %-38s %6.1fx  goal <= %.0fx: %s\n", qPrintable(r.scenario), ratio, goal,
                    ratio <= goal ? "met" : "MISSED");
    }
}

void print_wedged(const WedgedResult& wedged) {
    std::printf("Controller that stops reading (its line full):\n");
    std::printf("  longest event-loop stall, %d presses and an e-stop  %8.1f ms  goal < %lld ms: %s\n", wedged_presses,
                wedged.longest_stall_ms, static_cast<long long>(stall_goal.count()),
                wedged.longest_stall_ms < double(stall_goal.count()) ? "met" : "MISSED");
    std::printf("  longest single press handling                       %8.1f ms\n", wedged.longest_press_ms);
    const auto& held = wedged.held_estop_us;
    const double hold_us = std::chrono::duration<double, std::micro>(line_held).count();
    if (!held.empty())
        std::printf("  e-stop press-to-wire, line held %lld ms (n=%zu)     p50 %8.0f us  max %8.0f us  (beyond the "
                    "hold: p50 %.0f us, max %.0f us)\n",
                    static_cast<long long>(line_held.count()), held.size(), percentile(held, 0.5),
                    percentile(held, 1.0), percentile(held, 0.5) - hold_us, percentile(held, 1.0) - hold_us);
    if (!wedged.failure.isEmpty())
        std::printf("  stopped early: %s\n", qPrintable(wedged.failure));
}

void print_table(const std::vector<Result>& results) {
    std::printf("%-38s %5s %8s %8s %8s %8s  %s\n", "scenario", "n", "p50 us", "p90 us", "p99 us", "max us",
                "goal (p99)");
    bool all_met = true;
    for (const Result& r : results) {
        const double p99 = percentile(r.samples_us, 0.99);
        QString verdict = QStringLiteral("-");
        if (r.goal) {
            const bool met = !r.samples_us.empty() && r.failure.isEmpty() && p99 < double(r.goal->count());
            all_met = all_met && met;
            verdict = QStringLiteral("< %1 us: %2").arg(r.goal->count()).arg(met ? "met" : "MISSED");
        }
        std::printf("%-38s %5zu %8.0f %8.0f %8.0f %8.0f  %s\n", qPrintable(r.scenario), r.samples_us.size(),
                    percentile(r.samples_us, 0.50), percentile(r.samples_us, 0.90), p99, percentile(r.samples_us, 1.0),
                    qPrintable(verdict));
        if (!r.failure.isEmpty())
            std::printf("    stopped early: %s\n", qPrintable(r.failure));
    }
    std::printf("%s\n", all_met ? "All goals met." : "Some goals missed.");
}

int presses_from(const QStringList& arguments) {
    if (arguments.size() < 2)
        return default_presses;
    bool ok = false;
    const int count = arguments.at(1).toInt(&ok);
    return ok && count > 0 ? count : -1;
}

// Every scenario once, then the tables, labelled with the machine's state.
bool measure(PressBench& bench, const char* state, int presses) {
    const double load_before = load_average();
    if (!bench.focus_a_button()) {
        std::fprintf(stderr, "bench_press_latency: the window did not take the keyboard focus\n");
        return false;
    }
    std::vector<Result> results;
    results.push_back(bench.command_latency(
        QStringLiteral("command (up_btn click)"), [&] { bench.click_up(); }, presses));
    results.push_back(bench.command_latency(
        QStringLiteral("command (W key)"), [&] { bench.press_w(); }, presses));
    results.push_back(bench.emergency_latency(
        QStringLiteral("e-stop (space key), worker waiting"), [&] { bench.press_space(); }, presses));
    results.push_back(bench.emergency_latency(
        QStringLiteral("e-stop (emergency_btn), worker waiting"), [&] { bench.click_emergency(); }, presses));
    results.push_back(bench.emergency_after_command(presses));
    results.push_back(bench.emergency_while_settling(presses));
    results.push_back(bench.reference_latency(presses));
    WedgedResult wedged;
    bench.wedged_stall(&wedged);
    bench.wedged_estop(&wedged);
    std::printf("\n== %s: load average %.2f at the start, %.2f at the end ==\n", state, load_before, load_average());
    print_table(results);
    print_ratios(results);
    print_wedged(wedged);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    print_build_line();
    const int presses = presses_from(QCoreApplication::arguments());
    if (presses < 0) {
        std::fprintf(stderr, "usage: bench_press_latency [presses per scenario, default %d]\n", default_presses);
        return 2;
    }

    PressBench bench(presses);
    QString error;
    if (!bench.connect_port(&error)) {
        std::fprintf(stderr, "bench_press_latency: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("Press-to-wire latency, %d presses per scenario after %d warm-up presses\n", presses, warmup_presses);
    std::fflush(stdout);

    if (!measure(bench, "idle (nothing started beside it)", presses))
        return 1;
    {
        const BusyLoad load;
        const QByteArray state = QByteArray("busy (") + QByteArray::number(qulonglong(load.size())) +
                                 " busy-looping processes, one per core)";
        if (!measure(bench, state.constData(), presses))
            return 1;
    }
    bench.disconnect_port();
    return 0;
}
