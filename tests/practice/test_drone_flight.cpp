/*
 * Checks how a simulated drone moves, stops, drains its battery and is described in words, with
 * chosen time points standing in for a running clock. Commands go in through take() with the
 * moment they arrive, and the flight is then asked for its state at some other moment, so a minute
 * of flying costs no waiting. The movement tests start from one shared helper that hands out a
 * fresh hovering drone, so no state passes between tests. The text tests skip the flight and fill
 * in the moments by hand. Where a slot has a twin ending in _data, Qt Test runs that first and
 * then calls the slot once per row.
 */
#include "i18n/language_table.h"
#include "practice/drone_flight.h"
#include "practice/practice_drone_watch.h"

#include <QTest>

#include <cmath>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using Clock = DroneFlight::Clock;

// An hour past the clock's zero, so that the moments a second or two before t0 are still positive
// times. Being fixed, it gives the same sums in every run.
const Clock::time_point t0 = Clock::time_point() + 1h;
const QString good = u"instruction good!"_s;

// A drone that took off at t0 - 1 s and hovers at 100 cm over where it started, facing ahead.
PracticeDrone hovering_drone() {
    // The drone exists before its first command, and times handed to it only go forward. Taking
    // off takes no time of its own here, so by t0 the height is already 100 and nothing is left to
    // wait for.
    PracticeDrone drone(t0 - 2s);
    drone.take(u"start"_s, t0 - 1s);
    drone.take(u"takeoff"_s, t0 - 1s);
    return drone;
}

// Positions come out of floating-point sums, so exact equality could fail by a rounding error. The
// bound is a hundredth of a centimetre or of a degree.
bool near(double a, double b) {
    return std::abs(a - b) < 0.01;
}

// Puts the whole pose in the failure message, since a check that joins several conditions would
// otherwise not tell which one failed. The three flags show as 0 or 1.
QString pose_text(const DroneMoment& moment) {
    const DroneState& s = moment.state;
    return u"height %1 x %2 y %3 heading %4 motors %5 airborne %6 moving %7"_s.arg(s.height)
        .arg(s.x)
        .arg(s.y)
        .arg(s.heading)
        .arg(s.motors_on)
        .arg(s.airborne)
        .arg(moment.moving);
}

} // namespace

// The practice drone in time, with every moment given: no clock runs here.
class TestDroneFlight : public QObject {
    Q_OBJECT

private slots:
    // The first number of a command is a rate per second and the second its duration in
    // milliseconds: forward 100 2000 covers 200 cm. With heading 0, forward adds to y and right
    // adds to x.
    void a_movement_takes_its_time_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("after_ms");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("heading");
        QTest::addColumn<bool>("moving");
        QTest::newRow("forward, as it sets out") << u"forward 100 2000"_s << 0 << 100.0 << 0.0 << 0.0 << 0.0 << true;
        QTest::newRow("forward, a quarter") << u"forward 100 2000"_s << 500 << 100.0 << 0.0 << 50.0 << 0.0 << true;
        QTest::newRow("forward, halfway") << u"forward 100 2000"_s << 1000 << 100.0 << 0.0 << 100.0 << 0.0 << true;
        // The end moment already counts as rest: moving is true from the first instant up to, but
        // not including, 2000 ms.
        QTest::newRow("forward, at the end") << u"forward 100 2000"_s << 2000 << 100.0 << 0.0 << 200.0 << 0.0 << false;
        QTest::newRow("forward, long after") << u"forward 100 2000"_s << 60000 << 100.0 << 0.0 << 200.0 << 0.0 << false;
        QTest::newRow("right, halfway") << u"right 100 2000"_s << 1000 << 100.0 << 100.0 << 0.0 << 0.0 << true;
        // The climb adds to the hovering height: 100 + 50 cm/s for 1 s gives 150.
        QTest::newRow("up, halfway") << u"up 50 2000"_s << 1000 << 150.0 << 0.0 << 0.0 << 0.0 << true;
        QTest::newRow("turn, halfway") << u"cw 90 1000"_s << 500 << 100.0 << 0.0 << 0.0 << 45.0 << true;
        // Headings stay within 0 to 360, so 45 degrees to the left of 0 reads 315, not -45.
        QTest::newRow("turn left, halfway") << u"ccw 90 1000"_s << 500 << 100.0 << 0.0 << 0.0 << 315.0 << true;
        // 400 degrees per second for 0.95 s is 380, which wraps to 20.
        QTest::newRow("turn past a full circle") << u"cw 400 1000"_s << 950 << 100.0 << 0.0 << 0.0 << 20.0 << true;
        // Down to the floor in half the time; it stays there for the rest.
        QTest::newRow("down, a quarter") << u"down 200 1000"_s << 250 << 50.0 << 0.0 << 0.0 << 0.0 << true;
        // 100 - 200 * 0.75 would be -50, so the height is held at 0. The command still runs its
        // full 1000 ms, hence moving stays true, and reaching the floor is not a landing: the
        // check below expects airborne here too.
        QTest::newRow("down, at the floor") << u"down 200 1000"_s << 750 << 0.0 << 0.0 << 0.0 << 0.0 << true;
    }
    void a_movement_takes_its_time() {
        QFETCH(QString, command);
        QFETCH(int, after_ms);
        QFETCH(double, height);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, heading);
        QFETCH(bool, moving);
        PracticeDrone drone = hovering_drone();
        QCOMPARE(drone.take(command, t0), good);
        const DroneMoment moment = drone.flight().at(t0 + std::chrono::milliseconds(after_ms));
        const DroneState& s = moment.state;
        QVERIFY2(near(s.height, height) && near(s.x, x) && near(s.y, y) && near(s.heading, heading) &&
                     moment.moving == moving && s.airborne && s.motors_on,
                 qPrintable(pose_text(moment)));
        // The third word of the command is its duration. With nothing queued before it, the move
        // starts at t0 and the flight settles exactly that much later.
        QCOMPARE(drone.flight().settles_at(), t0 + std::chrono::milliseconds(command.section(u' ', 2).toInt()));
    }

    // Commands taken while the drone moves are answered at once and flown in order, each once the one before it
    // has ended: the last takes effect when the moves before it are over.
    void commands_taken_during_a_move_wait_for_it() {
        PracticeDrone drone = hovering_drone();
        QCOMPARE(drone.take(u"forward 100 1000"_s, t0), good);
        // Waits for the forward move, so the turn runs from 1000 to 2000 ms although it was taken
        // at 100 ms.
        QCOMPARE(drone.take(u"cw 90 1000"_s, t0 + 100ms), good);
        QCOMPARE(drone.take(u"land"_s, t0 + 200ms), good);
        const DroneFlight& flight = drone.flight();
        QVERIFY(near(flight.at(t0 + 500ms).state.y, 50) && near(flight.at(t0 + 500ms).state.heading, 0));
        // Halfway through the turn: 500 ms at 90 degrees per second gives 45, with the forward
        // move complete at y 100.
        const DroneMoment turning = flight.at(t0 + 1500ms);
        QVERIFY2(near(turning.state.y, 100) && near(turning.state.heading, 45) && turning.state.airborne &&
                     turning.moving,
                 qPrintable(pose_text(turning)));
        // Landing adds no time, so it holds at the very moment the turn ends. Unlike the emergency
        // stop, it leaves the motors on.
        const DroneMoment landed = flight.at(t0 + 2000ms);
        QVERIFY2(near(landed.state.y, 100) && near(landed.state.heading, 90) && near(landed.state.height, 0) &&
                     !landed.state.airborne && landed.state.motors_on && !landed.moving,
                 qPrintable(pose_text(landed)));
        QCOMPARE(flight.settles_at(), t0 + 2000ms);
    }

    // One second into a ten-second move the stop leaves the drone where it was then, motors off, on the ground,
    // and there it stays: the rest of the move and the commands waiting behind it are off.
    void the_emergency_stop_leaves_the_drone_where_it_was() {
        PracticeDrone drone = hovering_drone();
        QCOMPARE(drone.take(u"forward 100 10000"_s, t0), good);
        QCOMPARE(drone.take(u"cw 90 1000"_s, t0 + 100ms), good);
        // The stop has no answer at all, which is nullopt and not an empty string.
        QCOMPARE(drone.take(u"emergency"_s, t0 + 1000ms), std::nullopt);
        // The first value is the instant of the stop itself: 1 s at 100 cm/s puts y at 100, and
        // the later ones would show any leftover of the move or the turn.
        for (const auto after : {1000ms, 5000ms, 60000ms}) {
            const DroneMoment stopped = drone.flight().at(t0 + after);
            QVERIFY2(near(stopped.state.y, 100) && near(stopped.state.x, 0) && near(stopped.state.heading, 0) &&
                         near(stopped.state.height, 0) && !stopped.state.airborne && !stopped.state.motors_on &&
                         !stopped.moving,
                     qPrintable(pose_text(stopped)));
        }
        QVERIFY(drone.flight().settles_at() <= t0 + 1000ms);

        // It takes off again from there.
        QCOMPARE(drone.take(u"takeoff"_s, t0 + 2000ms), good);
        // Asked at the same instant as the takeoff, which works without a start even though the
        // stop turned the motors off.
        const DroneMoment again = drone.flight().at(t0 + 2000ms);
        QVERIFY2(near(again.state.y, 100) && near(again.state.height, 100) && again.state.airborne,
                 qPrintable(pose_text(again)));
    }

    void the_state_line_says_what_the_drone_does_data() {
        QTest::addColumn<DroneMoment>("moment");
        QTest::addColumn<QString>("line");
        // Each arg() fills the lowest numbered place left, so the values go in this order. The
        // percent sign after %5 is plain text.
        const QString tail = u" · height %1 cm · position %2, %3 cm · heading %4° · battery %5%"_s;
        DroneMoment still;
        QTest::newRow("motors off") << still
                                    << u"Practice drone: motors off, on the ground"_s +
                                           tail.arg(0).arg(0).arg(0).arg(0).arg(100);
        DroneMoment started;
        started.state.motors_on = true;
        // The battery is rounded up, so 98.2 reads 99 and 0% appears only once it is truly empty.
        started.state.battery = 98.2;
        QTest::newRow("motors on") << started
                                   << u"Practice drone: motors on, on the ground"_s +
                                          tail.arg(0).arg(0).arg(0).arg(0).arg(99);
        // Values chosen to test rounding to the nearest whole: -20.6 gives -21 and 349.5 gives
        // 350. The heading 359.6 rounds to 360 and must then read 0.
        DroneMoment hovering;
        hovering.state.motors_on = hovering.state.airborne = true;
        hovering.state.height = 100.4;
        hovering.state.x = -20.6;
        hovering.state.y = 349.5;
        hovering.state.heading = 359.6;
        QTest::newRow("hovering") << hovering
                                  << u"Practice drone: hovering"_s + tail.arg(100).arg(-21).arg(350).arg(0).arg(100);
        DroneMoment moving = hovering;
        moving.moving = true;
        QTest::newRow("moving") << moving
                                << u"Practice drone: moving"_s + tail.arg(100).arg(-21).arg(350).arg(0).arg(100);
        DroneMoment stopped; // an emergency stop mid-way leaves it away from where it started
        stopped.state.y = 120;
        stopped.state.heading = 90;
        QTest::newRow("stopped on the way")
            << stopped << u"Practice drone: motors off, on the ground"_s + tail.arg(0).arg(0).arg(120).arg(90).arg(100);
        // Leaves the battery place open, for each row below to fill.
        const QString hover_tail = u"Practice drone: hovering"_s + tail.arg(100).arg(-21).arg(350).arg(0);
        // Pairs on either side of the limits: 20.01 shows 21 without a warning, while exactly 20
        // already warns. 10.5 is still only low, 9.99 is very low.
        for (const auto& [battery, shown, warning] :
             {std::tuple{20.01, 21, QString()}, std::tuple{20.0, 20, u" · battery low: land soon"_s},
              std::tuple{10.5, 11, u" · battery low: land soon"_s},
              std::tuple{9.99, 10, u" · battery very low: land now"_s}}) {
            DroneMoment draining = hovering;
            draining.state.battery = battery;
            QTest::addRow("hovering at %g %%", battery) << draining << hover_tail.arg(shown) + warning;
        }
        // At 0 the ending about landing replaces the low-battery warnings.
        DroneMoment empty;
        empty.state.battery = 0;
        QTest::newRow("landed with an empty battery")
            << empty
            << u"Practice drone: motors off, on the ground"_s + tail.arg(0).arg(0).arg(0).arg(0).arg(0) +
                   u" · battery empty: it landed by itself"_s;
    }
    void the_state_line_says_what_the_drone_does() {
        QFETCH(DroneMoment, moment);
        QFETCH(QString, line);
        QCOMPARE(practice_drone_line(language_table()[u"EN"_s], moment), line);
    }

    // At the model's own rate the battery falls a percent at a time while the motors run; the step that empties
    // it lands the drone where it is on its way, not where the movement would have ended, and it flies no more.
    void an_empty_battery_lands_the_drone_where_it_is() {
        PracticeDrone drone = hovering_drone();
        int steps = 0;
        Clock::time_point now = t0 - 1s;
        // Plays the timer's part: jump to the next moment the shown percent changes, then let the
        // drone pass that time. An empty battery has no next step, which ends the loop.
        while (const std::optional<Clock::time_point> step = drone.next_battery_step()) {
            // A step that did not move time forward would keep the loop going in place.
            QVERIFY(*step > now);
            now = *step;
            // This is the 95th step, 475 s in, with 5% left.
            if (steps == 94) // the last five percent go on the way forward: 25 s of a minute's movement
                QCOMPARE(drone.take(u"forward 10 60000"_s, now), std::optional(good));
            drone.pass_time(now);
            QCOMPARE(battery_percent(drone.flight().at(now).state), 99 - steps);
            ++steps;
            QVERIFY(steps <= 100);
        }
        QCOMPARE(steps, 100);
        QVERIFY(std::abs(std::chrono::duration<double>(now - (t0 - 1s)).count() - 500) < 1);
        const DroneMoment landed = drone.flight().at(now + 1min);
        QVERIFY2(!landed.moving && !landed.state.motors_on && !landed.state.airborne && landed.state.height == 0,
                 qPrintable(pose_text(landed)));
        // 25 s at 10 cm/s is 250 cm, where the full minute would have reached 600.
        QVERIFY2(std::abs(landed.state.y - 250) < 1, qPrintable(pose_text(landed)));

        for (const QString& command : {u"start"_s, u"takeoff"_s, u"up 50 1000"_s})
            QCOMPARE(drone.take(command, now + 2min),
                     std::optional(u"refused (battery empty, the drone cannot fly)"_s));
        // Only flying is refused; a question still gets its answer.
        QCOMPARE(drone.take(u"battery?"_s, now + 2min), std::optional(u"battery 0%"_s));
        QCOMPARE(drone.next_battery_step(), std::nullopt);
    }

    // In every language the four things the drone may be doing read differently, each in its own words.
    void every_language_tells_the_four_apart() {
        DroneMoment off;
        DroneMoment on = off;
        on.state.motors_on = true;
        DroneMoment hovering = on;
        hovering.state.airborne = true;
        DroneMoment moving = hovering;
        moving.moving = true;
        for (const QString& code : language_codes()) {
            const TextTable& d = language_table()[code];
            QStringList lines;
            // Height, position, heading and battery are the same in all four moments, so the lines
            // can differ only in their wording. Two states sharing a text would pass the
            // contains() check but leave fewer than four lines after the duplicates go.
            for (const auto& [moment, key] :
                 {std::pair{off, u"pr_motors_off"_s}, std::pair{on, u"pr_motors_on"_s},
                  std::pair{hovering, u"pr_hovering"_s}, std::pair{moving, u"pr_moving"_s}}) {
                lines << practice_drone_line(d, moment);
                QVERIFY2(lines.last().contains(d[key]), qPrintable(code + u' ' + key));
            }
            lines.removeDuplicates();
            QVERIFY2(lines.size() == 4, qPrintable(code));
        }
    }
};

// Runs without a GUI application. The moc include after it is needed because the Q_OBJECT class is
// defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestDroneFlight)
#include "test_drone_flight.moc"
