/*
 * Runs the simulator inside the test and talks to it over its pseudo-terminal, as a program with a
 * serial port would. A test builds a ControllerSimulator, opens its device with SlaveEnd, sends
 * commands ended by CR, and checks the bytes that come back, the drone's state or the list of
 * received commands. Reading an answer also serves as the sign that a command was handled; where
 * no answer is due, wait_for_commands takes that place before the state is looked at. Faults are
 * switched on through SimOptions, and replies can be scripted one by one or by command.
 */
#include "tests/tools/slave_end.h"
#include "tools/sim/controller_simulator.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QTest>

#include <cmath>
#include <pty.h>

using namespace std::chrono_literals;

namespace {

const QByteArray good = "instruction good!\r\n";

// No answer within this wait counts as none; generous enough for a loaded machine to deliver one.
constexpr auto quiet = 300ms;

// Starts from the defaults, so a test names only the option it is about.
SimOptions options_with(std::function<void(SimOptions&)> change) {
    SimOptions options;
    change(options);
    return options;
}

bool is_valid_utf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode returns an object that does its work when it is turned into a QString; without this
    // variable no byte would be looked at and hasError would have nothing to report.
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

// A slot whose name ends in _data fills the rows for the slot of the same name, which runs once
// for each row. A failed check leaves the test function at once.
class TestControllerSimulator : public QObject {
    Q_OBJECT

private slots:
    void scripted_flight_answers_and_moves_the_drone();
    void emergency_is_never_answered_and_stops_the_motors();
    void splits_commands_at_carriage_returns_data();
    void splits_commands_at_carriage_returns();
    void survives_the_port_being_closed_and_reopened();
    void strict_mode_answers_a_refusal_on_the_wire();

    void silent_sends_nothing_but_carries_out();
    void wrong_every_second_answer_is_not_taken();
    void garbage_answers_are_not_utf8();
    void no_newline_answers_end_with_cr_only();
    void delay_lets_a_later_answer_overtake();
    void babble_streams_bytes_without_line_feed();
    void unplug_after_two_commands_hangs_up_the_line();
    void unplug_makes_the_device_disappear();

    void queued_replies_serve_the_next_commands_in_order();
    void reply_override_scripts_chosen_commands();
    void wait_for_commands_gives_up_after_the_timeout();
    void serves_a_pseudo_terminal_opened_elsewhere();
};

void TestControllerSimulator::scripted_flight_answers_and_moves_the_drone() {
    struct Step {
        const char* command;
        QByteArray answer;
        std::function<bool(const DroneState&)> holds;
    };
    const auto near = [](double value, double expected) { return std::abs(value - expected) < 0.5; };
    // Each step builds on the ones before: takeoff gives a height of 100, and "up 120 1000" adds
    // 120 a second for 1 s, so 220. After the turn to 90 degrees, "forward 100 1500" adds 150 to x
    // and nothing to y.
    const QList<Step> flight = {
        {"start", good, [](const DroneState& s) { return s.motors_on && !s.airborne; }},
        {"takeoff", good, [&](const DroneState& s) { return s.airborne && near(s.height, 100); }},
        {"up 120 1000", good, [&](const DroneState& s) { return near(s.height, 220); }},
        {"cw 90 1000", good, [&](const DroneState& s) { return near(s.heading, 90); }},
        {"forward 100 1500", good, [&](const DroneState& s) { return near(s.x, 150) && near(s.y, 0); }},
        {"speed 3", good, [](const DroneState& s) { return s.speed_step == 3; }},
        {"funled", good, [](const DroneState& s) { return s.led_index == 1; }},
        {"battery?", "battery 100%\r\n", [](const DroneState& s) { return s.battery > 99; }},
        {"land", good, [&](const DroneState& s) { return !s.airborne && near(s.height, 0) && s.motors_on; }},
        {"off", good, [](const DroneState& s) { return !s.motors_on; }},
        {"mapping_start", good, [](const DroneState& s) { return s.bound; }},
        {"fly", "unknown command!\r\n", [](const DroneState& s) { return !s.motors_on; }},
    };

    ControllerSimulator simulator;
    SlaveEnd port(simulator.device_path());
    QVERIFY(port.is_open());
    for (const Step& step : flight) {
        QVERIFY(port.send(QByteArray(step.command) + '\r'));
        QCOMPARE(port.read_line(), step.answer);
        // Looked at as soon as the answer is in, so the simulator has to carry a command out
        // before it answers.
        QVERIFY2(step.holds(simulator.drone()), step.command);
    }
    QStringList sent;
    for (const Step& step : flight)
        sent << step.command;
    QCOMPARE(simulator.received(), sent);
}

void TestControllerSimulator::emergency_is_never_answered_and_stops_the_motors() {
    ControllerSimulator simulator;
    SlaveEnd port(simulator.device_path());
    port.send("start\rtakeoff\r");
    QCOMPARE(port.read_line(), good);
    QCOMPARE(port.read_line(), good);

    port.send("emergency\r");
    // The two answers are already read and the emergency sends none, so the count (start, takeoff,
    // emergency) is the sign that it was handled.
    QVERIFY(simulator.wait_for_commands(3, 3s));
    QVERIFY(!simulator.drone().motors_on);
    QVERIFY(!simulator.drone().airborne);
    // The next line on the wire belongs to the next command.
    port.send("battery?\r");
    QCOMPARE(port.read_line(), QByteArray("battery 100%\r\n"));
}

void TestControllerSimulator::splits_commands_at_carriage_returns_data() {
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QByteArray>("answers");
    // A line feed that was kept would begin the next command and turn "off" into an unknown one.
    QTest::newRow("line feed after CR is ignored")
        << QList<QByteArray>{"start\r\n", "off\r\n"} << QStringList{"start", "off"} << good + good;
    QTest::newRow("two commands in one write")
        << QList<QByteArray>{"start\rtakeoff\r"} << QStringList{"start", "takeoff"} << good + good;
    QTest::newRow("command split over writes") << QList<QByteArray>{"sta", "rt", "\r"} << QStringList{"start"} << good;
    QTest::newRow("empty lines are skipped") << QList<QByteArray>{"\r\r\n\rstart\r"} << QStringList{"start"} << good;
    QTest::newRow("line feed alone ends nothing")
        << QList<QByteArray>{"start\noff\r"} << QStringList{"startoff"} << QByteArray("unknown command!\r\n");
    const QByteArray junk(1000, 'x');
    // The list keeps the first max_command_bytes characters and an ellipsis. The rest of the line
    // up to its CR is thrown away, so the "start" after it is recognised again.
    QTest::newRow("overlong line is cut")
        << QList<QByteArray>{junk + "\r", "start\r"}
        << QStringList{QString(ControllerSimulator::max_command_bytes, 'x') + QStringLiteral("…"), "start"}
        << QByteArray("unknown command!\r\n") + good;
}

void TestControllerSimulator::splits_commands_at_carriage_returns() {
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QStringList, commands);
    QFETCH(QByteArray, answers);
    ControllerSimulator simulator;
    SlaveEnd port(simulator.device_path());
    // Each piece is its own write; whether the simulator reads them apart or together, the commands are the same.
    for (const QByteArray& bytes : writes)
        QVERIFY(port.send(bytes));
    // Waiting for the expected number of bytes avoids a fixed pause, and once all answers are in,
    // the list of commands is complete.
    QCOMPARE(port.read_at_least(answers.size()), answers);
    QCOMPARE(simulator.received(), commands);
}

void TestControllerSimulator::survives_the_port_being_closed_and_reopened() {
    ControllerSimulator simulator;
    {
        // When this block closes the only open slave end, reads on the master fail under Linux
        // until the device is opened again. The simulator has to live through that and not take it
        // for the end.
        SlaveEnd first(simulator.device_path());
        first.send("start\r");
        QCOMPARE(first.read_line(), good);
    }
    SlaveEnd second(simulator.device_path());
    QVERIFY(second.is_open());
    second.send("off\r");
    QCOMPARE(second.read_line(), good);
}

void TestControllerSimulator::strict_mode_answers_a_refusal_on_the_wire() {
    ControllerSimulator simulator(options_with([](SimOptions& o) { o.strict = true; }));
    SlaveEnd port(simulator.device_path());
    port.send("takeoff\r");
    QCOMPARE(port.read_line(), QByteArray("refused (motors are off, send start first)\r\n"));
    // One write holds a command that is taken and one that is refused; each gets its own line, in
    // order.
    port.send("start\rforward 100 1000\r");
    QCOMPARE(port.read_line(), good);
    QCOMPARE(port.read_line(), QByteArray("refused (the drone is on the ground)\r\n"));

    simulator.set_options({}); // lenient from now on
    port.send("takeoff\r");
    QCOMPARE(port.read_line(), good);
}

void TestControllerSimulator::silent_sends_nothing_but_carries_out() {
    ControllerSimulator simulator(options_with([](SimOptions& o) { o.silent = true; }));
    SlaveEnd port(simulator.device_path());
    port.send("start\r");
    // Without this wait, the quiet below could just mean that the command had not been read yet.
    QVERIFY(simulator.wait_for_commands(1, 3s));
    QCOMPARE(port.read_until_quiet(quiet), QByteArray());
    QVERIFY(simulator.drone().motors_on);
}

void TestControllerSimulator::wrong_every_second_answer_is_not_taken() {
    ControllerSimulator simulator(options_with([](SimOptions& o) { o.wrong_every = 2; }));
    SlaveEnd port(simulator.device_path());
    // With every second answer wrong, takeoff and "speed 3" are the ones hit, so the speed step
    // stays at 2.
    port.send("start\rtakeoff\rspeed 2\rspeed 3\r");
    // The elements of a braced list are evaluated from left to right, so answers[0] is the first
    // line read.
    const QList<QByteArray> answers = {port.read_line(), port.read_line(), port.read_line(), port.read_line()};
    QCOMPARE(answers[0], good);
    // Even this wrong answer ends in CR LF, which keeps read_line in step with the commands.
    QVERIFY(answers[1] != good && answers[1].endsWith("\r\n"));
    QCOMPARE(answers[2], good);
    QVERIFY(answers[3] != good);
    // The commands answered wrongly were not carried out.
    QVERIFY(!simulator.drone().airborne);
    QCOMPARE(simulator.drone().speed_step, 2);
}

void TestControllerSimulator::garbage_answers_are_not_utf8() {
    ControllerSimulator simulator(options_with([](SimOptions& o) { o.garbage = true; }));
    SlaveEnd port(simulator.device_path());
    port.send("start\r");
    const QByteArray answer = port.read_line();
    QVERIFY(answer.endsWith("\r\n"));
    QVERIFY(!is_valid_utf8(answer));
}

void TestControllerSimulator::no_newline_answers_end_with_cr_only() {
    ControllerSimulator simulator(options_with([](SimOptions& o) { o.no_newline = true; }));
    SlaveEnd port(simulator.device_path());
    port.send("start\roff\r");
    QVERIFY(simulator.wait_for_commands(2, 3s));
    const QByteArray answers = "instruction good!\rinstruction good!\r";
    // read_line would wait its full 3 s for a line feed, so the bytes are counted instead.
    QCOMPARE(port.read_at_least(answers.size()), answers);
}

void TestControllerSimulator::delay_lets_a_later_answer_overtake() {
    ControllerSimulator simulator(options_with([](SimOptions& o) { o.delay_ms = 700; }));
    SlaveEnd port(simulator.device_path());
    port.send("battery?\r");
    // The battery command has to be taken while the delay still holds: it keeps its 700 ms, while
    // "start", sent after the options are reset, is answered at once and arrives first.
    QVERIFY(simulator.wait_for_commands(1, 3s));
    simulator.set_options({});
    port.send("start\r");
    QCOMPARE(port.read_line(), good);
    QCOMPARE(port.read_line(), QByteArray("battery 100%\r\n"));
}

void TestControllerSimulator::babble_streams_bytes_without_line_feed() {
    ControllerSimulator simulator(options_with([](SimOptions& o) { o.babble = true; }));
    SlaveEnd port(simulator.device_path());
    port.send("start\r");
    // One read in SlaveEnd takes at most 4096 bytes, so more than that shows a stream that goes
    // on. The test asks for 12288 but accepts less if the deadline comes first.
    const QByteArray bytes = port.read_at_least(3 * 4096);
    QVERIFY2(bytes.size() > 4096, QByteArray::number(bytes.size()));
    QVERIFY(!bytes.contains('\n'));
    simulator.stop();
    QCOMPARE(simulator.received(), QStringList{"start"});
}

void TestControllerSimulator::unplug_after_two_commands_hangs_up_the_line() {
    ControllerSimulator simulator(options_with([](SimOptions& o) { o.unplug_after = 2; }));
    SlaveEnd port(simulator.device_path());
    port.send("start\r");
    QCOMPARE(port.read_line(), good);
    QVERIFY(!simulator.is_unplugged());
    port.send("takeoff\r");
    // Waits for the command, not for the answer, so that the answer stays unread while the
    // unplugging runs its course.
    QVERIFY(simulator.wait_for_commands(2, 3s));
    QTest::qWait(200); // the program reads its answer only after the countdown: it must still be there
    QCOMPARE(port.read_line(), good);
    QVERIFY(port.wait_for_hangup());
    QVERIFY(simulator.is_unplugged());
    // The path must not open again either; a hang-up of the port already open would not show that.
    QVERIFY(!SlaveEnd(simulator.device_path()).is_open());
}

void TestControllerSimulator::unplug_makes_the_device_disappear() {
    ControllerSimulator simulator;
    SlaveEnd port(simulator.device_path());
    port.send("start\r");
    QCOMPARE(port.read_line(), good);
    simulator.unplug();
    QVERIFY(simulator.is_unplugged());
    QVERIFY(port.wait_for_hangup());
    // wait_for_hangup notes the end but leaves the descriptor open, so this write goes to the dead
    // line and fails there.
    QVERIFY(!port.send("off\r"));
    QVERIFY(!QFileInfo::exists(simulator.device_path()));
}

void TestControllerSimulator::queued_replies_serve_the_next_commands_in_order() {
    ControllerSimulator simulator;
    simulator.queue_reply(SimReply::line("Instruction good!"));
    simulator.queue_reply(SimReply::none());
    simulator.queue_reply(SimReply::raw("\xFFraw", 200ms));
    // The false keeps the command from being carried out.
    simulator.queue_reply({QByteArray("no\r\n"), 0ms, false});
    SlaveEnd port(simulator.device_path());

    port.send("start\r");
    // The capital letter tells the queued reply from the built-in one.
    QCOMPARE(port.read_line(), QByteArray("Instruction good!\r\n"));
    port.send("takeoff\r");
    QVERIFY(simulator.wait_for_commands(2, 3s));
    // none() takes up a place in the queue: the takeoff gets silence, not the entry after it.
    QCOMPARE(port.read_until_quiet(quiet), QByteArray());
    QVERIFY(simulator.drone().airborne); // scripted replies still fly the drone unless told otherwise
    // A queued reply is sent even to the emergency, which otherwise gets no answer. This one has
    // no line end, so it is read by its 4 bytes.
    port.send("emergency\r");
    QCOMPARE(port.read_at_least(4), QByteArray("\xFFraw"));
    port.send("start\r");
    QCOMPARE(port.read_line(), QByteArray("no\r\n"));
    QVERIFY(!simulator.drone().motors_on); // the emergency stopped them; the refused start did not run them
    port.send("start\r");
    QCOMPARE(port.read_line(), good); // the queue is used up
}

void TestControllerSimulator::reply_override_scripts_chosen_commands() {
    ControllerSimulator simulator;
    // nullopt leaves a command to the simulator's usual answer, as "start" shows.
    simulator.set_reply_override([](const QString& command) -> std::optional<SimReply> {
        if (command == QLatin1String("emergency"))
            return SimReply::line("emergency ok");
        // The blank keeps the match to the whole word "up".
        if (command.startsWith(QLatin1String("up ")))
            return SimReply::line("low battery");
        return std::nullopt;
    });
    SlaveEnd port(simulator.device_path());
    port.send("start\rup 60 1000\remergency\r");
    QCOMPARE(port.read_line(), good);
    QCOMPARE(port.read_line(), QByteArray("low battery\r\n"));
    QCOMPARE(port.read_line(), QByteArray("emergency ok\r\n"));
    QCOMPARE(simulator.received(), QStringList({"start", "up 60 1000", "emergency"}));
}

void TestControllerSimulator::wait_for_commands_gives_up_after_the_timeout() {
    ControllerSimulator simulator;
    SlaveEnd port(simulator.device_path());
    port.send("start\r");
    QVERIFY(simulator.wait_for_commands(1, 3s));
    // Only one command was sent, so a second never comes and this wait can end only by its
    // timeout.
    QVERIFY(!simulator.wait_for_commands(2, 50ms));
}

void TestControllerSimulator::serves_a_pseudo_terminal_opened_elsewhere() {
    int master = -1;
    int slave = -1;
    char name[128] = {};
    QCOMPARE(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    // Only the master is handed over, not the path, so the simulator has to find the device's name
    // from the descriptor. The test does not close the master itself.
    ControllerSimulator simulator(master, {});
    QCOMPARE(simulator.device_path(), QString::fromLocal8Bit(name));
    SlaveEnd port(simulator.device_path());
    port.send("start\r");
    QCOMPARE(port.read_line(), good);
    QVERIFY(simulator.drone().motors_on);
}

QTEST_GUILESS_MAIN(TestControllerSimulator)
#include "test_controller_simulator.moc"
