#include "tests/support/controller_harness.h"
#include "tests/support/pty_pair.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The command buttons, sliders and entries: the controls that go on and off together.
const QStringList command_controls = {
    u"start_btn"_s, u"stop_btn"_s,     u"takeoff_btn"_s,  u"land_btn"_s,    u"up_btn"_s,    u"down_btn"_s,
    u"ccw_btn"_s,   u"cw_btn"_s,       u"forward_btn"_s,  u"back_btn"_s,    u"left_btn"_s,  u"right_btn"_s,
    u"speed_btn"_s, u"hover_btn"_s,    u"headless_btn"_s, u"battery_btn"_s, u"led_btn"_s,   u"gyro_btn"_s,
    u"bind_btn"_s,  u"power_slider"_s, u"time_slider"_s,  u"power_entry"_s, u"time_entry"_s};

// Which command controls are not in the expected state.
QStringList controls_not(const ControllerHarness& h, bool enabled) {
    QStringList wrong;
    for (const QString& name : command_controls) {
        if (h.widget(name)->isEnabled() != enabled)
            wrong.append(name);
    }
    return wrong;
}

// The emergency stop chosen on Disconnect over a drone in the air hands the controls back once the link is gone.
bool leave_controls_enabled_while_disconnected(ControllerHarness& h) {
    if (!h.connect_sim())
        return false;
    h.click(u"takeoff_btn"_s);
    if (!h.wait_until_idle())
        return false;
    h.dialogs->next_airborne_choice = Dialogs::AirborneChoice::emergency_stop;
    h.click(u"conn_btn"_s);
    return h.wait_until_idle() && !h.controller->is_connected() && h.button(u"speed_btn"_s)->isEnabled();
}

} // namespace

// The parameters, the speed toggle, the mode buttons and the control-state rule, in the window.
class TestControlPanel : public QObject {
    Q_OBJECT

private slots:
    void enter_in_an_entry_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("focus_moves");

        QTest::newRow("lever above the range") << u"power_entry"_s << u"power_slider"_s << u"600"_s << 500 << true;
        QTest::newRow("lever below the range") << u"power_entry"_s << u"power_slider"_s << u"5"_s << 20 << true;
        QTest::newRow("time between slider steps") << u"time_entry"_s << u"time_slider"_s << u"150"_s << 150 << true;
        QTest::newRow("time not a number") << u"time_entry"_s << u"time_slider"_s << u"abc"_s << 1000 << false;
    }
    void enter_in_an_entry() {
        QFETCH(QString, entry);
        QFETCH(QString, slider);
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(bool, focus_moves);
        ControllerHarness h;
        h.window->show();
        QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
        QVERIFY(h.connect_sim());
        auto* line = h.widget<QLineEdit>(entry);
        line->setFocus();
        line->selectAll();

        QTest::keyClicks(line, typed);
        QTest::keyClick(line, Qt::Key_Return);

        QCOMPARE(line->text(), QString::number(value));
        QCOMPARE(h.widget<QSlider>(slider)->value(), value);
        QCOMPARE(entry == u"power_entry"_s ? h.power_value() : h.time_value(), value);
        QCOMPARE(QApplication::focusWidget(), focus_moves ? static_cast<QWidget*>(h.window.get()) : line);
    }

    void time_slider_moves_in_steps_of_100() {
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        auto* slider = h.widget<QSlider>(u"time_slider"_s);
        auto* entry = h.widget<QLineEdit>(u"time_entry"_s);

        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(h.time_value(), 1100);
        QCOMPARE(entry->text(), u"1100"_s);
        QTest::keyClick(slider, Qt::Key_PageUp);
        QCOMPARE(h.time_value(), 2100);
        QCOMPARE(entry->text(), u"2100"_s);

        slider->setValue(4321); // where a drag may leave it
        QCOMPARE(h.time_value() % 100, 0);
        QCOMPARE(slider->value(), h.time_value());
        QCOMPARE(entry->text(), QString::number(h.time_value()));
    }

    // Presses read the current values; a number typed without Enter is not one of them.
    void up_sends_the_current_values() {
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        h.enter(u"time_entry"_s, u"150"_s);
        auto* power = h.widget<QLineEdit>(u"power_entry"_s);
        power->selectAll();
        QTest::keyClicks(power, u"300"_s);

        h.click(u"up_btn"_s);
        QVERIFY(h.wait_until_idle());
        QCOMPARE(h.received(), QStringList{u"up 120 150"_s});
        QCOMPARE(power->text(), u"300"_s);
    }

    void speed_button_cycles_and_sends_in_rc_mode() {
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        QElapsedTimer since_press;
        for (const int step : {2, 3, 1}) {
            if (since_press.isValid())
                QTest::qWait(int(qMax<qint64>(1, 250 - since_press.elapsed()))); // 0.2 s between presses
            since_press.start();
            h.click(u"speed_btn"_s);
            QCOMPARE(h.controller->speed_step(), step);
            QCOMPARE(h.button(u"speed_btn"_s)->text(), u"Speed\n"_s + QString::number(step));
            QCOMPARE(h.timer_text(), u"SPEED "_s + QString::number(step));
            QCOMPARE(h.timer_color(), u"#EF6C00"_s);
            QVERIFY(h.wait_until_idle());
            QCOMPARE(h.timer_text(), u"RC MODE"_s); // the command's end, before the two seconds are over
        }
        QCOMPARE(h.received(), (QStringList{u"speed 2"_s, u"speed 3"_s, u"speed 1"_s}));
    }

    // With nothing sent, the step stays on the timer until the two-second timer fires; a newer press
    // starts that timer afresh.
    void speed_display_lasts_two_seconds_from_the_last_press() {
        ControllerHarness h;
        QVERIFY(leave_controls_enabled_while_disconnected(h));
        auto* timer = h.window->findChild<QTimer*>(u"speed_display_timer"_s);
        QVERIFY(timer);
        QSignalSpy fired(timer, &QTimer::timeout);

        h.click(u"speed_btn"_s);
        QCOMPARE(h.timer_text(), u"SPEED 2"_s);
        QVERIFY(timer->isActive());
        QTRY_VERIFY(timer->remainingTime() <= 1700); // some of the two seconds have passed
        const int left_of_first = timer->remainingTime();
        h.click(u"speed_btn"_s);
        QCOMPARE(h.timer_text(), u"SPEED 3"_s);
        QVERIFY2(timer->remainingTime() > left_of_first, "the pending timer was not started afresh");

        QTRY_COMPARE_WITH_TIMEOUT(h.timer_text(), u"RC MODE"_s, 5000);
        QCOMPARE(fired.count(), 1);
        QCOMPARE(h.received(), (QStringList{u"takeoff"_s, u"emergency"_s})); // nothing since the disconnect

        h.click(u"speed_btn"_s);
        QCOMPARE(h.timer_text(), u"SPEED 1"_s);
        h.click(u"mode_inst_btn"_s); // the mode already in use shows its name again
        QCOMPARE(h.timer_text(), u"RC MODE"_s);
        QCOMPARE(h.timer_color(), u"#1976D2"_s);
    }

    void mode_switch_and_control_states_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("commands");
        QTest::addColumn<bool>("run");
        QTest::addColumn<bool>("clear");

        QTest::newRow("start") << QStringList{} << false << false << false;
        QTest::newRow("connected, RC") << QStringList{u"connect"_s} << true << false << false;
        QTest::newRow("connected, Coding") << QStringList{u"connect"_s, u"coding"_s, u"line"_s} << true << true << true;
        QTest::newRow("connected, Coding, empty list")
            << QStringList{u"connect"_s, u"coding"_s} << true << false << true;
        QTest::newRow("connected, back to RC")
            << QStringList{u"connect"_s, u"coding"_s, u"rc"_s} << true << false << false;
        QTest::newRow("disconnected in Coding")
            << QStringList{u"connect"_s, u"coding"_s, u"disconnect"_s} << false << false << true;
        QTest::newRow("disconnected in RC") << QStringList{u"connect"_s, u"disconnect"_s} << false << false << false;
        QTest::newRow("Coding, never connected") << QStringList{u"coding"_s} << false << false << true;
    }
    void mode_switch_and_control_states() {
        QFETCH(QStringList, steps);
        QFETCH(bool, commands);
        QFETCH(bool, run);
        QFETCH(bool, clear);
        ControllerHarness h;
        for (const QString& step : steps) {
            if (step == u"connect"_s)
                QVERIFY(h.connect_sim());
            else if (step == u"disconnect"_s)
                h.click(u"conn_btn"_s);
            else if (step == u"line"_s)
                h.click(u"land_btn"_s);
            else
                h.click(step == u"coding"_s ? u"mode_que_btn"_s : u"mode_inst_btn"_s);
        }

        QCOMPARE(controls_not(h, commands), QStringList{});
        QVERIFY(h.button(u"emergency_btn"_s)->isEnabled());
        QCOMPARE(h.button(u"run_que_btn"_s)->isEnabled(), run);
        QCOMPARE(h.button(u"clear_que_btn"_s)->isEnabled(), clear);

        const bool coding = !h.controller->session().is_rc_mode();
        QPushButton* current = h.button(coding ? u"mode_que_btn"_s : u"mode_inst_btn"_s);
        QPushButton* other = h.button(coding ? u"mode_inst_btn"_s : u"mode_que_btn"_s);
        QCOMPARE(current->property("background").toString(), u"#90EE90"_s);
        QCOMPARE(current->property("relief").toString(), u"sunken"_s);
        QCOMPARE(other->property("background").toString(), u"#f0f0f0"_s);
        QCOMPARE(other->property("relief").toString(), u"raised"_s);
        QCOMPARE(h.timer_text(), coding ? u"CODING MODE"_s : u"RC MODE"_s);
    }

    // Run is enabled only while there is a list to run: it follows every change of the list while idle, and
    // stays the stop button during a run.
    void run_needs_a_list() {
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        h.click(u"mode_que_btn"_s);
        QPushButton* run = h.button(u"run_que_btn"_s);
        QVERIFY(!run->isEnabled());

        h.click(u"takeoff_btn"_s);
        QVERIFY(run->isEnabled());
        h.click(u"clear_que_btn"_s);
        QVERIFY(!run->isEnabled());
        h.controller->undo();
        QVERIFY(run->isEnabled());
        h.list_view()->selectAll();
        h.controller->delete_que_item();
        QVERIFY(!run->isEnabled());
        h.controller->undo();
        h.click(u"mode_inst_btn"_s);
        QVERIFY(!run->isEnabled());
        h.click(u"mode_que_btn"_s);
        QVERIFY(run->isEnabled());

        h.click(u"run_que_btn"_s);
        QVERIFY(h.controller->session().run_in_progress());
        QVERIFY(run->isEnabled());
        h.click(u"run_que_btn"_s); // stop
        QVERIFY(h.wait_until_idle());
        QVERIFY(run->isEnabled());
    }

    // While an RC-mode command is in flight the run and clear buttons keep the state of the last idle
    // moment; its end applies the rule again.
    void switching_mode_during_a_command_leaves_run_and_clear_alone() {
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        h.click(u"mode_que_btn"_s);
        h.click(u"land_btn"_s); // a list to run
        h.click(u"mode_inst_btn"_s);
        h.enter(u"time_entry"_s, u"10000"_s);
        h.click(u"hover_btn"_s);

        h.click(u"mode_que_btn"_s);
        QVERIFY(!h.button(u"run_que_btn"_s)->isEnabled());
        QVERIFY(!h.button(u"clear_que_btn"_s)->isEnabled());
        QCOMPARE(controls_not(h, false), QStringList{});

        QVERIFY(h.wait_until_idle());
        QVERIFY(h.button(u"run_que_btn"_s)->isEnabled());
        QVERIFY(h.button(u"clear_que_btn"_s)->isEnabled());
        QCOMPARE(controls_not(h, true), QStringList{});
    }

    // Disconnect waits, as the command controls do, while an RC-mode command counts down or a run is under way,
    // and comes back with them: at the end, or at once on the emergency stop.
    void disconnect_waits_for_a_command_or_run_data() {
        QTest::addColumn<QString>("under_way"); // "command" or "run"
        QTest::addColumn<bool>("emergency");
        QTest::newRow("a command to its end") << u"command"_s << false;
        QTest::newRow("a command, emergency stop") << u"command"_s << true;
        QTest::newRow("a run to its end") << u"run"_s << false;
        QTest::newRow("a run, emergency stop") << u"run"_s << true;
    }
    void disconnect_waits_for_a_command_or_run() {
        QFETCH(QString, under_way);
        QFETCH(bool, emergency);
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        QPushButton* conn = h.button(u"conn_btn"_s);
        QVERIFY(conn->isEnabled());
        h.enter(u"time_entry"_s, u"10000"_s); // 200 countdown steps
        if (under_way == u"run"_s) {
            h.click(u"mode_que_btn"_s);
            h.click(u"up_btn"_s);
            h.click(u"run_que_btn"_s);
            QVERIFY(h.controller->session().run_in_progress());
        } else {
            h.click(u"up_btn"_s);
            QVERIFY(h.controller->session().command_in_flight());
        }

        QVERIFY(!conn->isEnabled());
        h.click(u"conn_btn"_s);
        QVERIFY(h.controller->is_connected());
        if (emergency)
            h.click(u"emergency_btn"_s);
        QTRY_VERIFY(conn->isEnabled());
        QCOMPARE(controls_not(h, true), QStringList{});
        QVERIFY(h.wait_until_idle());
        QVERIFY(conn->isEnabled());
        h.click(u"conn_btn"_s);
        QVERIFY(!h.controller->is_connected());
        QVERIFY(conn->isEnabled()); // Connect
    }

#ifndef Q_OS_WIN // no pseudo-terminal there
    // The test plays the controller and answers only when it has seen the controls come back, so the
    // worker is surely still waiting for its answer then.
    void emergency_hands_the_controls_back_at_once() {
        PtyPair pty;
        QVERIFY(pty.is_valid());
        ControllerOptions options = ControllerHarness::fast_options();
        options.timing.read_timeout = 30s; // the worker waits for the answer, however slow the machine
        ControllerHarness h(options);
        QVERIFY(h.connect_to(pty.slave_path()));
        h.enter(u"time_entry"_s, u"10000"_s);
        h.click(u"up_btn"_s);
        QCOMPARE(controls_not(h, false), QStringList{});
        QCOMPARE(pty.read_master_until("\r", 5000), QByteArray("up 120 10000\r"));

        h.click(u"emergency_btn"_s);
        QTRY_COMPARE(controls_not(h, true), QStringList{});
        QVERIFY(!h.log_text().contains(u"RX: "_s));
        QVERIFY(h.controller->session().unfinished_count() > 0); // the worker still waits

        QCOMPARE(pty.read_master_until("\r", 5000), QByteArray("emergency\r"));
        QVERIFY(pty.write_master("instruction good!\r\n"));
        QVERIFY(h.wait_until_idle());
        QVERIFY(h.log_text().contains(u"RX: instruction good!"_s));
        QCOMPARE(controls_not(h, true), QStringList{});
    }
#endif
};

QTEST_MAIN(TestControlPanel)
#include "test_control_panel.moc"
