// The program against a controller that misbehaves: every fault of the simulator, once for a press in RC
// mode and once for a coding run, over a real pseudo-terminal. Each case checks what reached the wire, what
// the log says, which boxes opened and that the controls come back.

#include "i18n/language_table.h"
#include "link/serial_link.h"
#include "tests/support/controller_harness.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(SimOptions)

namespace {

constexpr int deadline_ms = 10000;   // generous: for things that end within a second or two
constexpr int press_gate_ms = 220;   // RC mode refuses a press within 0.2 s of the last one
constexpr int late_answer_ms = 1500; // far later than an "up" countdown plus the shortened read time-out
constexpr int early_answer_ms = 100; // well inside the shortened read time-out
// The fixed Korean line, then the same in English, the tests' language, with what to do. (Read when
// called: the table is not there yet while globals are being made.)
QString connection_box_text() {
    return QStringLiteral("조종기 연결을 확인하십시오!\n") +
           language_table()[QStringLiteral("EN")][QStringLiteral("conn_check")];
}
const QString up_cmd = QStringLiteral("up 120 1000"); // "up" with the default lever value and time
const QString good = QStringLiteral("RX: instruction good!");
const QString any_error = QStringLiteral("ERROR: *");
const QStringList run_list_buttons = {QStringLiteral("start_btn"), QStringLiteral("up_btn"),
                                      QStringLiteral("land_btn")};

const QStringList command_controls = {"start_btn",   "stop_btn",    "takeoff_btn", "land_btn",    "up_btn",
                                      "down_btn",    "ccw_btn",     "cw_btn",      "forward_btn", "back_btn",
                                      "left_btn",    "right_btn",   "speed_btn",   "hover_btn",   "headless_btn",
                                      "battery_btn", "led_btn",     "gyro_btn",    "bind_btn",    "power_slider",
                                      "power_entry", "time_slider", "time_entry"};

SimOptions sim_options(std::function<void(SimOptions&)> change) {
    SimOptions options;
    change(options);
    return options;
}

// The harness's short times, with a read time-out long enough that a read is surely still waiting when the
// test pulls the device away: if the failure did not end it, it would end with silence and a box instead.
ControllerOptions with_long_read() {
    ControllerOptions options = ControllerHarness::fast_options();
    options.timing.read_timeout = 5s;
    return options;
}

QStringList disabled_controls(const ControllerHarness& h) {
    QStringList disabled;
    for (const QString& name : command_controls) {
        const QWidget* control = h.widget(name);
        if (!control || !control->isEnabled())
            disabled.append(name);
    }
    if (!h.widget(QStringLiteral("emergency_btn"))->isEnabled())
        disabled.append(QStringLiteral("emergency_btn"));
    return disabled;
}

// The exchange as the log tells it: the TX, RX, ERROR and dropped late answer lines without their time
// stamps.
QStringList exchange_lines(const ControllerHarness& h) {
    QStringList lines;
    for (const QString& line : h.log_lines()) {
        const QString message = line.section(QLatin1Char(' '), 1);
        if (message.startsWith(QLatin1String("TX: ")) || message.startsWith(QLatin1String("RX: ")) ||
            message.startsWith(QLatin1String("ERROR: ")) || message.startsWith(QLatin1String("late answer ignored: ")))
            lines.append(message);
    }
    return lines;
}

// An expected line ending in "*" stands for every line that begins like it; the actual line is replaced by
// the pattern where it matches, so one comparison shows the whole difference.
QStringList matched(QStringList actual, const QStringList& expected) {
    for (qsizetype i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        const QString& pattern = expected[i];
        if (pattern.endsWith(QLatin1Char('*')) && actual[i].startsWith(pattern.chopped(1)))
            actual[i] = pattern;
    }
    return actual;
}

QStringList box_texts(const ControllerHarness& h) {
    QStringList texts;
    for (const auto& box : h.dialogs->boxes)
        texts.append(box.kind + QStringLiteral(": ") + box.title + QStringLiteral(" / ") + box.text);
    return texts;
}

QStringList connection_boxes(int count) {
    return QStringList(count, QStringLiteral("error: Error / ") + connection_box_text());
}

// Presses a command button in RC mode as the operator does: once the controls are back and 0.2 s after the
// last press. True when the press sent a command.
bool press_rc(ControllerHarness& h, const QString& name) {
    static QElapsedTimer since_last_press;
    if (!QTest::qWaitFor([&] { return h.button(name)->isEnabled(); }, deadline_ms))
        return false;
    if (since_last_press.isValid() && since_last_press.elapsed() < press_gate_ms)
        QTest::qWait(int(press_gate_ms - since_last_press.elapsed()));
    h.click(name);
    since_last_press.start();
    return h.controller->session().command_in_flight();
}

bool build_run_list(ControllerHarness& h) {
    h.click(QStringLiteral("mode_que_btn"));
    for (const QString& name : run_list_buttons)
        h.click(name);
    return h.list_lines().size() == run_list_buttons.size();
}

// Connects to a fresh controller in place of the one that went away, as the operator does: Refresh, then
// the new device's name and Connect.
bool reconnect_to_fresh_sim(ControllerHarness& h) {
    if (h.controller->is_connected())
        h.click(QStringLiteral("conn_btn"));
    if (h.controller->is_connected() || !h.port_entry()->isEnabled() ||
        !h.button(QStringLiteral("refresh_btn"))->isEnabled())
        return false;
    h.click(QStringLiteral("refresh_btn"));
    h.sim = std::make_unique<ControllerSimulator>();
    return h.connect_sim();
}

// The lines that report a lost device, in the language of texts: its words alone, as the system has nothing
// useful to add about a device that went away.
QStringList loss_lines(const ControllerHarness& h, const TextTable& texts) {
    const QString words = texts.value(QStringLiteral("conn_lost"));
    QStringList lines;
    for (const QString& message : h.log_messages()) {
        if (message == words)
            lines.append(message);
    }
    return lines;
}

// The timing for the loss cases: real countdown steps, so a 10000 ms command counts for ten seconds, and a
// read that would wait half a minute. Only a program that notices the loss at once ends them in time.
ControllerOptions with_long_waits(bool long_settling) {
    ControllerOptions options = ControllerHarness::fast_options();
    options.timing.tick = 50ms;
    options.timing.settle_ticks = long_settling ? 600 : 2;
    options.timing.read_timeout = 30s;
    return options;
}
constexpr int noticed_ms = 8000; // generous, and still far less than any of those waits

} // namespace

class ControllerFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void rc_press_against_fault_data();
    void rc_press_against_fault();
    void run_against_fault_data();
    void run_against_fault();
    void babble_ends_reads_at_size_cap_and_link_recovers();
    void device_gone_disconnects_at_once_data();
    void device_gone_disconnects_at_once();
    void disconnect_waits_for_the_countdown();
};

void ControllerFaultsTest::rc_press_against_fault_data() {
    QTest::addColumn<SimOptions>("sim");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<bool>("device_gone");

    const QString tx_up = QStringLiteral("TX: ") + up_cmd;
    const QStringList up = {QStringLiteral("up_btn")};

    QTest::newRow("answering") << SimOptions{} << up << QStringList{up_cmd} << QStringList{tx_up, good} << 0 << false;
    QTest::newRow("silent") << sim_options([](SimOptions& o) { o.silent = true; }) << up << QStringList{up_cmd}
                            << QStringList{tx_up} << 1 << false;
    QTest::newRow("late within the read time-out")
        << sim_options([](SimOptions& o) { o.delay_ms = early_answer_ms; }) << up << QStringList{up_cmd}
        << QStringList{tx_up, good} << 0 << false;
    // The late line is no answer to the next command: it is dropped, and said so, when the battery query is
    // written. The query's own report comes late as well, so its read ends with nothing: unanswered, a second box.
    QTest::newRow("late beyond the read time-out")
        << sim_options([](SimOptions& o) { o.delay_ms = late_answer_ms; })
        << QStringList{QStringLiteral("up_btn"), QStringLiteral("battery_btn")}
        << QStringList{up_cmd, QStringLiteral("battery?")}
        << QStringList{tx_up, QStringLiteral("TX: battery?"), QStringLiteral("late answer ignored: instruction good!")}
        << 2 << false;
    QTest::newRow("every second answer wrong")
        << sim_options([](SimOptions& o) { o.wrong_every = 2; }) << QStringList{up[0], up[0]}
        << QStringList{up_cmd, up_cmd} << QStringList{tx_up, good, tx_up, QStringLiteral("RX: instruction error!")} << 1
        << false;
    QTest::newRow("garbage") << sim_options([](SimOptions& o) { o.garbage = true; }) << up << QStringList{up_cmd}
                             << QStringList{tx_up, QStringLiteral("ERROR: the answer is not valid UTF-8")} << 1
                             << false;
    QTest::newRow("no line feed") << sim_options([](SimOptions& o) { o.no_newline = true; }) << up
                                  << QStringList{up_cmd} << QStringList{tx_up, good} << 0 << false;
    QTest::newRow("babble") << sim_options([](SimOptions& o) { o.babble = true; }) << up << QStringList{up_cmd}
                            << QStringList{tx_up, QStringLiteral("RX: babble-*")} << 1 << false;
    // The answer reaches the program before the device goes; then the program disconnects by itself.
    QTest::newRow("unplugged after one command") << sim_options([](SimOptions& o) { o.unplug_after = 1; }) << up
                                                 << QStringList{up_cmd} << QStringList{tx_up, good} << 0 << true;
}

void ControllerFaultsTest::rc_press_against_fault() {
    QFETCH(SimOptions, sim);
    QFETCH(QStringList, presses);
    QFETCH(QStringList, wire);
    QFETCH(QStringList, lines);
    QFETCH(int, boxes);
    QFETCH(bool, device_gone);

    ControllerHarness h(ControllerHarness::fast_options(), sim);
    QVERIFY(h.connect_sim());
    for (const QString& name : presses) {
        if (name != presses.first()) // the next command only once the controller has said all it will
            QVERIFY(h.sim->wait_for_answers_written(10s));
        QVERIFY2(press_rc(h, name), qPrintable(name));
        QVERIFY(h.wait_until_idle(deadline_ms));
    }

    if (device_gone)
        QTRY_VERIFY_WITH_TIMEOUT(!h.controller->is_connected(), deadline_ms);
    QTRY_COMPARE_WITH_TIMEOUT(disabled_controls(h), device_gone ? command_controls : QStringList{}, deadline_ms);
    QTRY_COMPARE(h.timer_text(), QStringLiteral("RC MODE"));
    QCOMPARE(h.sim->received(), wire);
    QCOMPARE(matched(exchange_lines(h), lines), lines);
    QCOMPARE(box_texts(h), connection_boxes(boxes));
    QCOMPARE(loss_lines(h, h.controller->texts()).size(), device_gone ? 1 : 0);
    QCOMPARE(h.controller->is_connected(), !device_gone);

    if (device_gone) {
        QVERIFY(reconnect_to_fresh_sim(h));
        QVERIFY(press_rc(h, QStringLiteral("up_btn")));
        QVERIFY(h.wait_until_idle(deadline_ms));
        QTRY_COMPARE_WITH_TIMEOUT(disabled_controls(h), QStringList{}, deadline_ms);
        QCOMPARE(h.sim->received(), QStringList{up_cmd});
        QCOMPARE(exchange_lines(h).last(), good);
        QCOMPARE(h.dialogs->boxes.size(), boxes);
    }
}

void ControllerFaultsTest::run_against_fault_data() {
    QTest::addColumn<SimOptions>("sim");
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<QList<int>>("refused"); // the line the run failed at, red
    QTest::addColumn<QString>("timer");

    const QStringList all = {QStringLiteral("start"), up_cmd, QStringLiteral("land")};
    const QString tx_start = QStringLiteral("TX: start");
    const QString tx_up = QStringLiteral("TX: ") + up_cmd;
    const QString tx_land = QStringLiteral("TX: land");
    const QStringList all_good = {tx_start, good, tx_up, good, tx_land, good};
    const QString done = QStringLiteral("DONE");
    const QString ready = QStringLiteral("CODING MODE");

    QTest::newRow("answering") << SimOptions{} << all << all_good << 0 << QList<int>{} << done;
    QTest::newRow("silent") << sim_options([](SimOptions& o) { o.silent = true; }) << QStringList{all[0]}
                            << QStringList{tx_start} << 1 << QList<int>{0} << ready;
    QTest::newRow("late within the read time-out") << sim_options([](SimOptions& o) { o.delay_ms = early_answer_ms; })
                                                   << all << all_good << 0 << QList<int>{} << done;
    QTest::newRow("late beyond the read time-out")
        << sim_options([](SimOptions& o) { o.delay_ms = late_answer_ms; }) << QStringList{all[0]}
        << QStringList{tx_start} << 1 << QList<int>{0} << ready;
    QTest::newRow("every second answer wrong")
        << sim_options([](SimOptions& o) { o.wrong_every = 2; }) << all.first(2)
        << QStringList{tx_start, good, tx_up, QStringLiteral("RX: instruction error!")} << 1 << QList<int>{1} << ready;
    const QString not_utf8 = QStringLiteral("ERROR: the answer is not valid UTF-8");
    // An answer that is not text ends the run as a refusal does.
    QTest::newRow("garbage") << sim_options([](SimOptions& o) { o.garbage = true; }) << QStringList{all[0]}
                             << QStringList{tx_start, not_utf8} << 1 << QList<int>{0} << ready;
    QTest::newRow("no line feed") << sim_options([](SimOptions& o) { o.no_newline = true; }) << all << all_good << 0
                                  << QList<int>{} << done;
    QTest::newRow("babble") << sim_options([](SimOptions& o) { o.babble = true; }) << QStringList{all[0]}
                            << QStringList{tx_start, QStringLiteral("RX: babble-*")} << 1 << QList<int>{0} << ready;
}

void ControllerFaultsTest::run_against_fault() {
    QFETCH(SimOptions, sim);
    QFETCH(QStringList, wire);
    QFETCH(QStringList, lines);
    QFETCH(int, boxes);
    QFETCH(QList<int>, refused);
    QFETCH(QString, timer);

    ControllerHarness h(ControllerHarness::fast_options(), sim);
    QVERIFY(h.connect_sim());
    QVERIFY(build_run_list(h));
    h.click(QStringLiteral("run_que_btn"));
    QVERIFY(h.controller->session().run_in_progress());
    QVERIFY(h.wait_until_idle(deadline_ms));

    QTRY_COMPARE(h.timer_text(), timer);
    QTRY_COMPARE_WITH_TIMEOUT(disabled_controls(h), QStringList{}, deadline_ms);
    QVERIFY(h.button(QStringLiteral("run_que_btn"))->isEnabled());
    QVERIFY(h.button(QStringLiteral("clear_que_btn"))->isEnabled());
    QCOMPARE(h.sim->received(), wire);
    QCOMPARE(matched(exchange_lines(h), lines), lines);
    QCOMPARE(box_texts(h), connection_boxes(boxes));
    QCOMPARE(h.refused_lines(), refused);
    QVERIFY(h.highlighted_lines().isEmpty());
    QVERIFY(h.controller->is_connected());
}

// A controller that never ends its line cannot hold the read: it ends after a fixed number of bytes and the
// answer is judged like any other. Once the babbling stops, what is left of it is dropped before each
// command is written, with at most one line of its end taken as a late line's rest, so the answers line up
// again after a command or two, each of which ends and hands the controls back.
void ControllerFaultsTest::babble_ends_reads_at_size_cap_and_link_recovers() {
    ControllerHarness h(ControllerHarness::fast_options(), sim_options([](SimOptions& o) { o.babble = true; }));
    QVERIFY(h.connect_sim());
    QVERIFY(press_rc(h, QStringLiteral("up_btn")));
    QVERIFY(h.wait_until_idle(deadline_ms));
    QTRY_COMPARE_WITH_TIMEOUT(disabled_controls(h), QStringList{}, deadline_ms);
    const QStringList lines = exchange_lines(h);
    QCOMPARE(lines.size(), 2);
    const QString answer = lines[1].mid(QStringLiteral("RX: ").size());
    QCOMPARE(answer.size(), SerialLink::max_answer_bytes);
    QVERIFY(answer.startsWith(QLatin1String("babble-babble-")));
    QCOMPARE(box_texts(h), connection_boxes(1));

    h.sim->set_options(SimOptions{});

    constexpr int max_presses = 32; // far more than the system and the program buffer together
    int presses = 0;
    while (exchange_lines(h).last() != good) {
        QVERIFY2(presses < max_presses, qPrintable(exchange_lines(h).last().left(80)));
        QVERIFY(press_rc(h, QStringLiteral("up_btn")));
        QVERIFY(h.wait_until_idle(deadline_ms));
        QTRY_COMPARE_WITH_TIMEOUT(disabled_controls(h), QStringList{}, deadline_ms);
        ++presses;
    }
    qInfo("answers in line again after %d commands", presses);
    QCOMPARE(h.sim->received(), QStringList(presses + 1, up_cmd));
    QCOMPARE(h.dialogs->boxes.size(), presses); // every answer but the last one was wrong

    // From now on every command reads its own answer.
    const qsizetype boxes = h.dialogs->boxes.size();
    QVERIFY(press_rc(h, QStringLiteral("up_btn")));
    QVERIFY(h.wait_until_idle(deadline_ms));
    QTRY_COMPARE_WITH_TIMEOUT(disabled_controls(h), QStringList{}, deadline_ms);
    QCOMPARE(exchange_lines(h).last(), good);
    QCOMPARE(h.dialogs->boxes.size(), boxes);
}

void ControllerFaultsTest::device_gone_disconnects_at_once_data() {
    QTest::addColumn<QString>("mode"); // "rc" or "coding"
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("wire"); // what went out before the device went

    const QStringList run_up = {QStringLiteral("start"), QStringLiteral("up 120 10000")};
    QTest::newRow("idle in RC mode") << "rc"
                                     << "idle"
                                     << "EN" << QStringList{};
    QTest::newRow("idle in Coding mode") << "coding"
                                         << "idle"
                                         << "KO" << QStringList{};
    QTest::newRow("RC countdown") << "rc"
                                  << "countdown"
                                  << "ZH" << QStringList{QStringLiteral("up 120 10000")};
    QTest::newRow("RC read") << "rc"
                             << "read"
                             << "EN" << QStringList{QStringLiteral("battery?")};
    QTest::newRow("run countdown") << "coding"
                                   << "countdown"
                                   << "JA" << run_up;
    QTest::newRow("run read") << "coding"
                              << "read"
                              << "VI" << QStringList{QStringLiteral("start"), QStringLiteral("up 120 100")};
    QTest::newRow("run settling") << "coding"
                                  << "settling"
                                  << "EN" << QStringList{QStringLiteral("start")};
    QTest::newRow("run pause") << "coding"
                               << "pause"
                               << "KO" << QStringList{QStringLiteral("start")};
}

// The controller goes away (its side of the line closes) while the program is idle, counts a command down,
// waits for an answer, settles or pauses in a run. The program disconnects by itself at once, as the
// Disconnect button would, stops what was under way and says so in one line of the language in use; the
// command or run that lost its answer adds no error of its own. Refresh and Connect then work as usual.
void ControllerFaultsTest::device_gone_disconnects_at_once() {
    QFETCH(QString, mode);
    QFETCH(QString, phase);
    QFETCH(QString, language);
    QFETCH(QStringList, wire);
    const bool coding = mode == QLatin1String("coding");
    const TextTable& texts = language_table()[language];

    ControllerHarness h(with_long_waits(phase == QLatin1String("settling")));
    h.widget<QAction>(QStringLiteral("lang_") + language.toLower())->trigger();
    QVERIFY(h.connect_sim());
    // Long countdowns, but a short one where the test waits for the read.
    h.enter(QStringLiteral("time_entry"),
            phase == QLatin1String("read") ? QStringLiteral("100") : QStringLiteral("10000"));
    if (coding) {
        h.click(QStringLiteral("mode_que_btn"));
        h.click(QStringLiteral("start_btn"));
        h.click(phase == QLatin1String("pause") ? QStringLiteral("hover_btn") : QStringLiteral("up_btn"));
        h.click(QStringLiteral("land_btn"));
        QCOMPARE(h.list_lines().size(), 3);
    }
    // The controller answers "start" only: whatever reads after it waits.
    h.sim->set_reply_override([](const QString& command) -> std::optional<SimReply> {
        if (command == QLatin1String("start"))
            return std::nullopt;
        return SimReply::none();
    });

    const QString wait_rx = texts.value(QStringLiteral("tm_wait_rx"));
    if (!coding && phase == QLatin1String("countdown")) {
        QVERIFY(press_rc(h, QStringLiteral("up_btn")));
        QTRY_VERIFY(h.timer_text().endsWith(QLatin1String("ms")));
        QVERIFY(h.sim->wait_for_commands(1, 5s)); // the line goes out from the link's I/O thread
    } else if (!coding && phase == QLatin1String("read")) {
        QVERIFY(press_rc(h, QStringLiteral("battery_btn"))); // no countdown shown
        QVERIFY(h.sim->wait_for_commands(1, 5s));
    } else if (coding && phase != QLatin1String("idle")) {
        h.click(QStringLiteral("run_que_btn"));
        QVERIFY(h.controller->session().run_in_progress());
        if (phase == QLatin1String("settling"))
            QTRY_COMPARE(h.timer_text(), texts.value(QStringLiteral("tm_stable")));
        else if (phase == QLatin1String("read"))
            QTRY_VERIFY(h.sim->received().size() == 2 && h.timer_text() == wait_rx);
        else
            QTRY_VERIFY(h.highlighted_lines() == QList<int>{1} && h.timer_text().endsWith(QLatin1String("ms")));
    }
    const bool in_flight = h.controller->session().command_in_flight() || h.controller->session().run_in_progress();
    QCOMPARE(in_flight, phase != QLatin1String("idle"));

    h.sim->unplug();

    QTRY_VERIFY_WITH_TIMEOUT(!h.controller->is_connected(), noticed_ms);
    QVERIFY(h.wait_until_idle(noticed_ms));
    auto* status = h.widget<QLabel>(QStringLiteral("status_text_label"));
    QCOMPARE(status->text(), texts.value(QStringLiteral("st_waiting")));
    QCOMPARE(status->property("color").toString(), QStringLiteral("#D32F2F"));
    QPushButton* conn = h.button(QStringLiteral("conn_btn"));
    QCOMPARE(conn->text(), texts.value(QStringLiteral("connect")));
    QCOMPARE(conn->property("background").toString(), QStringLiteral("lightblue"));
    QVERIFY(h.port_entry()->isEnabled());
    QVERIFY(h.button(QStringLiteral("refresh_btn"))->isEnabled());
    QCOMPARE(disabled_controls(h), command_controls);
    QVERIFY(!h.button(QStringLiteral("run_que_btn"))->isEnabled());
    QCOMPARE(h.button(QStringLiteral("clear_que_btn"))->isEnabled(), coding);
    QCOMPARE(h.button(QStringLiteral("run_que_btn"))->text(), texts.value(QStringLiteral("run_que")));
    QCOMPARE(h.button(QStringLiteral("run_que_btn"))->property("background").toString(), QStringLiteral("#98c379"));
    QCOMPARE(h.timer_text(), texts.value(coding ? QStringLiteral("tm_ready") : QStringLiteral("mode_label_inst")));
    QCOMPARE(h.highlighted_lines(), QList<int>{});

    QCOMPARE(loss_lines(h, texts).size(), 1);
    QCOMPARE(h.log_messages().last(), loss_lines(h, texts).first());
    QCOMPARE(h.log_messages().filter(QStringLiteral("ERROR: ")), QStringList{});
    QCOMPARE(box_texts(h), QStringList{});
    QCOMPARE(h.sim->received(), wire);

    QVERIFY(reconnect_to_fresh_sim(h));
    QCOMPARE(disabled_controls(h), QStringList{});
    if (coding) {
        h.click(QStringLiteral("run_que_btn"));
        QVERIFY(h.controller->session().run_in_progress());
        QTRY_VERIFY_WITH_TIMEOUT(!h.sim->received().isEmpty(), 5000); // the first item goes out on the next pass
        h.controller->send_emergency(); // the whole run would take its time; the link is what matters here
    } else {
        QVERIFY(press_rc(h, QStringLiteral("battery_btn")));
    }
    QVERIFY(h.wait_until_idle(noticed_ms));
    QCOMPARE(h.sim->received().first(), coding ? QStringLiteral("start") : QStringLiteral("battery?"));
    QVERIFY(h.controller->is_connected());
    QCOMPARE(disabled_controls(h), QStringList{});
    QCOMPARE(h.log_messages().filter(QStringLiteral("ERROR: ")), QStringList{});
    QCOMPARE(box_texts(h), QStringList{});
}

// Unlike a device that goes away, the operator's disconnect waits while a command counts down: the button is
// greyed, a click does nothing, and the command is judged on its answer. Then it disconnects, and the next
// connection starts with nothing left over.
void ControllerFaultsTest::disconnect_waits_for_the_countdown() {
    ControllerOptions options = ControllerHarness::fast_options();
    options.timing.tick = 10ms;
    ControllerHarness h(options);
    QVERIFY(h.connect_sim());
    h.widget<QSlider>(QStringLiteral("time_slider"))->setValue(10000); // a countdown of two seconds
    QCOMPARE(h.time_value(), 10000);
    QVERIFY(press_rc(h, QStringLiteral("up_btn")));
    // Some way into the countdown, long after the answer came.
    QTRY_VERIFY_WITH_TIMEOUT(h.timer_text().endsWith(QLatin1String("ms")) && h.timer_text().chopped(2).toInt() <= 9000,
                             deadline_ms);
    QCOMPARE(h.sim->received(), QStringList{QStringLiteral("up 120 10000")});
    QVERIFY(!h.button(QStringLiteral("conn_btn"))->isEnabled());
    h.click(QStringLiteral("conn_btn"));
    QVERIFY(h.controller->is_connected());

    QVERIFY(h.wait_until_idle(deadline_ms));
    QCOMPARE(exchange_lines(h), (QStringList{QStringLiteral("TX: up 120 10000"), good}));
    QCOMPARE(box_texts(h), QStringList{});
    QTRY_VERIFY_WITH_TIMEOUT(h.button(QStringLiteral("conn_btn"))->isEnabled(), deadline_ms);
    h.click(QStringLiteral("conn_btn"));
    QVERIFY(!h.controller->is_connected());

    h.widget<QSlider>(QStringLiteral("time_slider"))->setValue(1000);
    QVERIFY(h.connect_sim());
    QVERIFY(press_rc(h, QStringLiteral("up_btn")));
    QVERIFY(h.wait_until_idle(deadline_ms));
    QTRY_COMPARE_WITH_TIMEOUT(disabled_controls(h), QStringList{}, deadline_ms);
    QCOMPARE(exchange_lines(h).mid(2), (QStringList{QStringLiteral("TX: ") + up_cmd, good}));
    QCOMPARE(box_texts(h), QStringList{});
}

QTEST_MAIN(ControllerFaultsTest)
#include "test_controller_faults.moc"
