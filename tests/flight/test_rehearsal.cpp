/*
 * Runs a Rehearsal over small command lists and judges it by its signals, recorded in QSignalSpy
 * objects, and by the drone flight it computes. Most tests fill a CommandList, connect the spies,
 * call start() with a speed and let QTRY_COMPARE turn the event loop until the expected number of
 * signals has come. The spies must exist before start(), or early signals would be missed.
 * Shortened timing keeps the runs brief, while two tests slow the tick down so that a stop lands
 * in the middle of a countdown.
 */
#include "coding/command_list.h"
#include "flight/rehearsal.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Fast steps: a 50 ms countdown step takes 2 ms, the settling pause two of them.
Timing fast_timing() {
    Timing timing;
    timing.tick = 2ms;
    timing.settle_ticks = 2;
    return timing;
}

QueueItem command(const QString& cmd, double wait = 0.5) {
    return {cmd, wait, cmd};
}

// Appends in order to a list that is empty in its callers, so a position in items is also the line
// index the signals report.
void fill(CommandList& list, const QList<QueueItem>& items) {
    for (const QueueItem& item : items)
        list.append(item);
}

QList<QueueItem> lift_off() {
    return {command(u"start"_s), command(u"takeoff"_s, 7.0)};
}

bool near(double a, double b) {
    return std::abs(a - b) < 0.5;
}

// Takes the first argument of each recorded signal, in the order they were emitted; item_started
// and item_ended both carry the line index there.
QList<qsizetype> indexes_of(const QSignalSpy& spy) {
    QList<qsizetype> indexes;
    for (const QList<QVariant>& signal : spy)
        indexes.append(signal.at(0).value<qsizetype>());
    return indexes;
}

// The spy must already hold a signal, since at(0) on an empty one is out of range.
RehearsalEnd end_of(const QSignalSpy& ended) {
    return ended.at(0).at(0).value<RehearsalEnd>();
}

} // namespace

class TestRehearsal : public QObject {
    Q_OBJECT

private slots:
    void step_times_follow_the_speed_data();
    void step_times_follow_the_speed();
    void the_drone_moves_at_the_speed_data();
    void the_drone_moves_at_the_speed();
    void a_refusal_ends_it_on_its_line_data();
    void a_refusal_ends_it_on_its_line();
    void a_stop_ends_it_where_it_is();
    void the_emergency_stop_drops_the_drone();
    void flies_what_the_list_held_when_it_began();
    void refuses_to_start_without_a_list_or_at_another_speed();
};

void TestRehearsal::step_times_follow_the_speed_data() {
    QTest::addColumn<QueueItem>("item");
    QTest::addColumn<int>("speed");
    QTest::addColumn<RehearsalStepTimes>("expected");
    // The program's own timing: 3 s of settling after every command, none after a pause.
    QTest::newRow("take-off at 1x") << command(u"takeoff"_s, 7.0) << 1 << RehearsalStepTimes{7000ms, 3000ms};
    // Both parts are divided by the speed: 7000 / 2 = 3500 ms of countdown and 3000 / 2 = 1500 ms
    // of settling.
    QTest::newRow("take-off at 2x") << command(u"takeoff"_s, 7.0) << 2 << RehearsalStepTimes{3500ms, 1500ms};
    QTest::newRow("take-off at 4x") << command(u"takeoff"_s, 7.0) << 4 << RehearsalStepTimes{1750ms, 750ms};
    QTest::newRow("move at 4x") << command(u"forward 100 1500"_s, 1.5) << 4 << RehearsalStepTimes{375ms, 750ms};
    QTest::newRow("pause at 2x") << command(internal_delay_cmd, 3.0) << 2 << RehearsalStepTimes{1500ms, 0ms};
    // A wait that is not a number counts as no countdown at all, but the command still gets its
    // full settling time.
    QTest::newRow("broken wait") << command(u"land"_s, std::nan("")) << 1 << RehearsalStepTimes{0ms, 3000ms};
}

void TestRehearsal::step_times_follow_the_speed() {
    QFETCH(QueueItem, item);
    QFETCH(int, speed);
    QFETCH(RehearsalStepTimes, expected);
    QCOMPARE(rehearsal_step_times(item, speed), expected);
}

void TestRehearsal::the_drone_moves_at_the_speed_data() {
    QTest::addColumn<int>("speed");
    // The rows come from the program's own list of speeds, so a speed added there is tested
    // without a change here.
    for (const int speed : rehearsal_speeds)
        QTest::addRow("%dx", speed) << speed;
}

// The movement's leg in the drone's flight lasts 1/speed of the command's time and goes as far at any speed;
// the countdown the rehearsal planned for it is shortened the same way.
void TestRehearsal::the_drone_moves_at_the_speed() {
    QFETCH(int, speed);
    CommandList list;
    fill(list, lift_off() + QList{command(u"forward 100 2000"_s, 2.0)});
    Rehearsal rehearsal(list, fast_timing());
    QSignalSpy started(&rehearsal, &Rehearsal::item_started);
    QVERIFY(rehearsal.start(speed));
    QTRY_COMPARE(started.size(), 3);

    const auto taken = rehearsal.step_started_at();
    // At 4x the leg is 2000 / 4 = 500 ms. The flight can be asked about any moment, so the checks
    // below look ahead to its middle and end without waiting for them.
    const std::chrono::milliseconds leg(2000 / speed);
    QCOMPARE(rehearsal.step_times().countdown, leg);
    QCOMPARE(rehearsal.flight().settles_at(), taken + leg);
    const DroneMoment halfway = rehearsal.flight().at(taken + leg / 2);
    QVERIFY(halfway.moving);
    QVERIFY2(near(halfway.state.y, 100), qPrintable(QString::number(halfway.state.y)));
    QVERIFY(near(rehearsal.flight().at(taken + leg).state.y, 200));
    QVERIFY(near(rehearsal.flight().at(taken + leg).state.height, DroneModel::takeoff_height));
}

void TestRehearsal::a_refusal_ends_it_on_its_line_data() {
    QTest::addColumn<QList<QueueItem>>("items");
    QTest::addColumn<qsizetype>("failing");
    QTest::newRow("moving on the ground")
        << QList{command(u"start"_s), command(u"up 50 1000"_s), command(u"land"_s)} << qsizetype(1);
    QTest::newRow("take-off with the motors off")
        << QList{command(u"takeoff"_s, 7.0), command(u"land"_s)} << qsizetype(0);
    QTest::newRow("landing twice") << lift_off() + QList{command(u"land"_s), command(u"land"_s), command(u"off"_s)}
                                   << qsizetype(3);
    QTest::newRow("a word the drone does not know")
        << QList{command(u"start"_s), command(u"fly home"_s), command(u"off"_s)} << qsizetype(1);
}

void TestRehearsal::a_refusal_ends_it_on_its_line() {
    QFETCH(QList<QueueItem>, items);
    QFETCH(qsizetype, failing);
    CommandList list;
    fill(list, items);
    Rehearsal rehearsal(list, fast_timing());
    QSignalSpy started(&rehearsal, &Rehearsal::item_started);
    QSignalSpy ended_lines(&rehearsal, &Rehearsal::item_ended);
    QSignalSpy refused(&rehearsal, &Rehearsal::item_refused);
    QSignalSpy ended(&rehearsal, &Rehearsal::ended);
    QVERIFY(rehearsal.start(4));
    QTRY_COMPARE(ended.size(), 1);

    QCOMPARE(end_of(ended), RehearsalEnd::refused);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.at(0).at(0).value<qsizetype>(), failing);
    QVERIFY(!refused.at(0).at(1).toString().isEmpty());
    // Every line up to the failing one was flown, the failing one stays lit, none after it starts.
    QCOMPARE(indexes_of(started).last(), failing);
    QCOMPARE(started.size(), failing + 1);
    QCOMPARE(ended_lines.size(), failing);
    QVERIFY(!rehearsal.is_running());
}

void TestRehearsal::a_stop_ends_it_where_it_is() {
    CommandList list;
    fill(list, lift_off() + QList{command(u"forward 100 1000"_s, 1.0), command(u"land"_s)});
    Timing slow = fast_timing();
    slow.tick = 50ms; // the take-off's countdown lasts long enough to be stopped in
    Rehearsal rehearsal(list, slow);
    QSignalSpy started(&rehearsal, &Rehearsal::item_started);
    QSignalSpy ended_lines(&rehearsal, &Rehearsal::item_ended);
    QSignalSpy ended(&rehearsal, &Rehearsal::ended);
    QVERIFY(rehearsal.start(1));
    QTRY_COMPARE(started.size(), 2);

    rehearsal.stop();
    // A plain compare, with no waiting: the signal has to be out before stop() returns.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(end_of(ended), RehearsalEnd::stopped);
    QCOMPARE(indexes_of(ended_lines), (QList<qsizetype>{0, 1}));
    QVERIFY(!rehearsal.is_running());
    QCOMPARE(rehearsal.running_index(), -1);
    // It can start again at once, from the first line; nothing of the stopped one goes on meanwhile.
    QVERIFY(rehearsal.start(2));
    QTRY_COMPARE(started.size(), 3);
    QCOMPARE(indexes_of(started).last(), 0);
    // The spies still hold the first run's signals, so the counts go on from two. A step left over
    // from the stopped run would show up as an extra index.
    QTRY_COMPARE(ended_lines.size(), 3);
    QCOMPARE(indexes_of(ended_lines), (QList<qsizetype>{0, 1, 0}));
    rehearsal.stop();
}

void TestRehearsal::the_emergency_stop_drops_the_drone() {
    CommandList list;
    fill(list, lift_off() + QList{command(u"forward 100 1000"_s, 1.0)});
    Timing slow = fast_timing();
    slow.tick = 50ms; // the move's countdown lasts long enough to be stopped in
    Rehearsal rehearsal(list, slow);
    QSignalSpy started(&rehearsal, &Rehearsal::item_started);
    QSignalSpy ended(&rehearsal, &Rehearsal::ended);
    // At 4x the take-off counts down 7000 / 4 = 1750 ms, which lets the move begin within the five
    // seconds QTRY_COMPARE waits by default; at 1x it would not.
    QVERIFY(rehearsal.start(4));
    QTRY_COMPARE(started.size(), 3);

    rehearsal.emergency_stop();
    QCOMPARE(end_of(ended), RehearsalEnd::stopped);
    const DroneMoment now = rehearsal.flight().at(Rehearsal::Clock::now());
    QVERIFY(!now.moving);
    QVERIFY(!now.state.motors_on);
    QVERIFY(!now.state.airborne);
    // Where the flight is heading equals where it is now, so no part of the interrupted move is
    // left to play.
    QCOMPARE(rehearsal.flight().destination(), now.state);
}

void TestRehearsal::flies_what_the_list_held_when_it_began() {
    CommandList list;
    fill(list, {command(u"start"_s), command(u"off"_s)});
    Rehearsal rehearsal(list, fast_timing());
    QSignalSpy ended(&rehearsal, &Rehearsal::ended);
    QSignalSpy started(&rehearsal, &Rehearsal::item_started);
    QVERIFY(rehearsal.start(4));
    // Added before the event loop runs again, while the rehearsal is still under way. Were the
    // line picked up, the end would be refused instead of completed.
    list.append(command(u"forward 50 1000"_s)); // would be refused on the ground
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(end_of(ended), RehearsalEnd::completed);
    QCOMPARE(started.size(), 2);
}

// The same Rehearsal goes through each case in turn: an empty list, a speed that is not offered, a
// good start, and a second start while running. The line is added after construction, so the list
// has to be read at start().
void TestRehearsal::refuses_to_start_without_a_list_or_at_another_speed() {
    CommandList list;
    Rehearsal rehearsal(list, fast_timing());
    QVERIFY(!rehearsal.start(1));
    list.append(command(u"start"_s));
    QVERIFY(!rehearsal.start(3));
    QVERIFY(rehearsal.start(1));
    QVERIFY(!rehearsal.start(1));
    rehearsal.stop();
}

QTEST_GUILESS_MAIN(TestRehearsal)
#include "test_rehearsal.moc"
