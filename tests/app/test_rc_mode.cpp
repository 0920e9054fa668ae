#include "tests/support/controller_harness.h"

#include "i18n/language_table.h"
#include "tests/support/pty_pair.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The fixed Korean line, then the same in English, the tests' language, with what to do. (Read when
// called: the table is not there yet while globals are being made.)
QString connection_error_text() {
    return QStringLiteral("조종기 연결을 확인하십시오!\n") +
           language_table()[QStringLiteral("EN")][QStringLiteral("conn_check")];
}

ControllerOptions options_with(std::chrono::milliseconds tick, std::chrono::milliseconds read_timeout) {
    ControllerOptions options = ControllerHarness::fast_options();
    options.timing.tick = tick;
    options.timing.read_timeout = read_timeout;
    return options;
}

// The messages after the two welcome lines of the connect.
QStringList messages_after_connect(const ControllerHarness& h) {
    return h.log_messages().mid(2);
}

int messages_starting_with(const ControllerHarness& h, const QString& prefix) {
    int count = 0;
    for (const QString& message : h.log_messages())
        count += message.startsWith(prefix) ? 1 : 0;
    return count;
}

bool showing_countdown(const ControllerHarness& h) {
    return h.timer_color() == u"blue"_s && h.timer_text().endsWith(u"ms"_s);
}

qint64 countdown_value(const ControllerHarness& h) {
    return h.timer_text().chopped(2).toLongLong();
}

bool wait_for_countdown(const ControllerHarness& h) {
    return QTest::qWaitFor([&h] { return showing_countdown(h); }, 10000);
}

// Lets the 0.2 s between two accepted presses pass, counted from the press the timer was started at.
void wait_out_press_gate(const QElapsedTimer& since_press) {
    QTest::qWait(int(qMax<qint64>(1, 250 - since_press.elapsed())));
}

#ifndef Q_OS_WIN
bool connect_to(ControllerHarness& h, const PtyPair& pty) {
    return h.connect_to(pty.slave_path());
}
#endif

} // namespace

// RC mode end to end: a press goes out on a pseudo-terminal, is counted down on the timer, and its answer is
// read and judged, with the controls handed back at the end.
class TestRcMode : public QObject {
    Q_OBJECT

private slots:
#ifndef Q_OS_WIN // the test plays the controller on a pseudo-terminal
    void up_puts_one_line_on_the_wire_and_logs_both_ways() {
        PtyPair pty;
        QVERIFY(pty.is_valid());
        ControllerHarness h;
        QVERIFY(connect_to(h, pty));

        h.click(u"up_btn"_s);
        QCOMPARE(pty.read_master_until("\r", 5000), QByteArray("up 120 1000\r"));
        QVERIFY(pty.write_master("instruction good!\r\n"));
        QVERIFY(h.wait_until_idle());

        QCOMPARE(pty.read_master(100), QByteArray()); // no line feed after the CR, no second line
        QCOMPARE(messages_after_connect(h), (QStringList{u"TX: up 120 1000"_s, u"RX: instruction good!"_s}));
        QVERIFY(h.dialogs->boxes.isEmpty());
        QVERIFY(h.button(u"up_btn"_s)->isEnabled());
        QCOMPARE(h.timer_text(), u"RC MODE"_s);
        QCOMPARE(h.timer_color(), u"#1976D2"_s);
    }

    void hover_writes_nothing() {
        PtyPair pty;
        QVERIFY(pty.is_valid());
        ControllerHarness h;
        QVERIFY(connect_to(h, pty));
        h.enter(u"time_entry"_s, u"10000"_s);

        h.click(u"hover_btn"_s);
        QVERIFY(wait_for_countdown(h));
        QVERIFY(h.wait_until_idle());

        QCOMPARE(pty.read_master(100), QByteArray());
        QCOMPARE(messages_after_connect(h), QStringList{u"TX: INTERNAL_DELAY"_s});
        QVERIFY(h.dialogs->boxes.isEmpty());
        QCOMPARE(h.timer_text(), u"RC MODE"_s);
    }
#endif

    // One command in flight at a time, and at least 0.2 s between accepted presses, even when an
    // emergency stop has handed the controls back early.
    void refuses_a_press_in_flight_and_one_within_the_gate() {
        ControllerHarness h(options_with(10ms, 300ms)); // a 10000 ms wait lasts two seconds
        QVERIFY(h.connect_sim());
        h.enter(u"time_entry"_s, u"10000"_s);

        QElapsedTimer since_press;
        since_press.start();
        h.click(u"up_btn"_s);
        h.click(u"down_btn"_s); // disabled while the command is in flight
        wait_out_press_gate(since_press);
        QVERIFY(h.controller->session().command_in_flight());
        h.controller->send_command(u"down"_s, true, 0.5);
        QCOMPARE(messages_starting_with(h, u"TX: "_s), 1);

        h.click(u"emergency_btn"_s);
        QVERIFY(h.wait_until_idle());
        since_press.start();
        h.click(u"down_btn"_s);
        QVERIFY(h.wait_for_received(3)); // on the wire before the stop
        h.click(u"emergency_btn"_s);
        QTRY_VERIFY(h.button(u"cw_btn"_s)->isEnabled());
        h.click(u"cw_btn"_s);
        if (since_press.elapsed() >= 200)
            QSKIP("the second press came too late to meet the 0.2 s gate");
        QVERIFY(!h.controller->session().command_in_flight());

        wait_out_press_gate(since_press);
        h.click(u"ccw_btn"_s);
        QVERIFY(h.controller->session().command_in_flight());
        QVERIFY(h.wait_for_received(5));
        h.click(u"emergency_btn"_s);
        QVERIFY(h.wait_until_idle());

        QVERIFY(h.wait_for_received(6));
        QCOMPARE(h.received(), (QStringList{u"up 120 10000"_s, u"emergency"_s, u"down 200 10000"_s, u"emergency"_s,
                                            u"ccw 200 10000"_s, u"emergency"_s}));
        QCOMPARE(messages_starting_with(h, u"TX: "_s), 3);
    }

    // A stop pressed right after a press, before the worker has written the command, must not be
    // overtaken by that command on the wire: a take-off after the emergency stop would be the worst case.
    void no_command_goes_out_after_an_emergency_stop_pressed_before_it() {
        ControllerHarness h(options_with(2ms, 300ms));
        QVERIFY(h.connect_sim());
        int stops = 0;
        // Each round puts either the command and then the stop, or the stop alone, on the wire.
        const auto check_round = [&](const QStringList& before) {
            ++stops;
            QTRY_COMPARE(h.received().count(u"emergency"_s), stops);
            const QStringList round = h.received().mid(before.size());
            QVERIFY2(round.last() == u"emergency"_s && round.size() <= 2, qPrintable(round.join(u", "_s)));
        };
        for (int round = 0; round < 10; ++round) {
            const QStringList before = h.received();
            QElapsedTimer since_press;
            since_press.start();
            h.click(u"takeoff_btn"_s);
            h.controller->send_emergency(); // in the same event: the worker has hardly started
            QVERIFY(h.wait_until_idle());
            check_round(before);
            wait_out_press_gate(since_press);
        }
        h.controller->set_exec_mode(false);
        h.click(u"takeoff_btn"_s);
        for (int round = 0; round < 10; ++round) {
            const QStringList before = h.received();
            h.click(u"run_que_btn"_s);
            h.controller->send_emergency();
            QVERIFY(h.wait_until_idle());
            check_round(before);
        }
    }

#ifndef Q_OS_WIN // the simulator answers as told
    void judges_the_answer_at_the_end_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("answer"); // empty: the controller stays silent
        QTest::addColumn<bool>("error_box");
        QTest::addColumn<QString>("rx_line"); // the line after TX: the answer, or that none came

        QTest::newRow("silent controller")
            << u"up_btn"_s << QByteArray() << true << u"The controller did not answer \"up 120 1000\" in time."_s;
        QTest::newRow("wrong answer") << u"takeoff_btn"_s << QByteArray("instruction bad\r\n") << true
                                      << u"RX: instruction bad"_s;
        QTest::newRow("battery report") << u"battery_btn"_s << QByteArray("87\r\n") << false << u"RX: 87"_s;
        // Nothing at all is no answer, to the battery query too; an empty line is its report.
        QTest::newRow("battery silent") << u"battery_btn"_s << QByteArray() << true
                                        << u"The controller did not answer \"battery?\" in time."_s;
        QTest::newRow("battery, an empty line") << u"battery_btn"_s << QByteArray("\r\n") << false << QString();
    }
    void judges_the_answer_at_the_end() {
        QFETCH(QString, button);
        QFETCH(QByteArray, answer);
        QFETCH(bool, error_box);
        QFETCH(QString, rx_line);
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        h.sim->queue_reply(answer.isEmpty() ? SimReply::none() : SimReply::raw(answer));

        h.click(button);
        QVERIFY(h.wait_until_idle());

        QCOMPARE(h.dialogs->boxes.size(), error_box ? 1 : 0);
        if (error_box) {
            const RecordingDialogs::Box& box = h.dialogs->boxes.first();
            QCOMPARE(box.kind, u"error"_s);
            QCOMPARE(box.title, u"Error"_s);
            QCOMPARE(box.text, connection_error_text());
            QVERIFY(box.ui_thread);
        }
        const QStringList log = messages_after_connect(h);
        QCOMPARE(log.size(), rx_line.isEmpty() ? 1 : 2);
        if (!rx_line.isEmpty())
            QCOMPARE(log.last(), rx_line);
        QVERIFY(h.button(u"up_btn"_s)->isEnabled());
        QCOMPARE(h.timer_text(), u"RC MODE"_s);
    }
#endif

#ifndef Q_OS_WIN // the test plays the controller on a pseudo-terminal
    // The stop ends the countdown at once and hands the controls back before the worker has read its
    // answer; the worker still reads it and ends as usual. The test plays the controller and answers only
    // once it has seen the controls come back.
    void emergency_stops_the_countdown_and_the_answer_is_still_read() {
        PtyPair pty;
        QVERIFY(pty.is_valid());
        // Steps of 300 ms: left alone, the 10000 ms countdown would last a minute before the answer is read.
        ControllerHarness h(options_with(300ms, 30s));
        QVERIFY(connect_to(h, pty));
        h.enter(u"time_entry"_s, u"10000"_s);

        h.click(u"up_btn"_s);
        QCOMPARE(pty.read_master_until("\r", 5000), QByteArray("up 120 10000\r"));
        QVERIFY(wait_for_countdown(h));
        h.click(u"emergency_btn"_s);
        QVERIFY(!h.controller->session().command_in_flight());
        QTRY_VERIFY(h.button(u"up_btn"_s)->isEnabled());
        QVERIFY(h.widget<QSlider>(u"time_slider"_s)->isEnabled());
        QCOMPARE(pty.read_master_until("\r", 5000), QByteArray("emergency\r"));
        QVERIFY(!h.log_text().contains(u"RX: "_s));

        QVERIFY(pty.write_master("instruction good!\r\n"));
        QVERIFY(h.wait_until_idle(10000)); // far less than the minute: the countdown ended at the stop
        QCOMPARE(messages_after_connect(h),
                 (QStringList{u"TX: up 120 10000"_s, u"EMERGENCY (Space)"_s, u"RX: instruction good!"_s}));
        QVERIFY(h.dialogs->boxes.isEmpty());
        QCOMPARE(h.timer_text(), u"RC MODE"_s);
        QVERIFY(h.button(u"up_btn"_s)->isEnabled());
    }

    // A worker that outlives the stop (it still waits for an answer) must not end the command the operator
    // started meanwhile. That command waits ("WAIT CTRL") until the old read has ended, here without an
    // answer, and the line has been silent for the grace time: a late answer to the old command cannot pass for
    // its own. The test plays the controller.
    void a_stopped_worker_leaves_the_newer_command_alone() {
        PtyPair pty;
        QVERIFY(pty.is_valid());
        ControllerHarness h(options_with(20ms, 1s)); // the newer command counts down for four seconds
        QVERIFY(connect_to(h, pty));
        const auto running_workers = [&h] { return h.controller->session().unfinished_count(); };

        QElapsedTimer since_press;
        since_press.start();
        h.click(u"up_btn"_s);
        QCOMPARE(pty.read_master_until("\r", 5000), QByteArray("up 120 1000\r"));
        QVERIFY(wait_for_countdown(h));
        h.click(u"emergency_btn"_s);
        QCOMPARE(pty.read_master_until("\r", 5000), QByteArray("emergency\r"));
        QTRY_VERIFY(h.button(u"down_btn"_s)->isEnabled());
        h.enter(u"time_entry"_s, u"10000"_s);
        wait_out_press_gate(since_press);
        QCOMPARE(running_workers(), 1); // the old worker still waits
        h.click(u"down_btn"_s);
        QVERIFY(h.controller->session().command_in_flight());
        QVERIFY(h.controller->session().is_waiting_for_controller());
        QCOMPARE(h.timer_text(), u"WAIT CTRL"_s);

        QTRY_COMPARE_WITH_TIMEOUT(h.dialogs->boxes.size(), 1, 5000); // the old worker's end, without an answer
        QVERIFY(h.dialogs->boxes.first().ui_thread);
        QTRY_COMPARE(running_workers(), 1); // the newer one
        QVERIFY(h.run_posted_tasks());      // the old worker's end step too
        QVERIFY(h.controller->session().command_in_flight());
        QVERIFY(!h.button(u"up_btn"_s)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!h.controller->session().is_waiting_for_controller(), 5000);
        QCOMPARE(pty.read_master_until("\r", 5000), QByteArray("down 200 10000\r"));
        QVERIFY(!h.widget<QLineEdit>(u"power_entry"_s)->isEnabled());
        QTRY_VERIFY(showing_countdown(h));
        const QString before = h.timer_text();
        QTRY_VERIFY(h.timer_text() != before && showing_countdown(h)); // the new countdown goes on

        QVERIFY(pty.write_master("instruction good!\r\n"));
        QVERIFY(h.wait_until_idle(30000));
        // The stopped command's read ended before the newer one was written: it had no answer of its own.
        QCOMPARE(messages_after_connect(h), (QStringList{u"TX: up 120 1000"_s, u"EMERGENCY (Space)"_s,
                                                         u"The controller did not answer \"up 120 1000\" in time."_s,
                                                         u"TX: down 200 10000"_s, u"RX: instruction good!"_s}));
        QCOMPARE(h.dialogs->boxes.size(), 1);
        QVERIFY(h.button(u"up_btn"_s)->isEnabled());
        QCOMPARE(h.timer_text(), u"RC MODE"_s);
    }
#endif

    // Disconnect waits for the command's end: a press during the countdown does nothing, and the answer is read
    // as ever.
    void disconnect_during_the_countdown_waits() {
        ControllerHarness h(options_with(10ms, 300ms)); // two seconds to press Disconnect in

        QVERIFY(h.connect_sim());
        h.enter(u"time_entry"_s, u"10000"_s);

        h.click(u"up_btn"_s);
        QVERIFY(wait_for_countdown(h));
        h.click(u"conn_btn"_s);
        QVERIFY(h.controller->is_connected());
        QVERIFY(h.wait_until_idle());

        QCOMPARE(messages_starting_with(h, u"ERROR: "_s), 0);
        QVERIFY(h.log_text().contains(u"RX: instruction good!"_s));
        QVERIFY(h.dialogs->boxes.isEmpty());
        QCOMPARE(h.timer_text(), u"RC MODE"_s);
        h.click(u"conn_btn"_s);
        QVERIFY(!h.controller->is_connected());
        QCOMPARE(messages_starting_with(h, u"TX: "_s), 1);
    }

#ifndef Q_OS_WIN // the test plays the controller on a pseudo-terminal
    // An answer that came after its read gave up is no answer to the next command: it is dropped when that
    // command is written, and the log says so; each command is judged on its own answer.
    void a_late_answer_is_dropped_before_the_next_command() {
        PtyPair pty;
        QVERIFY(pty.is_valid());
        ControllerHarness h(options_with(2ms, 2s));
        QVERIFY(connect_to(h, pty));

        QElapsedTimer since_press;
        since_press.start();
        h.click(u"start_btn"_s);
        QCOMPARE(pty.read_master_until("\r", 5000), QByteArray("start\r"));
        QVERIFY(h.wait_until_idle());
        QCOMPARE(h.dialogs->boxes.size(), 1);
        QVERIFY(!h.log_text().contains(u"RX: "_s));
        QCOMPARE(messages_after_connect(h).constLast(), u"The controller did not answer \"start\" in time."_s);

        QVERIFY(pty.write_master("instruction good!\r\n")); // too late for "start"
        wait_out_press_gate(since_press);
        since_press.start();
        h.click(u"headless_btn"_s);
        // The line is out of step until the late answer has reached the program.
        QTRY_VERIFY(!h.controller->session().is_waiting_for_controller());
        QCOMPARE(pty.read_master_until("\r", 5000), QByteArray("headless\r"));
        QVERIFY(pty.write_master("not yet\r\n")); // the answer to "headless"
        QVERIFY(h.wait_until_idle());
        QCOMPARE(messages_after_connect(h).mid(2),
                 (QStringList{u"TX: headless"_s, u"late answer ignored: instruction good!"_s, u"RX: not yet"_s}));
        QCOMPARE(h.dialogs->boxes.size(), 2);

        wait_out_press_gate(since_press);
        h.click(u"gyro_btn"_s);
        QCOMPARE(pty.read_master_until("\r", 5000), QByteArray("gyroreset\r"));
        QVERIFY(pty.write_master("instruction good!\r\n"));
        QVERIFY(h.wait_until_idle());
        QCOMPARE(messages_after_connect(h).mid(5), (QStringList{u"TX: gyroreset"_s, u"RX: instruction good!"_s}));
        QCOMPARE(h.dialogs->boxes.size(), 2);
    }
#endif

    void coding_mode_during_the_countdown_shows_ready_at_once_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("counter");
        QTest::addColumn<QString>("final_text");
        QTest::addColumn<QString>("final_color");

        QTest::newRow("counter shown") << u"up_btn"_s << true << u"0ms"_s << u"blue"_s;
        QTest::newRow("counter hidden") << u"headless_btn"_s << false << u"CODING MODE"_s << u"#D32F2F"_s;
    }
    void coding_mode_during_the_countdown_shows_ready_at_once() {
        QFETCH(QString, button);
        QFETCH(bool, counter);
        QFETCH(QString, final_text);
        QFETCH(QString, final_color);
        ControllerHarness h(options_with(10ms, 300ms)); // two seconds of countdown to switch in
        QVERIFY(h.connect_sim());
        h.enter(u"time_entry"_s, u"10000"_s);

        h.click(button);
        if (counter)
            QVERIFY(wait_for_countdown(h));
        h.click(u"mode_que_btn"_s);
        QCOMPARE(h.timer_text(), u"CODING MODE"_s);
        QCOMPARE(h.timer_color(), u"#D32F2F"_s);
        if (counter)
            QVERIFY(wait_for_countdown(h)); // the countdown goes on over it

        QVERIFY(h.wait_until_idle());
        QCOMPARE(h.timer_text(), final_text);
        QCOMPARE(h.timer_color(), final_color);

        h.click(u"mode_que_btn"_s); // the mode already in use shows its text again
        QCOMPARE(h.timer_text(), u"CODING MODE"_s);
    }
};

QTEST_MAIN(TestRcMode)
#include "test_rc_mode.moc"
