// The activity log's words for what the flight session tells, without a window: a session on the simulated
// controller, its news worded by the log's presenter in the language the window shows, which the test switches.

#include "app/flight_log_presenter.h"
#include "coding/command_list.h"
#include "flight/flight_session.h"
#include "tests/support/pty_pair.h"
#include "tools/sim/controller_simulator.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(SimReply)

namespace {

constexpr int deadline_ms = 10000;

const QString up_cmd = u"up 120 1000"_s;
const QString down_cmd = u"down 120 1000"_s;

Timing fast_timing() {
    Timing timing;
    timing.tick = 2ms;
    timing.settle_ticks = 30;
    timing.read_timeout = 300ms;
    return timing;
}

QString tag_name(LogTag tag) {
    switch (tag) {
    case LogTag::send:
        return u"send"_s;
    case LogTag::ok:
        return u"ok"_s;
    case LogTag::error:
        return u"error"_s;
    case LogTag::welcome:
        return u"welcome"_s;
    case LogTag::system:
        return u"system"_s;
    }
    return {};
}

// A session whose news the presenter words in `language`, the language the window would show.
struct LoggedFlight {
    LoggedFlight()
        : session(list, fast_timing()),
          words(session, [this]() -> const TextTable& { return *language_table().constFind(language); }) {
        QObject::connect(&words, &FlightLogPresenter::line_logged,
                         [this](const QString& message, LogTag tag) { log.append(tag_name(tag) + u' ' + message); });
        OpenError error;
        opened = session.open_link(sim.device_path(), &error);
    }

    bool press(const QString& cmd, double wait) {
        return QTest::qWaitFor([&] { return session.fly(Composition{cmd, wait, true, {}, {}}); }, deadline_ms);
    }

    bool wait_until_quiet() {
        return QTest::qWaitFor([this] { return session.is_quiet(); }, deadline_ms);
    }

    ControllerSimulator sim;
    CommandList list;
    QString language = u"EN"_s;
    FlightSession session;
    FlightLogPresenter words;
    QStringList log;
    bool opened = false;
};

QueueItem item(const QString& cmd, double wait) {
    return {cmd, wait, cmd};
}

} // namespace

class FlightLogTest : public QObject {
    Q_OBJECT

private slots:
    void commands_are_worded_in_the_language_they_were_sent_in_data();
    void commands_are_worded_in_the_language_they_were_sent_in();
    void failures_stops_and_the_emergency_data();
    void failures_stops_and_the_emergency();
};

void FlightLogTest::commands_are_worded_in_the_language_they_were_sent_in_data() {
    QTest::addColumn<bool>("in_run");      // up and down in one run; else two RC-mode presses
    QTest::addColumn<QString>("language"); // when up goes out
    QTest::addColumn<QString>("switched"); // chosen right after up went out (a run: after it started)
    QTest::addColumn<QStringList>("log");

    const QString good = u"instruction good!"_s;
    const QString wrong = u"instruction error!"_s;
    QTest::newRow("RC, in Korean") << false << u"KO"_s << u"KO"_s
                                   << QStringList{u"send 전송: "_s + up_cmd, u"ok 수신: "_s + good,
                                                  u"send 전송: "_s + down_cmd, u"system 늦게 온 응답 무시: "_s + good,
                                                  u"ok 수신: "_s + wrong};
    QTest::newRow("RC, Korean then English")
        << false << u"KO"_s << u"EN"_s
        << QStringList{u"send 전송: "_s + up_cmd, u"ok 수신: "_s + good, u"send TX: "_s + down_cmd,
                       u"system late answer ignored: "_s + good, u"ok RX: "_s + wrong};
    // A run keeps the language it started in to its end.
    QTest::newRow("run, Japanese then Vietnamese")
        << true << u"JA"_s << u"VI"_s
        << QStringList{u"send 送信: "_s + up_cmd, u"ok 受信: "_s + good, u"send 送信: "_s + down_cmd,
                       u"system 遅れて届いた応答を無視: "_s + good, u"ok 受信: "_s + wrong};
}

// Up is answered twice, so the second answer is a late one before down, which is refused.
void FlightLogTest::commands_are_worded_in_the_language_they_were_sent_in() {
    QFETCH(bool, in_run);
    QFETCH(QString, language);
    QFETCH(QString, switched);
    QFETCH(QStringList, log);

    LoggedFlight f;
    QVERIFY(f.opened);
    f.sim.queue_reply(SimReply::raw("instruction good!\r\ninstruction good!\r\n"));
    f.sim.queue_reply(SimReply::line(u"instruction error!"_s));
    f.language = language;
    if (in_run) {
        f.list.replace({item(up_cmd, 0.1), item(down_cmd, 0.1)});
        QVERIFY(f.session.start_run());
        f.language = switched;
        // The second answer is on the line before down goes out: the settling pause is longer than its way.
    } else {
        QVERIFY(f.press(up_cmd, 0.1));
        f.language = switched;
        QVERIFY(f.wait_until_quiet());
        QVERIFY(f.sim.wait_for_answers_written(5s));
        QVERIFY(f.press(down_cmd, 0.1));
    }
    QVERIFY(f.wait_until_quiet());
    QCOMPARE(f.log, log);
}

void FlightLogTest::failures_stops_and_the_emergency_data() {
    QTest::addColumn<QString>("cmd"); // a run of this one command
    QTest::addColumn<QString>("happening");
    QTest::addColumn<QStringList>("log");

    const QString tx_up = u"send TX: "_s + up_cmd;
    const QString not_utf8 = u"error ERROR: the answer is not valid UTF-8"_s;
    QTest::newRow("no answer in time") << up_cmd << u"silence"_s
                                       << QStringList{
                                              tx_up,
                                              u"error The controller did not answer \"%1\" in time."_s.arg(up_cmd)};
    QTest::newRow("an answer that is not UTF-8") << up_cmd << u"garbage"_s << QStringList{tx_up, not_utf8};
    QTest::newRow("the emergency stop") << up_cmd << u"emergency"_s << QStringList{tx_up, u"error EMERGENCY (Space)"_s};
    QTest::newRow("the run button's stop") << up_cmd << u"stop"_s << QStringList{tx_up, u"error Stop"_s};

    // After a take-off the drone may still be in the air: the log says so and what to do.
    const QString tx_takeoff = u"send TX: takeoff"_s;
    const QString in_the_air =
        u"error The drone may still be in the air. Press Land to bring it down, or Space for the emergency stop."_s;
    QTest::newRow("a take-off not answered")
        << u"takeoff"_s << u"silence"_s
        << QStringList{tx_takeoff, u"error The controller did not answer \"takeoff\" in time."_s, in_the_air};
    QTest::newRow("a take-off answered with bytes that are not text")
        << u"takeoff"_s << u"garbage"_s << QStringList{tx_takeoff, not_utf8, in_the_air};
    QTest::newRow("a take-off, then the emergency stop")
        << u"takeoff"_s << u"emergency"_s << QStringList{tx_takeoff, u"error EMERGENCY (Space)"_s};
    QTest::newRow("a take-off, then the link lost")
        << u"takeoff"_s << u"unplug"_s
        << QStringList{tx_takeoff, u"error The drone may still be in the air. Connect again, then press Land, or "
                                   "Space for the emergency stop."_s};
}

void FlightLogTest::failures_stops_and_the_emergency() {
    QFETCH(QString, cmd);
    QFETCH(QString, happening);
    QFETCH(QStringList, log);

    LoggedFlight f;
    QVERIFY(f.opened);
    if (happening == u"garbage"_s)
        f.sim.queue_reply(SimReply::raw("\xff\xfe good\r\n"));
    else
        f.sim.queue_reply(SimReply::none());
    const bool stopping = happening == u"emergency"_s || happening == u"stop"_s || happening == u"unplug"_s;
    f.list.replace({item(cmd, stopping ? 100 : 0.1)});
    QVERIFY(f.session.start_run());
    if (stopping) {
        QTRY_VERIFY_WITH_TIMEOUT(!f.log.isEmpty(), deadline_ms);
        if (happening == u"emergency"_s)
            f.session.send_emergency();
        else if (happening == u"stop"_s)
            f.session.stop_run();
        else
            f.sim.unplug();
    }
    QVERIFY(f.wait_until_quiet());
    QTRY_COMPARE(f.log, log);
}

QTEST_GUILESS_MAIN(FlightLogTest)
#include "test_flight_log.moc"
