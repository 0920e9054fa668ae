// What the flight view costs the window.
//
// The real controller runs in its window (offscreen) connected to the practice controller, with the program's own
// timing. For 10 s the drone flies by hand, each press of a movement (2 s) following the end of the one before;
// then, once it is still, 10 s pass with nothing to do. For each stretch: the processor time of the window's
// thread and of the whole process, as a share of one core, and how often the window's thread woke up.
//
// Then the flight view alone, 600 x 260 pixels, with the path of a 1,000-command list: the time to draw the first
// frame (where the path's numbers are placed) and the frames after it while a drone flies across the path and
// beyond it, 10 ms apart; then frames where the whole path is drawn anew, with its numbers where they were (a line
// picked) and placed anew (a change of language).
//
// Usage: bench_flight_view [--frames-only]

#include "app/drone_controller.h"
#include "bench/build_info.h"
#include "coding/command_list.h"
#include "flight/flight_session.h"
#include "practice/practice_drone_watch.h"
#include "tests/support/controller_harness.h"
#include "window/flight_preview.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

double cpu_seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Stretch {
    double thread_cpu = 0;
    double process_cpu = 0;
    int wake_ups = 0;
    int frames_drawn = 0;
};

// Lets the window run for span, counting its thread's wake-ups and the frames the flight view draws.
Stretch measure(std::chrono::milliseconds span, FlightPreview& view) {
    Stretch stretch;
    const auto counter = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                          [&stretch] { ++stretch.wake_ups; });
    struct PaintCounter : QObject {
        int* frames;
        explicit PaintCounter(int* frames) : frames(frames) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                ++*frames;
            return false;
        }
    } paints(&stretch.frames_drawn);
    view.installEventFilter(&paints);
    const double thread_start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    const double process_start = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer clock;
    clock.start();
    // One wait on the event loop for the whole stretch: the measurement adds no wake-ups of its own.
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
    stretch.thread_cpu = cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - thread_start;
    stretch.process_cpu = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_start;
    view.removeEventFilter(&paints);
    QObject::disconnect(counter);
    return stretch;
}

void print_stretch(const char* name, const Stretch& stretch, double seconds) {
    std::printf("%-22s %8.1f %% %10.1f %% %10.1f %10.1f\n", name, 100 * stretch.thread_cpu / seconds,
                100 * stretch.process_cpu / seconds, stretch.wake_ups / seconds, stretch.frames_drawn / seconds);
}

void measure_the_window() {
    ControllerOptions options = ControllerHarness::fast_options();
    options.timing = Timing{}; // the program's own countdown, settling and time-outs
    ControllerHarness h(options);
    h.window->resize(1366, 768);
    h.window->show();
    if (!h.connect_to(u"simulator"_s)) {
        std::printf("could not connect to the practice controller\n");
        return;
    }
    auto* view = h.widget<FlightPreview>(u"flight_preview"_s);
    h.enter(u"power_entry"_s, u"100"_s);
    h.enter(u"time_entry"_s, u"2000"_s);
    const QStringList presses = {u"start_btn"_s, u"takeoff_btn"_s, u"forward_btn"_s, u"right_btn"_s, u"cw_btn"_s,
                                 u"back_btn"_s,  u"left_btn"_s,    u"up_btn"_s,      u"ccw_btn"_s,   u"down_btn"_s};
    qsizetype next = 0;
    bool flying = true;
    const auto press_next = [&] {
        if (!flying)
            return;
        h.click(presses[next]);
        next = next + 1 < presses.size() ? next + 1 : 2;
    };
    QObject::connect(&h.controller->session(), &FlightSession::command_ended, view, press_next, Qt::QueuedConnection);
    press_next();
    if (!QTest::qWaitFor([&] { return next >= 3; }, 20000)) // started and in the air: the moves begin
        std::fprintf(stderr, "the drone did not take off\n");
    const auto span = 10s;
    const Stretch moving = measure(span, *view);
    flying = false;
    if (!QTest::qWaitFor([&] { return h.controller->session().is_idle() && !view->is_animating(); }, 20000))
        std::fprintf(stderr, "the drone did not come to rest\n");
    QTest::qWait(500);
    const Stretch still = measure(span, *view);
    const double seconds = std::chrono::duration<double>(span).count();
    std::printf("%-22s %10s %12s %12s %10s\n", "10 s of the window", "thread", "process", "wake-ups/s", "frames/s");
    print_stretch("moving (practice)", moving, seconds);
    print_stretch("still", still, seconds);
    std::printf("wake-ups while still: %d (one of them ends the stretch)\n\n", still.wake_ups);
}

QList<QueueItem> thousand_commands() {
    QList<QueueItem> items = {{u"start"_s, 1, {}}, {u"takeoff"_s, 1, {}}};
    const QStringList moves = {u"forward 120 1000"_s, u"right 80 1000"_s, u"cw 90 1000"_s,   u"up 30 1000"_s,
                               u"back 60 1000"_s,     u"left 100 1000"_s, u"down 30 1000"_s, u"ccw 45 1000"_s};
    while (items.size() < 999)
        items.append({moves[items.size() % moves.size()], 1, {}});
    items.append({u"land"_s, 1, {}});
    return items;
}

double milliseconds_of(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

void measure_one_frame() {
    FlightPreview view;
    view.resize(600, 260);
    TextTable texts;
    for (const QString& key : {u"pv_top"_s, u"pv_side"_s, u"pv_empty"_s, u"takeoff"_s, u"land"_s, u"pv_drone"_s})
        texts.insert(key, key);
    view.relabel(texts);
    const QList<PathSegment> path = plan_flight_path(thousand_commands());
    view.set_path(path);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    const double first = milliseconds_of([&] { view.render(&image); });
    std::vector<double> frames;
    // A drone flying fast across the path and beyond it, so the view's scale grows as in a real flight.
    DroneState in_the_air;
    drone_motion::take_off(in_the_air);
    DroneState ahead = in_the_air;
    const Movement dash{u"right"_s, drone_motion::max_lever, 20000};
    drone_motion::move(ahead, dash);
    DroneFlight flight(in_the_air);
    flight.take(ahead, dash, DroneFlight::Clock::now());
    view.follow(flight);
    for (int i = 0; i < 200; ++i) {
        QTest::qSleep(10);   // the drone moves on between frames
        view.follow(flight); // samples the flight now
        frames.push_back(milliseconds_of([&] { view.render(&image); }));
    }
    view.stop_following();
    std::sort(frames.begin(), frames.end());

    // The whole path drawn anew: a new line picked (the numbers stay where they were) and a new language (the
    // numbers placed anew around the new titles).
    std::vector<double> picked;
    std::vector<double> relabelled;
    for (int i = 0; i < 20; ++i) {
        view.set_selected_lines({1 + i * 37});
        picked.push_back(milliseconds_of([&] { view.render(&image); }));
        view.relabel(texts);
        relabelled.push_back(milliseconds_of([&] { view.render(&image); }));
    }
    std::sort(picked.begin(), picked.end());
    std::sort(relabelled.begin(), relabelled.end());

    std::printf("flight view, %lld segments of a 1,000-command list, %dx%d:\n", (long long)path.size(), view.width(),
                view.height());
    std::printf("  first frame (numbers placed)    %7.2f ms\n", first);
    std::printf("  frames with a moving drone      median %.2f ms, slowest %.2f ms (of %zu)\n",
                frames[frames.size() / 2], frames.back(), frames.size());
    std::printf("  path redrawn, a line picked     median %.2f ms, slowest %.2f ms (of %zu)\n",
                picked[picked.size() / 2], picked.back(), picked.size());
    std::printf("  path redrawn, numbers placed    median %.2f ms, slowest %.2f ms (of %zu)\n",
                relabelled[relabelled.size() / 2], relabelled.back(), relabelled.size());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    print_build_line();
    if (!app.arguments().contains(u"--frames-only"_s))
        measure_the_window();
    measure_one_frame();
    return 0;
}
