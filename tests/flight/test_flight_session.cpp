// The flight session alone, without a window: RC-mode commands and runs against a simulated controller on a
// pseudo-terminal and against the practice controller. What the session tells (its signals) is recorded in order
// and compared whole; the words the window and keldro-fly make of it are tested with them.

#include "coding/command_list.h"
#include "flight/flight_session.h"
#include "tests/support/pty_pair.h"
#include "tools/sim/controller_simulator.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(SimReply)

namespace {

constexpr int deadline_ms = 10000; // generous: for what ends within a second or two
constexpr double long_wait = 100;  // seconds of countdown: 2000 steps, four seconds at the short tick

const QString up_cmd = u"up 120 1000"_s;
const QString down_cmd = u"down 120 1000"_s;

// Short times: a 50 ms countdown step takes 2 ms, the settling pause 60 ms, the read time-out 300 ms, the wait for a
// line out of step 600 ms.
Timing fast_timing() {
    Timing timing;
    timing.tick = 2ms;
    timing.settle_ticks = 30;
    timing.read_timeout = 300ms;
    timing.out_of_step_grace = 600ms;
    return timing;
}

// A read time-out and a settling pause that only a stop, an emergency or a lost device ends in time.
Timing long_timing() {
    Timing timing = fast_timing();
    timing.settle_ticks = 15000;
    timing.read_timeout = 30s;
    return timing;
}

QString verdict_name(Verdict verdict) {
    switch (verdict) {
    case Verdict::accepted:
        return u"✓"_s;
    case Verdict::refused:
        return u"✗"_s;
    case Verdict::unanswered:
        return u"silent"_s;
    }
    return {};
}

QString run_end_name(RunEnd why) {
    switch (why) {
    case RunEnd::finished:
        return u"finished"_s;
    case RunEnd::stopped:
        return u"stopped"_s;
    case RunEnd::emergency:
        return u"emergency"_s;
    case RunEnd::refused:
        return u"refused"_s;
    case RunEnd::link_lost:
        return u"lost"_s;
    }
    return {};
}

// The news of what the commands did, as the record writes it down.
QString sent(quint64 job, const QString& cmd) {
    return u"#%1 sent %2"_s.arg(job).arg(cmd);
}

QString answered(quint64 job, const QString& cmd, const QString& answer, Verdict verdict) {
    return u"#%1 %2 answered \"%3\" %4"_s.arg(job).arg(cmd, answer, verdict_name(verdict));
}

QString late(quint64 job, const QString& first_line, int lines = 1) {
    return u"#%1 late \"%2\" ×%3"_s.arg(job).arg(first_line).arg(lines);
}

// Everything the session tells, in order. The news of the commands is kept apart, and so are the displays that
// only show progress.
class SessionRecord : public QObject {
public:
    explicit SessionRecord(FlightSession& session) {
        connect(&session, &FlightSession::job_started, this, [this](quint64 job) { jobs.append(job); });
        connect(&session, &FlightSession::command_sent, this,
                [this](quint64 job, const QString& cmd) { log.append(sent(job, cmd)); });
        connect(&session, &FlightSession::command_answered, this,
                [this](quint64 job, const QString& cmd, const QString& answer, Verdict verdict) {
                    log.append(answered(job, cmd, answer, verdict));
                });
        connect(&session, &FlightSession::late_answers_dropped, this,
                [this](quint64 job, const DroppedAnswers& dropped) {
                    log.append(late(job, QString::fromUtf8(dropped.first_line), dropped.lines));
                });
        connect(&session, &FlightSession::failed, this,
                [this](const QString& error) { log.append(u"failed: "_s + error); });
        connect(&session, &FlightSession::emergency_sent, this, [this] { log.append(u"emergency"_s); });
        connect(&session, &FlightSession::run_stopped, this, [this] { log.append(u"stop"_s); });
        connect(&session, &FlightSession::answer_refused, this, [this] { events.append(u"refused"_s); });
        connect(&session, &FlightSession::command_ended, this, [this] { events.append(u"command ended"_s); });
        connect(&session, &FlightSession::controls_released, this, [this] { events.append(u"released"_s); });
        connect(&session, &FlightSession::item_started, this,
                [this](qsizetype index) { events.append(u"item %1"_s.arg(index)); });
        connect(&session, &FlightSession::item_answered, this,
                [this](qsizetype index, const QString& answer, bool accepted) {
                    events.append(u"item %1 answered %2 %3"_s.arg(index).arg(answer, accepted ? u"✓"_s : u"✗"_s));
                });
        connect(&session, &FlightSession::item_ended, this,
                [this](qsizetype index) { events.append(u"item %1 ended"_s.arg(index)); });
        connect(&session, &FlightSession::run_ended, this, [this](RunEnd why, qsizetype index) {
            events.append(u"run %1 at %2"_s.arg(run_end_name(why)).arg(index));
        });
        connect(&session, &FlightSession::link_lost, this, [this] { events.append(u"lost"_s); });
        connect(&session, &FlightSession::run_phase_shown, this, [this](RunPhase phase) { last_phase = int(phase); });
        connect(&session, &FlightSession::countdown_shown, this, [this](qint64 ms) { last_countdown = ms; });
        connect(&session, &FlightSession::waiting_for_controller, this, [this](bool waiting) {
            waits.append(waiting);
            if (waiting)
                log_when_waiting = log;
        });
    }

    QStringList events;
    QStringList log; // the news of the commands
    QList<quint64> jobs;
    int last_phase = -1; // the last RunPhase shown
    qint64 last_countdown = -1;
    QList<bool> waits;            // waiting_for_controller, in order
    QStringList log_when_waiting; // the log as it was when the last wait began
};

// A session on a fresh simulated controller.
struct Flight {
    explicit Flight(Timing timing = fast_timing()) : session(list, timing), record(session) {
        OpenError error;
        opened = session.open_link(sim.device_path(), &error);
    }

    // Presses a command in RC mode as soon as the session takes it (the 0.2 s between presses).
    bool press(const QString& cmd, double wait) {
        return QTest::qWaitFor([&] { return session.fly(Composition{cmd, wait, true, {}, {}}); }, deadline_ms);
    }

    bool run(const QList<QueueItem>& items) {
        list.replace(items);
        return session.start_run();
    }

    bool wait_until_quiet() {
        return QTest::qWaitFor([this] { return session.is_quiet(); }, deadline_ms);
    }

    ControllerSimulator sim;
    CommandList list;
    FlightSession session;
    SessionRecord record;
    bool opened = false;
};

QueueItem item(const QString& cmd, double wait) {
    return {cmd, wait, cmd};
}

} // namespace

class FlightSessionTest : public QObject {
    Q_OBJECT

private slots:
    void commands_are_judged_on_their_own_answers_data();
    void commands_are_judged_on_their_own_answers();
    void one_command_against_answers_data();
    void one_command_against_answers();
    void practice_controller_answers_and_refuses();
    void stop_and_emergency_at_every_phase_of_a_run_data();
    void stop_and_emergency_at_every_phase_of_a_run();
    void emergency_at_every_phase_of_a_command_data();
    void emergency_at_every_phase_of_a_command();
    void lost_device_at_every_phase_data();
    void lost_device_at_every_phase();
    void a_controller_that_takes_nothing_is_lost_without_holding_the_session();
    void the_next_command_waits_until_the_line_is_back_in_step_data();
    void the_next_command_waits_until_the_line_is_back_in_step();
    void the_drone_may_be_airborne_from_takeoff_until_a_confirmed_landing_data();
    void the_drone_may_be_airborne_from_takeoff_until_a_confirmed_landing();
};

void FlightSessionTest::commands_are_judged_on_their_own_answers_data() {
    QTest::addColumn<bool>("in_runs");            // each command a run of its own; else RC mode
    QTest::addColumn<QList<SimReply>>("replies"); // to up, (the emergency stop,) down
    QTest::addColumn<bool>("emergency");          // during up's countdown
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("refusals");

    const SimReply good = SimReply::line(u"instruction good!"_s);
    const SimReply late_good = SimReply::line(u"instruction good!"_s, 700ms); // long after the read time-out
    const SimReply twice = SimReply::raw("instruction good!\r\ninstruction good!\r\n");
    const SimReply wrong = SimReply::line(u"instruction error!"_s);
    const QString good_text = u"instruction good!"_s;
    const QString wrong_text = u"instruction error!"_s;
    // Up is job 1, down job 2: what came before down and nobody read is told with down's job.
    const QString up_sent = sent(1, up_cmd);
    const QString down_sent = sent(2, down_cmd);
    const QString up_good = answered(1, up_cmd, good_text, Verdict::accepted);
    const QString down_good = answered(2, down_cmd, good_text, Verdict::accepted);
    const QString down_wrong = answered(2, down_cmd, wrong_text, Verdict::refused);
    const QString up_silent = answered(1, up_cmd, {}, Verdict::unanswered);
    const QString down_silent = answered(2, down_cmd, {}, Verdict::unanswered);
    const QString dropped = late(2, good_text);

    for (const bool in_runs : {false, true}) {
        const QString mode = in_runs ? u"run: "_s : u"RC: "_s;
        QTest::addRow("%sanswered in time", qPrintable(mode))
            << in_runs << QList<SimReply>{good, good} << false << QStringList{up_sent, up_good, down_sent, down_good}
            << 0;
        QTest::addRow("%sanswered after the read time-out", qPrintable(mode))
            << in_runs << QList<SimReply>{late_good, wrong} << false
            << QStringList{up_sent, up_silent, down_sent, dropped, down_wrong} << 2;
        QTest::addRow("%snever answered", qPrintable(mode))
            << in_runs << QList<SimReply>{SimReply::none(), SimReply::none()} << false
            << QStringList{up_sent, up_silent, down_sent, down_silent} << 2;
        QTest::addRow("%sanswered twice", qPrintable(mode))
            << in_runs << QList<SimReply>{twice, wrong} << false
            << QStringList{up_sent, up_good, down_sent, dropped, down_wrong} << 1;
    }
    // RC mode reads up's answer after the cut countdown; the stop's answer is left.
    QTest::newRow("RC: the emergency stop answered")
        << false << QList<SimReply>{good, good, wrong} << true
        << QStringList{up_sent, u"emergency"_s, up_good, down_sent, dropped, down_wrong} << 1;
    // A stopped run reads nothing: up's answer and the stop's are both left.
    QTest::newRow("run: the emergency stop answered")
        << true << QList<SimReply>{good, good, wrong} << true
        << QStringList{up_sent, u"emergency"_s, down_sent, late(2, good_text, 2), down_wrong} << 1;
}

// Whatever the controller sent before a command was written is no answer to it: a late answer, a second
// answer, the emergency stop's answer. It is dropped, told once with the command's job, and the command is
// judged on what it answers itself, or times out.
void FlightSessionTest::commands_are_judged_on_their_own_answers() {
    QFETCH(bool, in_runs);
    QFETCH(QList<SimReply>, replies);
    QFETCH(bool, emergency);
    QFETCH(QStringList, log);
    QFETCH(int, refusals);

    Flight f;
    QVERIFY(f.opened);
    for (const SimReply& reply : replies)
        f.sim.queue_reply(reply);
    const double up_wait = emergency ? long_wait : 0.1;
    if (in_runs)
        QVERIFY(f.run({item(up_cmd, up_wait)}));
    else
        QVERIFY(f.press(up_cmd, up_wait));
    if (emergency) {
        QTRY_VERIFY_WITH_TIMEOUT(!f.sim.received().isEmpty(), deadline_ms); // a run sends on its next pass
        QVERIFY(f.sim.wait_for_answers_written(5s));
        f.session.send_emergency();
    }
    QVERIFY(f.wait_until_quiet());
    // All the controller says before the next command is on the line by then.
    QVERIFY(f.sim.wait_for_commands(emergency ? 2 : 1, 5s));
    QVERIFY(f.sim.wait_for_answers_written(5s));

    if (in_runs)
        QVERIFY(f.run({item(down_cmd, 0.1)}));
    else
        QVERIFY(f.press(down_cmd, 0.1));
    QVERIFY(f.wait_until_quiet());

    QStringList expected_wire{up_cmd, down_cmd};
    if (emergency)
        expected_wire.insert(1, u"emergency"_s);
    QCOMPARE(f.sim.received(), expected_wire);
    QCOMPARE(f.record.log, log);
    QCOMPARE(f.record.jobs, (QList<quint64>{1, 2}));
    QCOMPARE(f.record.events.count(u"refused"_s), refusals);
}

void FlightSessionTest::one_command_against_answers_data() {
    QTest::addColumn<bool>("in_run");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<SimReply>("reply");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("events");

    const SimReply good = SimReply::line(u"instruction good!"_s);
    const SimReply wrong = SimReply::line(u"instruction error!"_s);
    const SimReply garbage = SimReply::raw("\xff\xfe good\r\n");
    const SimReply silence = SimReply::none();
    const SimReply blank = SimReply::raw("\r\n");
    const QString up_sent = sent(1, up_cmd);
    const QString up_good = answered(1, up_cmd, u"instruction good!"_s, Verdict::accepted);
    const QString up_wrong = answered(1, up_cmd, u"instruction error!"_s, Verdict::refused);
    const QString up_silent = answered(1, up_cmd, {}, Verdict::unanswered);
    const QString not_utf8 = u"failed: the answer is not valid UTF-8"_s;
    // Nothing at all is no answer, to battery? too; a line that came is its report, an empty one too.
    const QStringList battery_silent{sent(1, u"battery?"_s), answered(1, u"battery?"_s, {}, Verdict::unanswered)};
    const QStringList battery_blank{sent(1, u"battery?"_s), answered(1, u"battery?"_s, {}, Verdict::accepted)};

    QTest::newRow("RC: taken") << false << up_cmd << good << QStringList{up_sent, up_good}
                               << QStringList{u"command ended"_s};
    QTest::newRow("RC: refused") << false << up_cmd << wrong << QStringList{up_sent, up_wrong}
                                 << QStringList{u"refused"_s, u"command ended"_s};
    QTest::newRow("RC: silence") << false << up_cmd << silence << QStringList{up_sent, up_silent}
                                 << QStringList{u"refused"_s, u"command ended"_s};
    QTest::newRow("RC: not UTF-8") << false << up_cmd << garbage << QStringList{up_sent, not_utf8}
                                   << QStringList{u"refused"_s, u"command ended"_s};
    QTest::newRow("RC: battery without answer")
        << false << u"battery?"_s << silence << battery_silent << QStringList{u"refused"_s, u"command ended"_s};
    QTest::newRow("RC: battery answered with an empty line")
        << false << u"battery?"_s << blank << battery_blank << QStringList{u"command ended"_s};
    QTest::newRow("run: taken") << true << up_cmd << good << QStringList{up_sent, up_good}
                                << QStringList{u"item 0"_s, u"item 0 answered instruction good! ✓"_s, u"item 0 ended"_s,
                                               u"run finished at 1"_s};
    QTest::newRow("run: refused") << true << up_cmd << wrong << QStringList{up_sent, up_wrong}
                                  << QStringList{u"item 0"_s, u"item 0 answered instruction error! ✗"_s, u"refused"_s,
                                                 u"run refused at 0"_s};
    QTest::newRow("run: silence") << true << up_cmd << silence << QStringList{up_sent, up_silent}
                                  << QStringList{u"item 0"_s, u"item 0 answered  ✗"_s, u"refused"_s,
                                                 u"run refused at 0"_s};
    // An answer that is not text ends the run as a refusal does; what came is shown as well as it can be.
    QTest::newRow("run: not UTF-8") << true << up_cmd << garbage << QStringList{up_sent, not_utf8}
                                    << QStringList{u"item 0"_s, u"item 0 answered \uFFFD\uFFFD good ✗"_s, u"refused"_s,
                                                   u"run refused at 0"_s};
    QTest::newRow("run: battery without answer")
        << true << u"battery?"_s << silence << battery_silent
        << QStringList{u"item 0"_s, u"item 0 answered  ✗"_s, u"refused"_s, u"run refused at 0"_s};
    QTest::newRow("run: battery answered with an empty line")
        << true << u"battery?"_s << blank << battery_blank
        << QStringList{u"item 0"_s, u"item 0 answered  ✓"_s, u"item 0 ended"_s, u"run finished at 1"_s};
}

void FlightSessionTest::one_command_against_answers() {
    QFETCH(bool, in_run);
    QFETCH(QString, cmd);
    QFETCH(SimReply, reply);
    QFETCH(QStringList, log);
    QFETCH(QStringList, events);

    Flight f;
    QVERIFY(f.opened);
    f.sim.queue_reply(reply);
    if (in_run)
        QVERIFY(f.run({item(cmd, 0.1)}));
    else
        QVERIFY(f.press(cmd, 0.1));
    QVERIFY(f.wait_until_quiet());
    QCOMPARE(f.sim.received(), QStringList{cmd});
    QCOMPARE(f.record.log, log);
    QCOMPARE(f.record.events, events);
    QVERIFY(f.session.is_connected());
}

// The practice controller inside the program answers like a drone: it takes what a drone can do and
// refuses what it cannot make sense of.
void FlightSessionTest::practice_controller_answers_and_refuses() {
    CommandList list;
    FlightSession session(list, fast_timing());
    SessionRecord record(session);
    OpenError error;
    QVERIFY(session.open_link(u"simulator"_s, &error, choose_port(u"simulator"_s)));
    QVERIFY(session.is_practice());

    QVERIFY(QTest::qWaitFor([&] { return session.fly(Composition{u"speed 9"_s, 0.1, true, {}, {}}); }, deadline_ms));
    QVERIFY(QTest::qWaitFor([&] { return session.is_quiet(); }, deadline_ms));
    QCOMPARE(record.log,
             (QStringList{sent(1, u"speed 9"_s), answered(1, u"speed 9"_s, u"bad parameter!"_s, Verdict::refused)}));
    QCOMPARE(record.events, (QStringList{u"refused"_s, u"command ended"_s}));

    record.log.clear();
    record.events.clear();
    list.replace({item(u"start"_s, 0.1), item(u"takeoff"_s, 0.1), item(u"land"_s, 0.1)});
    QVERIFY(session.start_run());
    QVERIFY(QTest::qWaitFor([&] { return session.is_quiet(); }, deadline_ms));
    QCOMPARE(record.log.filter(u"answered"_s).filter(u"\"instruction good!\" ✓"_s).size(), 3);
    QCOMPARE(record.events.last(), u"run finished at 3"_s);
    QVERIFY(!record.log.join(u'\n').contains(u"late"_s));
}

void FlightSessionTest::stop_and_emergency_at_every_phase_of_a_run_data() {
    QTest::addColumn<bool>("emergency"); // else the run button's stop
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QStringList>("events");

    for (const bool emergency : {false, true}) {
        const char* how = emergency ? "emergency" : "stop";
        // The run ends at the item it was stopped at, for the reason it was stopped, whatever came after.
        const QString ended = emergency ? u"run emergency at 0"_s : u"run stopped at 0"_s;
        const QStringList stopped_at_once{u"item 0"_s, u"item 0 ended"_s, ended};
        QTest::addRow("%s during the countdown", how) << emergency << u"countdown"_s << stopped_at_once;
        QTest::addRow("%s during a pause", how) << emergency << u"pause"_s << stopped_at_once;
        QTest::addRow("%s while settling", how)
            << emergency << u"settling"_s
            << QStringList{u"item 0"_s, u"item 0 answered instruction good! ✓"_s, u"item 0 ended"_s, ended};
        // The read goes on and its answer is judged.
        QTest::addRow("%s during the read, answer taken", how)
            << emergency << u"read good"_s
            << QStringList{u"item 0"_s, u"item 0 answered instruction good! ✓"_s, u"item 0 ended"_s, ended};
        QTest::addRow("%s during the read, answer refused", how)
            << emergency << u"read wrong"_s
            << QStringList{u"item 0"_s, u"item 0 answered instruction error! ✗"_s, u"refused"_s, ended};
    }
}

// A run of one long item (or a long pause) and a second item that never goes out, stopped in each phase.
void FlightSessionTest::stop_and_emergency_at_every_phase_of_a_run() {
    QFETCH(bool, emergency);
    QFETCH(QString, phase);
    QFETCH(QStringList, events);

    Flight f(long_timing());
    QVERIFY(f.opened);
    const bool reading = phase.startsWith(u"read"_s);
    if (reading) // the answer comes while the run waits for it
        f.sim.queue_reply(
            SimReply::line(phase == u"read good"_s ? u"instruction good!"_s : u"instruction error!"_s, 400ms));
    const QString first = phase == u"pause"_s ? internal_delay_cmd : up_cmd;
    QVERIFY(
        f.run({item(first, phase == u"countdown"_s || phase == u"pause"_s ? long_wait : 0.1), item(down_cmd, 0.1)}));
    if (reading || phase == u"settling"_s)
        QTRY_COMPARE_WITH_TIMEOUT(f.record.last_phase, int(reading ? RunPhase::waiting_for_answer : RunPhase::settling),
                                  deadline_ms);
    else
        QTRY_VERIFY_WITH_TIMEOUT(f.record.last_countdown > 0, deadline_ms);

    if (emergency)
        f.session.send_emergency();
    else
        f.session.stop_run();
    QVERIFY(f.wait_until_quiet());

    QCOMPARE(f.record.events.filter(QRegularExpression(u"^(?!released)"_s)), events);
    QCOMPARE(f.record.events.count(u"released"_s), emergency ? 1 : 0);
    QCOMPARE(f.record.log.contains(emergency ? u"emergency"_s : u"stop"_s), true);
    QStringList wire;
    if (first != internal_delay_cmd)
        wire.append(first);
    if (emergency)
        wire.append(u"emergency"_s);
    QTRY_COMPARE(f.sim.received(), wire);
}

void FlightSessionTest::emergency_at_every_phase_of_a_command_data() {
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("countdown, answered") << u"countdown"_s << QStringList{u"released"_s, u"command ended"_s};
    QTest::newRow("read, answer taken") << u"read good"_s << QStringList{u"released"_s, u"command ended"_s};
    QTest::newRow("read, answer refused")
        << u"read wrong"_s << QStringList{u"released"_s, u"refused"_s, u"command ended"_s};
}

// The emergency stop cuts an RC-mode command's countdown short and hands the controls back at once; the
// command still reads and judges its answer.
void FlightSessionTest::emergency_at_every_phase_of_a_command() {
    QFETCH(QString, phase);
    QFETCH(QStringList, events);

    Flight f(long_timing());
    QVERIFY(f.opened);
    const bool reading = phase.startsWith(u"read"_s);
    f.sim.queue_reply(SimReply::line(phase == u"read wrong"_s ? u"instruction error!"_s : u"instruction good!"_s,
                                     reading ? 400ms : 0ms));
    QVERIFY(f.press(up_cmd, reading ? 0.1 : long_wait));
    if (reading)
        QTRY_COMPARE_WITH_TIMEOUT(f.record.last_countdown, 0, deadline_ms);
    else
        QTRY_VERIFY_WITH_TIMEOUT(f.record.last_countdown > 0, deadline_ms);
    QVERIFY(f.session.command_in_flight());

    f.session.send_emergency();
    QVERIFY(!f.session.command_in_flight());
    QVERIFY(f.wait_until_quiet());
    QCOMPARE(f.record.events, events);
    QCOMPARE(f.record.log.size(), 3); // sent, the emergency, answered
    QTRY_COMPARE(f.sim.received(), (QStringList{up_cmd, u"emergency"_s}));
}

void FlightSessionTest::lost_device_at_every_phase_data() {
    QTest::addColumn<bool>("in_run");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QStringList>("events");
    const QStringList command_lost{u"lost"_s, u"command ended"_s};
    const QStringList run_lost{u"item 0"_s, u"lost"_s, u"item 0 ended"_s, u"run lost at 0"_s};
    QTest::newRow("RC countdown") << false << u"countdown"_s << command_lost;
    // A read in progress learns of the failure first.
    QTest::newRow("RC read") << false << u"read"_s << QStringList{u"command ended"_s, u"lost"_s};
    QTest::newRow("run countdown") << true << u"countdown"_s << run_lost;
    QTest::newRow("run read") << true << u"read"_s
                              << QStringList{u"item 0"_s, u"item 0 ended"_s, u"run lost at 0"_s, u"lost"_s};
    QTest::newRow("run settling") << true << u"settling"_s
                                  << QStringList{u"item 0"_s, u"item 0 answered instruction good! ✓"_s, u"lost"_s,
                                                 u"item 0 ended"_s, u"run lost at 0"_s};
}

// The controller goes away: the session disconnects by itself at once, says so once (link_lost), and
// whatever was under way ends without an error line of its own.
void FlightSessionTest::lost_device_at_every_phase() {
    QFETCH(bool, in_run);
    QFETCH(QString, phase);
    QFETCH(QStringList, events);

    Flight f(long_timing());
    QVERIFY(f.opened);
    if (phase == u"read"_s)
        f.sim.queue_reply(SimReply::none());
    const double wait = phase == u"countdown"_s ? long_wait : 0.1;
    if (in_run)
        QVERIFY(f.run({item(up_cmd, wait), item(down_cmd, 0.1)}));
    else
        QVERIFY(f.press(up_cmd, wait));
    if (phase == u"countdown"_s)
        QTRY_VERIFY_WITH_TIMEOUT(f.record.last_countdown > 0, deadline_ms);
    else if (phase == u"read"_s)
        QTRY_COMPARE_WITH_TIMEOUT(f.record.last_countdown, 0, deadline_ms);
    else
        QTRY_COMPARE_WITH_TIMEOUT(f.record.last_phase, int(RunPhase::settling), deadline_ms);
    QVERIFY(f.sim.wait_for_commands(1, 5s));

    f.sim.unplug();
    QVERIFY(f.wait_until_quiet());
    QVERIFY(!f.session.is_connected());
    QCOMPARE(f.record.events, events);
    QCOMPARE(f.record.log.filter(u"failed"_s), QStringList{});
    QCOMPARE(f.sim.received(), QStringList{up_cmd});
}

// The controller stops reading and its line fills up: the press and the emergency stop return at once (the
// lines wait on the I/O thread), and the line the device does not take in time ends the connection as a lost
// controller, told once.
void FlightSessionTest::a_controller_that_takes_nothing_is_lost_without_holding_the_session() {
    Timing timing = long_timing();
    timing.write_timeout = 300ms;
    Flight f(timing);
    QVERIFY(f.opened);
    f.sim.stop();
    QVERIFY(fill_line_to_controller(f.sim.device_path()) > 0);

    QVERIFY(f.press(up_cmd, 0.1));
    f.session.send_emergency();
    QTRY_VERIFY_WITH_TIMEOUT(!f.session.is_connected(), deadline_ms);
    QVERIFY(f.wait_until_quiet());
    QCOMPARE(f.record.events.count(u"lost"_s), 1);
    QVERIFY(f.record.events.contains(u"command ended"_s));
    QCOMPARE(f.record.log, (QStringList{sent(1, up_cmd), u"emergency"_s}));
}

void FlightSessionTest::the_drone_may_be_airborne_from_takeoff_until_a_confirmed_landing_data() {
    // Each step: a command and the controller's reply ("good", "wrong", "none"), or "emergency" or "unplug";
    // then whether the drone may be airborne after it.
    QTest::addColumn<bool>("in_run");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("airborne");
    for (const bool in_run : {false, true}) {
        const char* mode = in_run ? "run" : "RC";
        QTest::addRow("%s: take-off answered, landing confirmed", mode)
            << in_run << QStringList{u"takeoff good"_s, u"land good"_s} << QList<bool>{true, false};
        QTest::addRow("%s: take-off refused", mode) << in_run << QStringList{u"takeoff wrong"_s} << QList<bool>{true};
        QTest::addRow("%s: take-off unanswered", mode) << in_run << QStringList{u"takeoff none"_s} << QList<bool>{true};
        QTest::addRow("%s: landing refused, then unanswered", mode)
            << in_run << QStringList{u"takeoff good"_s, u"land wrong"_s, u"land none"_s}
            << QList<bool>{true, true, true};
        QTest::addRow("%s: motors off confirmed", mode)
            << in_run << QStringList{u"takeoff good"_s, u"off good"_s} << QList<bool>{true, false};
        QTest::addRow("%s: only a start", mode) << in_run << QStringList{u"start good"_s} << QList<bool>{false};
        QTest::addRow("%s: take-off and landing answered with bytes that are not text", mode)
            << in_run << QStringList{u"takeoff garbage"_s, u"land garbage"_s} << QList<bool>{true, true};
        // The landing waits for the take-off's late answer and is judged on its own.
        QTest::addRow("%s: a late answer to the take-off is no landing", mode)
            << in_run << QStringList{u"takeoff late"_s, u"land wrong"_s} << QList<bool>{true, true};
    }
    QTest::newRow("the emergency stop") << false << QStringList{u"takeoff good"_s, u"emergency"_s}
                                        << QList<bool>{true, false};
    QTest::newRow("the link lost: still airborne")
        << false << QStringList{u"takeoff good"_s, u"unplug"_s} << QList<bool>{true, true};
}

// One rule for every program: a take-off written puts the drone in the air whatever is answered; only a confirmed
// landing or the emergency stop takes it down. Each change is told once.
void FlightSessionTest::the_drone_may_be_airborne_from_takeoff_until_a_confirmed_landing() {
    QFETCH(bool, in_run);
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, airborne);

    Flight f;
    QVERIFY(f.opened);
    QList<bool> told;
    connect(&f.session, &FlightSession::airborne_changed, this, [&told](bool may_be) { told.append(may_be); });
    QList<bool> expected_told;
    bool was = false;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QStringList words = steps.at(i).split(u' ');
        if (words.at(0) == u"emergency"_s) {
            f.session.send_emergency();
        } else if (words.at(0) == u"unplug"_s) {
            f.sim.unplug();
            QTRY_VERIFY_WITH_TIMEOUT(!f.session.is_connected(), deadline_ms);
        } else {
            const QString& reply = words.at(1);
            f.sim.queue_reply(reply == u"good"_s      ? SimReply::line(u"instruction good!"_s)
                              : reply == u"wrong"_s   ? SimReply::line(u"instruction error!"_s)
                              : reply == u"late"_s    ? SimReply::line(u"instruction good!"_s, 450ms)
                              : reply == u"garbage"_s ? SimReply::raw("\xff\xfe\r\n")
                                                      : SimReply::none());
            if (in_run)
                QVERIFY(f.run({item(words.at(0), 0.1)}));
            else
                QVERIFY(f.press(words.at(0), 0.1));
        }
        QVERIFY(f.wait_until_quiet());
        QCOMPARE(f.session.may_be_airborne(), airborne.at(i));
        if (airborne.at(i) != was)
            expected_told.append(airborne.at(i));
        was = airborne.at(i);
    }
    QCOMPARE(told, expected_told);
}

void FlightSessionTest::the_next_command_waits_until_the_line_is_back_in_step_data() {
    QTest::addColumn<bool>("in_runs");      // each command a run of its own; else RC mode
    QTest::addColumn<SimReply>("up_reply"); // down is answered at once
    QTest::addColumn<QString>("meanwhile"); // what the operator does while down waits: "", "emergency", "stop"
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("wire");

    const QString good_text = u"instruction good!"_s;
    // After the read time-out and well within the wait that follows it.
    const SimReply late_good = SimReply::line(good_text, 450ms);
    const QString up_sent = sent(1, up_cmd);
    const QString up_silent = answered(1, up_cmd, {}, Verdict::unanswered);
    const QString down_sent = sent(2, down_cmd);
    const QString down_good = answered(2, down_cmd, good_text, Verdict::accepted);
    for (const bool in_runs : {false, true}) {
        const QString mode = in_runs ? u"run: "_s : u"RC: "_s;
        QTest::addRow("%sthe late answer comes and is dropped; down is judged on its own", qPrintable(mode))
            << in_runs << late_good << QString()
            << QStringList{up_sent, up_silent, down_sent, late(2, good_text), down_good}
            << QStringList{up_cmd, down_cmd};
        QTest::addRow("%sno answer comes: down goes out once the line has been silent", qPrintable(mode))
            << in_runs << SimReply::none() << QString() << QStringList{up_sent, up_silent, down_sent, down_good}
            << QStringList{up_cmd, down_cmd};
        QTest::addRow("%sthe emergency stop goes out at once, down never", qPrintable(mode))
            << in_runs << SimReply::none() << u"emergency"_s << QStringList{up_sent, up_silent, u"emergency"_s}
            << QStringList{up_cmd, u"emergency"_s};
    }
    QTest::newRow("run: the run button's stop ends the waiting run")
        << true << SimReply::none() << u"stop"_s << QStringList{sent(1, up_cmd), up_silent, u"stop"_s}
        << QStringList{up_cmd};
}

// A command that went unanswered leaves the line out of step: its answer may still come and would be taken for the
// next command's. The next command waits, told, until that answer has come and been dropped, or the line has been
// silent for the grace time. The emergency stop never waits, and a stop ends the wait.
void FlightSessionTest::the_next_command_waits_until_the_line_is_back_in_step() {
    QFETCH(bool, in_runs);
    QFETCH(SimReply, up_reply);
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, log);
    QFETCH(QStringList, wire);

    Timing timing = fast_timing();
    timing.out_of_step_grace = 2s;
    Flight f(timing);
    QVERIFY(f.opened);
    f.sim.queue_reply(up_reply);
    f.sim.queue_reply(SimReply::line(u"instruction good!"_s));
    if (in_runs)
        QVERIFY(f.run({item(up_cmd, 0.1)}));
    else
        QVERIFY(f.press(up_cmd, 0.1));
    QVERIFY(f.wait_until_quiet());
    QVERIFY(f.record.waits.isEmpty());

    if (in_runs)
        QVERIFY(f.run({item(down_cmd, 0.1)}));
    else
        QVERIFY(f.press(down_cmd, 0.1));
    QTRY_VERIFY_WITH_TIMEOUT(f.session.is_waiting_for_controller(), deadline_ms);
    if (meanwhile == u"emergency"_s) {
        f.session.send_emergency();
        QVERIFY(f.sim.wait_for_commands(2, 5s));
    } else if (meanwhile == u"stop"_s) {
        f.session.stop_run();
    }
    QVERIFY(f.wait_until_quiet());

    QCOMPARE(f.record.log_when_waiting, (QStringList{sent(1, up_cmd), answered(1, up_cmd, {}, Verdict::unanswered)}));
    QCOMPARE(f.record.waits, (QList<bool>{true, false}));
    QCOMPARE(f.record.log, log);
    QTRY_COMPARE(f.sim.received(), wire);
    QVERIFY(f.session.is_connected());
}

QTEST_GUILESS_MAIN(FlightSessionTest)
#include "test_flight_session.moc"
