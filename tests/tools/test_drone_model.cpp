/*
 * Checks the drone's behaviour without a terminal or a real clock. apply() takes one command line
 * and returns the answer, or nothing where the drone gives none; advance() lets a stated time
 * pass, which drains the battery while the motors run. Tests bring a model into a state, often
 * with model_after, then apply one more command or let time pass, and compare the answer or the
 * state. The last tests check the trace and state lines, which are built from an event or a state
 * alone.
 */
#include "practice/drone_model.h"
#include "tools/sim/trace.h"

#include <QStringDecoder>
#include <QTest>

#include <cmath>

namespace {

// Answers to these commands are dropped, so a refusal among them shows only in the state the test
// looks at later. Lenient mode and a full battery are the defaults.
DroneModel model_after(const QStringList& commands, bool strict = false, double battery = 100) {
    DroneModel model(strict, battery);
    for (const QString& command : commands)
        model.apply(command);
    return model;
}

} // namespace

class TestDroneModel : public QObject {
    Q_OBJECT

private slots:
    void refuses_malformed_and_unknown_commands_without_moving_data();
    void refuses_malformed_and_unknown_commands_without_moving();
    void strict_mode_refuses_what_a_drone_cannot_do_data();
    void strict_mode_refuses_what_a_drone_cannot_do();
    void movements_follow_heading_and_headless_mode_data();
    void movements_follow_heading_and_headless_mode();
    void emergency_is_never_answered_and_drops_the_drone();
    void battery_drains_only_while_the_motors_run();
    void battery_levels_are_reached_once_each_down_to_the_landing_data();
    void battery_levels_are_reached_once_each_down_to_the_landing();
    void an_empty_battery_keeps_the_drone_down_data();
    void an_empty_battery_keeps_the_drone_down();
    void trace_line_shows_what_went_on_the_wire_data();
    void trace_line_shows_what_went_on_the_wire();
    void state_line_shows_the_whole_drone();
};

void TestDroneModel::refuses_malformed_and_unknown_commands_without_moving_data() {
    // A first word that is not a command in exactly this spelling gives "unknown command!"; a
    // known word with wrong values gives "bad parameter!". Blanks count: "takeoff " has an empty
    // value after its blank, while " land" starts with an empty word.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");
    QTest::newRow("capitalised") << "Start"
                                 << "unknown command!";
    QTest::newRow("battery without ?") << "battery"
                                       << "unknown command!";
    QTest::newRow("hover is never sent") << "hover 1000"
                                         << "unknown command!";
    QTest::newRow("trailing blank") << "takeoff "
                                    << "bad parameter!";
    QTest::newRow("leading blank") << " land"
                                   << "unknown command!";
    QTest::newRow("argument to a plain command") << "off now"
                                                 << "bad parameter!";
    QTest::newRow("movement without time") << "up 120"
                                           << "bad parameter!";
    QTest::newRow("movement with a third value") << "up 120 1000 5"
                                                 << "bad parameter!";
    // The two blanks enclose an empty value, so this is not read as "forward 100 1000".
    QTest::newRow("doubled blank") << "forward  100 1000"
                                   << "bad parameter!";
    QTest::newRow("negative lever") << "down -5 1000"
                                    << "bad parameter!";
    QTest::newRow("fraction") << "cw 12.5 1000"
                              << "bad parameter!";
    QTest::newRow("zero time") << "left 100 0"
                               << "bad parameter!";
    QTest::newRow("lever out of range") << "right 5000 1000"
                                        << "bad parameter!";
    QTest::newRow("speed step 4") << "speed 4"
                                  << "bad parameter!";
    QTest::newRow("speed without step") << "speed"
                                        << "bad parameter!";
}

void TestDroneModel::refuses_malformed_and_unknown_commands_without_moving() {
    QFETCH(QString, command);
    QFETCH(QString, answer);
    // In the air a movement taken by mistake would change the state; on the ground lenient mode
    // moves nothing, and the mistake could pass unnoticed.
    DroneModel model = model_after({"start", "takeoff"});
    const DroneState before = model.state();
    QCOMPARE(model.apply(command), std::optional<QString>(answer));
    QCOMPARE(model.state(), before);
}

void TestDroneModel::strict_mode_refuses_what_a_drone_cannot_do_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<double>("battery");
    QTest::addColumn<QString>("command");
    // False means that strict mode refuses the command; lenient mode answers good in every row.
    QTest::addColumn<bool>("strict_takes_it");
    QTest::newRow("movement on the ground") << QStringList{"start"} << 100.0 << "up 60 1000" << false;
    QTest::newRow("turn with motors off") << QStringList{} << 100.0 << "cw 90 1000" << false;
    QTest::newRow("movement after landing")
        << QStringList{"start", "takeoff", "land"} << 100.0 << "forward 100 1000" << false;
    QTest::newRow("takeoff without start") << QStringList{} << 100.0 << "takeoff" << false;
    QTest::newRow("takeoff while airborne") << QStringList{"start", "takeoff"} << 100.0 << "takeoff" << false;
    QTest::newRow("land on the ground") << QStringList{"start"} << 100.0 << "land" << false;
    QTest::newRow("takeoff after start") << QStringList{"start"} << 100.0 << "takeoff" << true;
    QTest::newRow("movement in the air") << QStringList{"start", "takeoff"} << 100.0 << "back 100 1000" << true;
    QTest::newRow("off on the ground") << QStringList{} << 100.0 << "off" << true;
}

void TestDroneModel::strict_mode_refuses_what_a_drone_cannot_do() {
    QFETCH(QStringList, before);
    QFETCH(double, battery);
    QFETCH(QString, command);
    QFETCH(bool, strict_takes_it);

    DroneModel strict = model_after(before, true, battery);
    const DroneState strict_before = strict.state();
    // No answer at all becomes an empty string, which fails in both branches.
    const QString strict_answer = strict.apply(command).value_or(QString());
    if (strict_takes_it) {
        QCOMPARE(strict_answer, sim_answer_good);
    } else {
        // Only the opening is compared; the reason in the brackets is left open here. A refusal
        // must also leave the whole state as it was.
        QVERIFY2(strict_answer.startsWith(QLatin1String("refused (")), qPrintable(strict_answer));
        QCOMPARE(strict.state(), strict_before);
    }

    DroneModel lenient = model_after(before, false, battery);
    QCOMPARE(lenient.apply(command), std::optional<QString>(sim_answer_good));
}

void TestDroneModel::movements_follow_heading_and_headless_mode_data() {
    QTest::addColumn<QStringList>("flight");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("heading");
    const QStringList airborne = {"start", "takeoff"};
    // Distance is lever times seconds: 120 x 1.5 = 180, on top of the 100 from takeoff, makes 280.
    QTest::newRow("up: lever x seconds") << airborne + QStringList{"up 120 1500"} << 0 << 0 << 280 << 0;
    // 100 - 500 would be below the ground, so the height stops at 0.
    QTest::newRow("down stops at the ground") << airborne + QStringList{"down 500 1000"} << 0 << 0 << 0 << 0;
    // y is 200 - 50 = 150 and x is 50 - 20 = 30.
    QTest::newRow("forward, back, left, right")
        << airborne + QStringList{"forward 200 1000", "right 50 1000", "back 50 1000", "left 20 1000"} << 30 << 150
        << 100 << 0;
    QTest::newRow("forward after cw 90 goes right")
        << airborne + QStringList{"cw 90 1000", "forward 100 1000"} << 100 << 0 << 100 << 90;
    // 100 a second for 0.9 s turns by 90 degrees, from 0 to 270 and not to -90; forward then runs
    // along negative x.
    QTest::newRow("ccw wraps below zero")
        << airborne + QStringList{"ccw 100 900", "forward 100 1000"} << -100 << 0 << 100 << 270;
    // The turn changes the heading but not the direction of forward, which stays at 0, the heading
    // when headless was switched on.
    QTest::newRow("headless keeps forward where it was set")
        << airborne + QStringList{"headless", "cw 90 1000", "forward 100 1000"} << 0 << 100 << 100 << 90;
    // gyroreset takes the current heading, 90, as the new forward, so the same movement now ends
    // at x 100.
    QTest::newRow("gyroreset moves the headless forward")
        << airborne + QStringList{"headless", "cw 90 1000", "gyroreset", "forward 100 1000"} << 100 << 0 << 100 << 90;
    QTest::newRow("lenient: nothing moves on the ground")
        << QStringList{"start", "up 100 1000", "forward 100 1000"} << 0 << 0 << 0 << 0;
}

void TestDroneModel::movements_follow_heading_and_headless_mode() {
    QFETCH(QStringList, flight);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, height);
    QFETCH(int, heading);
    const DroneState state = model_after(flight).state();
    // The state holds floating-point values, so they are compared after rounding to whole numbers.
    QCOMPARE(std::lround(state.x), x);
    QCOMPARE(std::lround(state.y), y);
    QCOMPARE(std::lround(state.height), height);
    QCOMPARE(std::lround(state.heading), heading);
}

void TestDroneModel::emergency_is_never_answered_and_drops_the_drone() {
    DroneModel model = model_after({"start", "takeoff", "up 100 1000"});
    // nullopt means no answer, which is not the same as an empty one.
    QCOMPARE(model.apply("emergency"), std::nullopt);
    QVERIFY(!model.state().motors_on);
    QVERIFY(!model.state().airborne);
    QCOMPARE(model.state().height, 0.0);
    // With a value behind it the word no longer counts as the emergency: it is answered, and as
    // unknown, not as a bad parameter.
    QCOMPARE(model.apply("emergency 1"), std::optional<QString>("unknown command!"));
}

void TestDroneModel::battery_drains_only_while_the_motors_run() {
    DroneModel model(false, 50);
    // 100 s with the motors off cost nothing. Time is handed in as a number, so the test does not
    // wait for it.
    model.advance(std::chrono::seconds(100));
    QCOMPARE(model.apply("battery?"), std::optional<QString>("battery 50%"));

    model.apply("start");
    model.apply("takeoff");
    // 50 s for 10 % makes 0.2 % a second, or 5 s for each percent.
    model.advance(std::chrono::seconds(50)); // 10 %
    QCOMPARE(model.apply("battery?"), std::optional<QString>("battery 40%"));

    // 1000 s would use 200 % where 40 % is left; the level stops at 0, and the motors stop with
    // it.
    model.advance(std::chrono::seconds(1000));
    QCOMPARE(battery_percent(model.state()), 0);
    QVERIFY(!model.state().motors_on);
    QVERIFY(!model.state().airborne);
}

void TestDroneModel::battery_levels_are_reached_once_each_down_to_the_landing_data() {
    QTest::addColumn<double>("battery");
    QTest::addColumn<QStringList>("flight");
    QTest::addColumn<QStringList>("levels"); // each level as reached, at the percent "battery?" says then
    const QStringList all = {"low at 20", "very low at 10", "empty at 0"};
    QTest::newRow("hovering from full") << 100.0 << QStringList{"start", "takeoff"} << all;
    QTest::newRow("motors on, on the ground") << 30.0 << QStringList{"start"} << all;
    // 0.001 % above the level is 5 ms of running; even so close to it, "low" has to be reported as
    // reached.
    QTest::newRow("from just above 20 %") << 20.001 << QStringList{"start", "takeoff"} << all;
    // Only a change of level is recorded, so the level the drone starts on is not listed.
    QTest::newRow("from low already") << 15.0 << QStringList{"start", "takeoff", "up 50 1000"}
                                      << QStringList{"very low at 10", "empty at 0"};
}

// The battery falls a percent at a time while the motors run; the last one lands the drone.
void TestDroneModel::battery_levels_are_reached_once_each_down_to_the_landing() {
    QFETCH(double, battery);
    QFETCH(QStringList, flight);
    QFETCH(QStringList, levels);
    // Indexed by the number of the level, so the order must be that of BatteryLevel.
    static const QStringList names = {"good", "low", "very low", "empty"};
    DroneModel model = model_after(flight, false, battery);
    BatteryLevel level = battery_level(model.state());
    QStringList reached;
    int steps = 0;
    // The model tells how long the next percent takes, and the test advances by just that, so no
    // level can be jumped over. The loop ends when the model has no further percent to give.
    while (const std::optional<std::chrono::milliseconds> step = model.time_to_next_percent()) {
        // A step of 0 would never move on; 5000 ms is the time for a whole percent at 0.2 % a
        // second.
        QVERIFY(step->count() > 0 && step->count() <= 5000);
        QVERIFY(model.state().motors_on);
        model.advance(*step);
        const BatteryLevel now = battery_level(model.state());
        if (now != level)
            reached << names[int(now)] + QString(" at %1").arg(battery_percent(model.state()));
        level = now;
        // A full battery has 100 percents to lose, so more steps would mean that it does not fall
        // by one each time. The limit also ends a loop that would otherwise run on.
        QVERIFY(++steps <= 100);
    }
    QCOMPARE(reached, levels);
    QCOMPARE(battery_percent(model.state()), 0);
    QVERIFY(!model.state().motors_on);
    QVERIFY(!model.state().airborne);
    QCOMPARE(model.state().height, 0.0);
}

void TestDroneModel::an_empty_battery_keeps_the_drone_down_data() {
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");
    const QString refused = "refused (battery empty, the drone cannot fly)";
    // Both modes get the same rows: the refusal for an empty battery holds in lenient mode too,
    // which takes the commands that strict mode refuses for other reasons.
    for (const bool strict : {false, true}) {
        const char* mode = strict ? "strict" : "lenient";
        for (const char* command : {"start", "takeoff", "up 60 1000", "cw 90 1000"})
            QTest::addRow("%s: %s", mode, command) << strict << QString(command) << refused;
        // Commands that do not need the motors are answered as usual on an empty battery.
        QTest::addRow("%s: battery?", mode) << strict << "battery?"
                                            << "battery 0%";
        QTest::addRow("%s: off", mode) << strict << "off"
                                       << "instruction good!";
        QTest::addRow("%s: funled", mode) << strict << "funled"
                                          << "instruction good!";
    }
    // The parameters are checked before the battery, so the bad parameter is what the answer
    // names.
    QTest::newRow("lenient: start with a word too many") << false << "start 1"
                                                         << "bad parameter!";
}

// The drone that landed by itself, and one that starts empty, stay down and say why.
void TestDroneModel::an_empty_battery_keeps_the_drone_down() {
    QFETCH(bool, strict);
    QFETCH(QString, command);
    QFETCH(QString, answer);
    // 0.1 % lasts half a second at 0.2 % a second, so the one second below lands this drone.
    DroneModel landed = model_after({"start", "takeoff"}, strict, 0.1);
    landed.advance(std::chrono::seconds(1));
    DroneModel empty(strict, 0);
    for (DroneModel* model : {&landed, &empty}) {
        const DroneState before = model->state();
        QCOMPARE(model->apply(command), std::optional(answer));
        // A command that is taken may change the state, as funled does with the LED, so only
        // refusals are held to this.
        if (answer.startsWith("refused"))
            QCOMPARE(model->state(), before);
        QVERIFY(!model->state().motors_on);
    }
}

void TestDroneModel::trace_line_shows_what_went_on_the_wire_data() {
    // Without a value nothing went on the wire, and the note is shown in its place.
    QTest::addColumn<std::optional<QByteArray>>("answer");
    QTest::addColumn<int>("delay_ms");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("line");
    using Bytes = std::optional<QByteArray>;
    // The usual CR LF is left out of the line; a CR alone or a byte that is not UTF-8 is spelled
    // out in the rows that follow.
    QTest::newRow("good") << Bytes("instruction good!\r\n") << 0 << QString()
                          << "[09:05:07] up 120 1000 -> instruction good!";
    QTest::newRow("CR only") << Bytes("instruction good!\r") << 0 << QString()
                             << "[09:05:07] up 120 1000 -> instruction good!\\r";
    QTest::newRow("invalid UTF-8") << Bytes("\xFF"
                                            "ok\r\n")
                                   << 0 << QString() << "[09:05:07] up 120 1000 -> \\xFFok";
    QTest::newRow("late") << Bytes("instruction good!\r\n") << 500 << QString()
                          << "[09:05:07] up 120 1000 -> instruction good! (after 500 ms)";
    QTest::newRow("none") << Bytes() << 0 << "(no answer: silent)"
                          << "[09:05:07] up 120 1000 -> (no answer: silent)";
}

void TestDroneModel::trace_line_shows_what_went_on_the_wire() {
    QFETCH(std::optional<QByteArray>, answer);
    QFETCH(int, delay_ms);
    QFETCH(QString, note);
    QFETCH(QString, line);
    // The one-digit hour, minute and second show that each is padded to two digits.
    TraceEvent event{QTime(9, 5, 7), "up 120 1000", answer, std::chrono::milliseconds(delay_ms), note, {}};
    QCOMPARE(format_trace_line(event), line);
}

void TestDroneModel::state_line_shows_the_whole_drone() {
    DroneModel model =
        model_after({"start", "takeoff", "up 20 1000", "cw 90 1000", "speed 2", "funled", "mapping_start", "headless"});
    // 15 s at 0.2 % a second use 3 %, hence the 97 % below. The height there is 100 from takeoff
    // and 20 from "up 20 1000".
    model.advance(std::chrono::seconds(15));
    QCOMPARE(format_state_line(model.state()),
             QString("motors on, airborne, height 120 cm, x 0 y 0, heading 90°, speed 2, headless on, LED 1, bound, "
                     "battery 97%"));
    QCOMPARE(format_state_line(DroneState{}), QString("motors off, on the ground, height 0 cm, x 0 y 0, heading 0°, "
                                                      "speed 1, headless off, LED 0, not bound, battery 100%"));
}

QTEST_GUILESS_MAIN(TestDroneModel)
#include "test_drone_model.moc"
