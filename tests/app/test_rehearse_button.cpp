/*
 * Drives the rehearsal button of the controller window and checks what the operator sees and what
 * the simulated controller receives. Each test builds its own ControllerHarness, connects first if
 * it needs the simulator, fills the command list, and only then presses rehearse_btn. From there
 * it either waits for the rehearsal to end by itself or stops it, and reads the result from line
 * backgrounds, timer text, log and button states.
 */
#include "tests/support/controller_harness.h"
#include "tests/support/window_keys.h"

#include "flight/rehearsal.h"

#include <QComboBox>
#include <QListWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Both colours are compared exactly with the item backgrounds, so they have to match what the list
// paints for a running and a refused line.
const QColor gold(u"#FFD700"_s);
const QColor refused_red(u"#ff8a80"_s);

QueueItem command(const QString& cmd, double wait = 0.5) {
    // The third member is the first word of the command: "forward 50 1000" gives "forward", and
    // "land", having no space, gives "land".
    return {cmd, wait, cmd.section(u' ', 0, 0)};
}

void fill(ControllerHarness& h, const QList<QueueItem>& items) {
    h.click(u"mode_que_btn"_s);
    // Items go straight into the command list, so each keeps the wait given here and no command
    // button is pressed.
    for (const QueueItem& item : items)
        h.controller->command_list().append(item);
}

QList<QueueItem> short_flight() {
    return {command(u"start"_s), command(u"takeoff"_s, 7.0), command(u"forward 50 1000"_s, 1.0),
            command(u"land"_s, 3.0), command(u"off"_s)};
}

// A list that stays on its second line (ten minutes of pause) long enough to be stopped there.
QList<QueueItem> long_pause() {
    return {command(u"start"_s), command(internal_delay_cmd, 600.0), command(u"off"_s)};
}

// The lines of the list box whose background is color.
QList<int> lines_in(const ControllerHarness& h, const QColor& color) {
    QList<int> lines;
    for (int row = 0; row < h.list_view()->count(); ++row) {
        // An item without a background reports the default brush's black, so it matches neither
        // gold nor red.
        if (h.list_view()->item(row)->background().color() == color)
            lines.append(row);
    }
    return lines;
}

bool enabled(const ControllerHarness& h, const QString& name) {
    return h.widget<QWidget>(name)->isEnabled();
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name.
class TestRehearseButton : public QObject {
    Q_OBJECT

private slots:
    void rehearses_without_a_byte_to_the_controller();
    void a_refused_line_stays_marked_data();
    void a_refused_line_stays_marked();
    void space_stops_it_and_still_stops_a_real_drone_data();
    void space_stops_it_and_still_stops_a_real_drone();
    void flies_at_the_speed_chosen();
};

// Connected to a controller over a pseudo-terminal, a whole rehearsal lights its lines one by one and ends
// DONE; the controller received nothing meanwhile, and Run was not to be pressed.
void TestRehearseButton::rehearses_without_a_byte_to_the_controller() {
    ControllerHarness h;
    QVERIFY(h.connect_sim());
    fill(h, short_flight());
    QVERIFY(enabled(h, u"rehearse_btn"_s));
    QList<int> lit;
    connect(h.list_view()->model(), &QAbstractItemModel::dataChanged, h.list_view(), [&](const QModelIndex& first) {
        if (h.list_view()->item(first.row())->background().color() == gold)
            lit.append(first.row());
    });

    h.click(u"rehearse_btn"_s);
    QVERIFY(h.controller->rehearsal().is_running());
    QCOMPARE(h.button(u"rehearse_btn"_s)->text(), u"■ Stop Rehearsal"_s);
    // The same four widgets are checked again after DONE, when they must be enabled.
    for (const QString& name : {u"run_que_btn"_s, u"clear_que_btn"_s, u"rehearse_speed"_s, u"takeoff_btn"_s})
        QVERIFY2(!enabled(h, name), qPrintable(name));
    QVERIFY(enabled(h, u"emergency_btn"_s));
    QTRY_COMPARE_WITH_TIMEOUT(h.timer_text(), u"DONE"_s, 20000);

    QCOMPARE(lit, (QList<int>{0, 1, 2, 3, 4}));
    QVERIFY(lines_in(h, gold).isEmpty());
    QVERIFY(h.log_messages().contains(u"Rehearsal done: every line was flown."_s));
    QCOMPARE(h.wire_so_far(), QStringList());
    QCOMPARE(h.button(u"rehearse_btn"_s)->text(), u"Rehearse"_s);
    for (const QString& name : {u"run_que_btn"_s, u"clear_que_btn"_s, u"rehearse_speed"_s, u"takeoff_btn"_s})
        QVERIFY2(enabled(h, name), qPrintable(name));

    h.controller->change_lang(u"KO"_s);
    QCOMPARE(h.button(u"rehearse_btn"_s)->text(), u"연습 비행"_s);
}

void TestRehearseButton::a_refused_line_stays_marked_data() {
    QTest::addColumn<QList<QueueItem>>("items");
    QTest::addColumn<int>("refused");
    QTest::addColumn<QString>("log");
    // The refused column counts from 0 and the log from 1: row 1 here is "2. up" in the message.
    QTest::newRow("moving on the ground")
        << QList{command(u"start"_s), command(u"up 50 1000"_s, 1.0), command(u"land"_s, 3.0)} << 1
        << u"The rehearsal stopped at 2. up (50, 1000ms). The drone answered: refused (the drone is on the ground)"_s;
    QTest::newRow("landing twice") << QList{command(u"start"_s), command(u"takeoff"_s, 7.0), command(u"land"_s, 3.0),
                                            command(u"land"_s, 3.0)}
                                   << 3
                                   << u"The rehearsal stopped at 4. land. The drone answered: refused (already on "
                                      u"the ground)"_s;
}

// Not connected: a teacher rehearses without a drone. The line the drone refused is marked, none after it ran.
void TestRehearseButton::a_refused_line_stays_marked() {
    QFETCH(QList<QueueItem>, items);
    QFETCH(int, refused);
    QFETCH(QString, log);
    ControllerHarness h;
    fill(h, items);
    QVERIFY(!h.controller->is_connected());
    QVERIFY(!enabled(h, u"run_que_btn"_s));
    QVERIFY(enabled(h, u"rehearse_btn"_s));

    h.click(u"rehearse_btn"_s);
    QTRY_VERIFY(!h.controller->rehearsal().is_running());
    // Comparing the whole list proves that exactly one line is red.
    QCOMPARE(lines_in(h, refused_red), QList<int>{refused});
    QVERIFY(lines_in(h, gold).isEmpty());
    QVERIFY2(h.log_messages().contains(log), qPrintable(h.log_text()));
    QCOMPARE(h.timer_text(), u"CODING MODE"_s);
    QVERIFY(enabled(h, u"rehearse_btn"_s));
}

void TestRehearseButton::space_stops_it_and_still_stops_a_real_drone_data() {
    QTest::addColumn<bool>("connected");
    QTest::newRow("no controller") << false;
    QTest::newRow("a controller over a pseudo-terminal") << true;
}

void TestRehearseButton::space_stops_it_and_still_stops_a_real_drone() {
    QFETCH(bool, connected);
    ControllerHarness h;
    if (connected)
        QVERIFY(h.connect_sim());
    fill(h, long_pause());
    // An item view uses Space itself for selection, so the key is tried with the list focused.
    focus(h.window.get(), h.list_view());
    h.click(u"rehearse_btn"_s);
    // At index 1 the start line has been passed, so the motors_on check below follows a start.
    QTRY_COMPARE(h.controller->rehearsal().running_index(), 1);

    press(h.window.get(), Qt::Key_Space);
    // Checked without waiting: the key press itself must end the rehearsal.
    QVERIFY(!h.controller->rehearsal().is_running());
    QVERIFY(h.log_messages().contains(u"Rehearsal stopped."_s));
    QCOMPARE(h.log_messages().contains(u"EMERGENCY (Space)"_s), connected);
    QVERIFY(lines_in(h, gold).isEmpty());
    const DroneState drone = h.controller->rehearsal().flight().destination();
    QVERIFY(!drone.motors_on);
    // Retried because the bytes cross the pseudo-terminal after the key press returns.
    if (connected) // the stop and nothing of the rehearsal before it
        QTRY_COMPARE(h.received(), QStringList{u"emergency"_s});
}

// The speed beside the button is the rehearsal's: its countdowns are shortened by it.
void TestRehearseButton::flies_at_the_speed_chosen() {
    ControllerHarness h;
    fill(h, long_pause());
    // Chosen before the click, since the box is disabled during a rehearsal. Index 2 is 4x.
    h.widget<QComboBox>(u"rehearse_speed"_s)->setCurrentIndex(2);
    h.click(u"rehearse_btn"_s);
    QTRY_COMPARE(h.controller->rehearsal().running_index(), 1);
    QCOMPARE(h.controller->rehearsal().speed(), 4);
    // The pause of 600 s divided by 4 is 150 s.
    QCOMPARE(h.controller->rehearsal().step_times().countdown, 150000ms);
    QVERIFY(h.log_messages().contains(u"Rehearsal at 4x: nothing is sent to the real drone."_s));
    // During a rehearsal the same button stops it, so the test need not sit out the pause.
    h.click(u"rehearse_btn"_s);
    QVERIFY(!h.controller->rehearsal().is_running());
}

QTEST_MAIN(TestRehearseButton)
#include "test_rehearse_button.moc"
