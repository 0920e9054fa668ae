// Soak with faults: the program in its window (offscreen) runs a long command list over and over against the
// in-process simulated controller, with shortened ticks, while faults come at random: late answers, wrong
// answers, garbage, silence, an unplug and a reconnect, emergency presses, language switches, saves and loads.
//
// It reports the items run, the faults injected, the hangs (a run that made no progress for longer than
// any step may take), the program's resident memory and heap in use once the log view and the undo history
// are full, their peaks in the two halves of the time after that, and at the end (and every minute on the error
// output), and the emergency stop's press-to-wire time (press to the simulator's reading the line) under that
// load.
//
// Usage: bench_soak [seconds]   (default 600)

#include "app/drone_controller.h"
#include "bench/build_info.h"
#include "coding/command_file.h"
#include "coding/command_list.h"
#include "flight/flight_session.h"
#include "tests/support/recording_dialogs.h"
#include "tools/sim/controller_simulator.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int default_seconds = 600;
constexpr int list_length = 400;
constexpr auto fault_spacing = 400ms;
constexpr auto read_timeout = 300ms;
constexpr auto late_answer = 120ms; // shorter than the read time-out: the answer still counts
constexpr auto stall_bound = 5s;    // far beyond the longest step: countdown, read time-out and settling
constexpr auto emergency_deadline = 2s;
constexpr auto sample_spacing = 60s;

// The bytes the program holds on the heap (glibc's count), apart from what the allocator keeps in reserve.
long heap_in_use_kib() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// A resident-set figure from /proc/self/status, in KiB.
long resident_kib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The memory figures of one moment. The log view and the undo history fill up to their bounds in the first
// minutes; from then on, half time and the end show whether anything else grows.
struct Memory {
    long resident_kib = -1;
    long heap_kib = -1;
};

Memory read_memory() {
    return {resident_kib(), heap_in_use_kib()};
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty())
        return NAN;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * double(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

// A list of movements, turns, pauses and queries with short waits, as a file the soak loads.
QByteArray long_list_file() {
    static const QStringList commands = {"up 120 100",      "down 120 100", "cw 200 100",  "ccw 200 100",
                                         "forward 100 200", "back 100 200", "left 50 100", "right 50 100",
                                         "battery?",        "funled",       "speed 2",     "INTERNAL_DELAY"};
    QList<QueueItem> items{{"start", 0.1, "Start"}, {"takeoff", 0.2, "Takeoff"}};
    while (items.size() < list_length - 1) {
        const QString& cmd = commands[items.size() % commands.size()];
        items.append({cmd, 0.1, cmd.toUpper()});
    }
    items.append({"land", 0.2, "Land"});
    return write_command_file(items);
}

class Soak {
public:
    Soak() {
        ControllerOptions options;
        options.port_lister = [] { return QList<PortDescription>{}; };
        options.list_ports_while_building = true;
        options.dialogs = dialogs;
        options.locale_name = QStringLiteral("en_US");
        options.timing.tick = 1ms; // a 0.1 s wait counts down in two ticks
        options.timing.settle_ticks = 5;
        options.timing.read_timeout = read_timeout;
        controller = new DroneController(&window, std::move(options));
        window.show();
        FlightSession& session = controller->session();
        QObject::connect(&session, &FlightSession::item_ended, [this](qsizetype) {
            ++items_run;
            last_progress = Clock::now();
        });
        QObject::connect(&session, &FlightSession::item_started, [this](qsizetype) { last_progress = Clock::now(); });
        QObject::connect(&session, &FlightSession::run_ended, [this] { last_progress = Clock::now(); });
        list_path = folder.filePath(QStringLiteral("soak.kdr"));
        save_path = folder.filePath(QStringLiteral("saved.kdr"));
        QFile file(list_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(long_list_file());
    }

    int run(std::chrono::seconds duration) {
        plug_in();
        controller->set_exec_mode(false);
        load(list_path);
        if (controller->command_list().items().size() != list_length) {
            std::fprintf(stderr, "bench_soak: the list did not load\n");
            return 1;
        }
        start = Clock::now();
        next_fault = start;
        next_sample = start;
        last_progress = start;
        span = duration;
        // The soak's steps run from a timer inside a running event loop, as the program's own handlers do:
        // objects released with deleteLater() are then deleted as they are in the program.
        QEventLoop loop;
        QTimer step_timer;
        QObject::connect(&step_timer, &QTimer::timeout, &loop, [this, &loop] {
            if (!step())
                loop.quit();
        });
        step_timer.start(1);
        loop.exec();
        report(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start), read_memory());
        return 0;
    }

private:
    // One look at the program: false once the time is up.
    bool step() {
        const auto now = Clock::now();
        if (now - start >= span)
            return false;
        sim->forget_received(); // the memory figures are the program's, not the simulator's record
        if (!settled_at && bounds_full()) {
            settled_at = now - start;
            memory_course.push_back(read_memory());
        }
        if (now >= next_sample) {
            print_sample(now - start);
            if (settled_at)
                memory_course.push_back(read_memory());
            next_sample = now + sample_spacing;
        }
        watch_for_stall(now);
        if (!controller->session().run_in_progress())
            between_runs();
        if (now >= next_fault) {
            inject_fault();
            next_fault = now + fault_spacing;
        }
        return true;
    }

    // A new simulated controller, its device typed in, Connect pressed.
    void plug_in() {
        sim = std::make_unique<ControllerSimulator>();
        sim->set_trace_sink([this](const TraceEvent& event) {
            if (event.command == QLatin1String("emergency")) {
                std::lock_guard lock(emergency_mutex);
                emergency_seen = Clock::now();
            }
        });
        window.findChild<QComboBox*>(QStringLiteral("port_entry"))->setEditText(sim->device_path());
        controller->toggle_serial();
    }

    void load(const QString& path) {
        dialogs->next_open_path = path;
        controller->load_queue();
    }

    // Between runs: reconnects after an unplug, sometimes loads the saved list back, and starts the next run.
    void between_runs() {
        if (!controller->is_connected()) {
            if (!sim->is_unplugged())
                return; // the program is still taking the link down
            plug_in();
            ++reconnects;
        }
        if (random.bounded(4) == 0 && QFile::exists(save_path)) {
            load(save_path);
            ++faults["load"];
        }
        controller->handle_run_stop_click();
        ++runs;
    }

    // The log view and the undo history hold at most so many lines and steps; until both are full the
    // memory rises as intended.
    bool bounds_full() const {
        const auto* log = window.findChild<QPlainTextEdit*>(QStringLiteral("log_display"));
        const QUndoStack& steps = controller->list_steps();
        return log->document()->blockCount() >= log->maximumBlockCount() && steps.count() >= steps.undoLimit();
    }

    // The memory's course, so growth shows when it starts and what grows with it.
    void print_sample(Clock::duration elapsed) const {
        const auto* log = window.findChild<QPlainTextEdit*>(QStringLiteral("log_display"));
        std::fprintf(
            stderr,
            "%6lld s  resident %ld KiB  heap %ld KiB  log lines %d  undo steps %d  objects %lld  items run %lld\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()), resident_kib(),
            heap_in_use_kib(), log ? log->document()->blockCount() : -1, controller->list_steps().count(),
            static_cast<long long>(window.findChildren<QObject*>().size()), static_cast<long long>(items_run));
    }

    void watch_for_stall(Clock::time_point now) {
        const bool busy = controller->session().run_in_progress();
        if (busy && now - last_progress > stall_bound) {
            ++hangs;
            std::fprintf(stderr, "hang: no progress for %lld ms at item %lld\n",
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(now - last_progress).count()),
                         static_cast<long long>(controller->session().running_index()));
            print_log_tail();
            last_progress = now;
        }
    }

    // What the program said last, to tell what it was waiting for.
    void print_log_tail() const {
        const auto* log = window.findChild<QPlainTextEdit*>(QStringLiteral("log_display"));
        const QStringList lines = log->toPlainText().split(u'\n');
        for (const QString& line : lines.mid(std::max<qsizetype>(0, lines.size() - 6)))
            std::fprintf(stderr, "    | %s\n", qPrintable(line));
    }

    void inject_fault() {
        switch (random.bounded(9)) {
        case 0:
            sim->queue_reply(SimReply::line(sim_answer_good, late_answer));
            ++faults["late answer"];
            break;
        case 1:
            sim->queue_reply(SimReply::line(QStringLiteral("bad parameter!")));
            ++faults["wrong answer"];
            break;
        case 2:
            sim->queue_reply(SimReply::raw(QByteArray("\xFF\xFEgar\x80\x00bage\r\n", 14)));
            ++faults["garbage"];
            break;
        case 3:
            sim->queue_reply(SimReply::none());
            ++faults["silence"];
            break;
        case 4:
            if (random.bounded(20) == 0) {
                sim->unplug();
                ++faults["unplug"];
            }
            break;
        case 5:
        case 6:
            press_emergency();
            break;
        case 7:
            controller->change_lang(languages[random.bounded(int(languages.size()))]);
            ++faults["language switch"];
            break;
        case 8:
            dialogs->next_save_path = save_path;
            controller->save_queue();
            ++faults["save"];
            break;
        }
    }

    // The space key's operation, timed to the simulator's reading of the line.
    void press_emergency() {
        if (!controller->is_connected())
            return;
        ++faults["emergency"];
        const auto pressed = Clock::now();
        controller->on_space_press();
        while (Clock::now() - pressed < emergency_deadline) {
            {
                std::lock_guard lock(emergency_mutex);
                if (emergency_seen >= pressed) {
                    emergency_us.push_back(std::chrono::duration<double, std::micro>(emergency_seen - pressed).count());
                    return;
                }
            }
            std::this_thread::sleep_for(50us);
        }
        ++emergencies_lost;
    }

    void report(std::chrono::seconds ran, const Memory& at_end) const {
        std::printf("Soak with faults, %lld s, a list of %d items\n", static_cast<long long>(ran.count()), list_length);
        std::printf("  %-32s %lld\n", "runs started", static_cast<long long>(runs));
        std::printf("  %-32s %lld\n", "items run", static_cast<long long>(items_run));
        long long total = 0;
        for (const auto& [name, count] : faults) {
            std::printf("  fault: %-25s %lld\n", qPrintable(name), count);
            total += count;
        }
        std::printf("  %-32s %lld\n", "faults injected", total);
        std::printf("  %-32s %lld\n", "reconnects after unplug", static_cast<long long>(reconnects));
        std::printf("  %-32s %lld\n", "hangs (no progress > 5 s)", static_cast<long long>(hangs));
        std::printf("  %-32s %lld\n", "e-stops that never arrived", static_cast<long long>(emergencies_lost));
        report_memory(at_end);
        std::printf("  %-32s p50 %.0f us, p99 %.0f us, max %.0f us (n = %zu)\n", "e-stop press to wire",
                    percentile(emergency_us, 0.5), percentile(emergency_us, 0.99), percentile(emergency_us, 1.0),
                    emergency_us.size());
    }

    // Memory once the log and the undo history are full, then the highest figure of each half of the
    // minutes that follow: a program that does not grow has the second half's peak no higher than the first's.
    void report_memory(const Memory& at_end) const {
        if (!settled_at || memory_course.size() < 3) {
            std::printf("  %-32s the log and undo history were not full early enough to judge\n", "memory");
            return;
        }
        const auto half = memory_course.begin() + qsizetype(memory_course.size() / 2);
        const auto peak = [](auto from, auto to, long Memory::*figure) {
            long highest = 0;
            for (auto it = from; it != to; ++it)
                highest = std::max(highest, (*it).*figure);
            return highest;
        };
        const long settled_s = long(std::chrono::duration_cast<std::chrono::seconds>(*settled_at).count());
        for (auto [name, figure] :
             {std::pair{"resident memory", &Memory::resident_kib}, std::pair{"heap in use", &Memory::heap_kib}}) {
            std::printf("  %-32s %ld KiB when full (%ld s); peak %ld KiB in the first half after, %ld KiB in the "
                        "second; %ld KiB at the end\n",
                        name, memory_course.front().*figure, settled_s, peak(memory_course.begin(), half, figure),
                        peak(half, memory_course.end(), figure), at_end.*figure);
        }
    }

    const QStringList languages = {"KO", "EN", "ZH", "JA", "VI"};
    QTemporaryDir folder;
    QString list_path;
    QString save_path;
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    QMainWindow window;
    DroneController* controller = nullptr; // owned by the window
    std::unique_ptr<ControllerSimulator> sim;
    QRandomGenerator random{20250101};

    std::mutex emergency_mutex;
    Clock::time_point emergency_seen; // when the simulator last read "emergency"
    std::vector<double> emergency_us;
    std::map<QString, long long> faults;
    Clock::time_point start;
    Clock::duration span{};
    Clock::time_point next_fault;
    Clock::time_point next_sample;
    Clock::time_point last_progress;
    qint64 items_run = 0;
    qint64 runs = 0;
    qint64 reconnects = 0;
    qint64 hangs = 0;
    qint64 emergencies_lost = 0;
    std::optional<Clock::duration> settled_at; // when the log and the undo history were first full
    std::vector<Memory> memory_course;         // from then on, a figure every minute
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    print_build_line();
    const QStringList arguments = QCoreApplication::arguments();
    bool ok = true;
    const int seconds = arguments.size() > 1 ? arguments[1].toInt(&ok) : default_seconds;
    if (!ok || seconds <= 0) {
        std::fprintf(stderr, "usage: bench_soak [seconds, default %d]\n", default_seconds);
        return 2;
    }
    Soak soak;
    return soak.run(std::chrono::seconds(seconds));
}
