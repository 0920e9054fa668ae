#include "coding/command_file.h"
#include "fly/fly_run.h"
#include "tests/support/spawned_program.h"
#include "tools/sim/controller_simulator.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString program_path = QStringLiteral(KELDRO_FLY_PATH);

QString write_list(const QTemporaryDir& dir, const QList<QueueItem>& items) {
    const QString path = dir.filePath(u"lesson.kdr"_s);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(write_command_file(items));
    return path;
}

using Finished = SpawnedProgram::Finished;

Finished fly(const QStringList& arguments) {
    SpawnedProgram program(program_path, arguments);
    return program.wait_for_end(30s);
}

const QueueItem takeoff{u"takeoff"_s, 0.1, u"Takeoff"_s};
const QueueItem hover_pause{u"INTERNAL_DELAY"_s, 0.2, u"Hovering"_s};
const QueueItem up{u"up 120 1000"_s, 0.1, u"Up"_s};

} // namespace

class TestFly : public QObject {
    Q_OBJECT

private slots:
    void usage_errors_exit_with_2_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("no file") << QStringList{u"--port"_s, u"/dev/null"_s} << u"no command list file"_s;
        QTest::newRow("no port") << QStringList{u"x.kdr"_s} << u"no port given"_s;
        QTest::newRow("two files") << QStringList{u"--dry-run"_s, u"a.kdr"_s, u"b.kdr"_s} << u"one command list"_s;
        QTest::newRow("unknown option") << QStringList{u"--fast"_s, u"a.kdr"_s} << u"unknown option: --fast"_s;
        QTest::newRow("unknown language")
            << QStringList{u"--lang"_s, u"fr"_s, u"--dry-run"_s, u"a.kdr"_s} << u"unknown language: fr"_s;
        QTest::newRow("unreadable file") << QStringList{u"--dry-run"_s, u"/nonexistent/a.kdr"_s}
                                         << u"/nonexistent/a.kdr"_s;
    }
    void usage_errors_exit_with_2() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const Finished finished = fly(arguments);
        QCOMPARE(finished.exit_code, 2);
        QVERIFY2(finished.err.contains(said), qPrintable(finished.err));
    }

    void help_and_version() {
        const Finished help = fly({u"--help"_s});
        QCOMPARE(help.exit_code, 0);
        QVERIFY(help.out.startsWith(u"Usage: keldro-fly"_s));
        const Finished version = fly({u"--version"_s});
        QCOMPARE(version.exit_code, 0);
        QVERIFY(version.out.startsWith(u"keldro-fly 2."_s));
    }

    void a_port_that_cannot_be_opened_exits_with_2() {
        QTemporaryDir dir;
        const Finished finished = fly({u"--port"_s, u"/nonexistent/tty"_s, write_list(dir, {takeoff})});
        QCOMPARE(finished.exit_code, 2);
        QVERIFY(finished.err.contains(u"/nonexistent/tty"_s));
    }

    void dry_run_lists_each_item_with_its_time_and_the_total() {
        QTemporaryDir dir;
        const Finished finished =
            fly({u"--dry-run"_s, u"--lang"_s, u"ko"_s, write_list(dir, {takeoff, hover_pause, up})});
        QCOMPARE(finished.exit_code, 0);
        // A command counts down its wait and settles 3 s; a hover_pause only counts down.
        QCOMPARE(finished.out,
                 u"1. 이륙  3100ms\n2. 호버링 (200ms)  200ms\n3. 상승 (120, 1000ms)  3100ms\n= ≈ 7초\n"_s);
    }

    void flies_the_list_and_prints_each_item_with_its_answer() {
        ControllerSimulator sim;
        QTemporaryDir dir;
        const Finished finished =
            fly({u"--port"_s, sim.device_path(), u"--lang"_s, u"en"_s, write_list(dir, {takeoff, hover_pause, up})});
        QCOMPARE(finished.exit_code, 0);
        QCOMPARE(sim.received(), (QStringList{u"takeoff"_s, u"up 120 1000"_s}));
        const QStringList lines = finished.out.split(u'\n', Qt::SkipEmptyParts);
        const QStringList items = lines.filter(QRegularExpression(u"^\\d\\. "_s));
        QCOMPARE(items, (QStringList{u"1. Takeoff  RX: instruction good!"_s, u"2. Hovering (200ms)"_s,
                                     u"3. Up (120, 1000ms)  RX: instruction good!"_s}));
        QCOMPARE(lines.last(), u"DONE"_s);
        // Not a terminal: the countdown shows as plain lines.
        QVERIFY(lines.contains(u"   100ms"_s));
        QVERIFY(lines.contains(u"   0ms"_s));
    }

    void a_refused_command_ends_the_run_with_1() {
        ControllerSimulator sim;
        sim.queue_reply(SimReply::line(u"instruction good!"_s));
        sim.queue_reply(SimReply::line(u"low battery"_s));
        QTemporaryDir dir;
        const Finished finished =
            fly({u"--port"_s, sim.device_path(), u"--lang"_s, u"en"_s, write_list(dir, {takeoff, up, takeoff})});
        QCOMPARE(finished.exit_code, 1);
        QCOMPARE(sim.received(), (QStringList{u"takeoff"_s, u"up 120 1000"_s}));
        QVERIFY(finished.out.contains(u"2. Up (120, 1000ms)  RX: low battery  ✗"_s));
    }

    // The controller answers takeoff twice: the second answer comes before up is written, so it is no answer to
    // up; up is judged on its own answer, and the dropped line is printed.
    void an_answer_given_twice_is_not_the_next_items_answer() {
        ControllerSimulator sim;
        sim.queue_reply(SimReply::raw("instruction good!\r\ninstruction good!\r\n"));
        sim.queue_reply(SimReply::line(u"instruction error!"_s));
        QTemporaryDir dir;
        const Finished finished =
            fly({u"--port"_s, sim.device_path(), u"--lang"_s, u"en"_s, write_list(dir, {takeoff, up})});
        QCOMPARE(finished.exit_code, 1);
        const QStringList lines = finished.out.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.contains(u"late answer ignored: instruction good!"_s), qPrintable(finished.out));
        QVERIFY2(lines.contains(u"2. Up (120, 1000ms)  RX: instruction error!  ✗"_s), qPrintable(finished.out));
    }

    void ctrl_c_sends_the_emergency_stop_and_exits_with_130() {
        ControllerSimulator sim;
        QTemporaryDir dir;
        SpawnedProgram program(program_path,
                               {u"--port"_s, sim.device_path(), write_list(dir, {{u"takeoff"_s, 7.0, {}}})});
        QVERIFY(sim.wait_for_commands(1, 10s));
        ::kill(program.process_id(), SIGINT);
        const Finished finished = program.wait_for_end(30s);
        QCOMPARE(finished.exit_code, 130);
        QVERIFY(sim.wait_for_commands(2, 5s));
        QCOMPARE(sim.received(), (QStringList{u"takeoff"_s, u"emergency"_s}));
    }

    void parses_options_in_both_spellings() {
        const FlyOptions options =
            parse_fly_arguments({u"keldro-fly"_s, u"--port=COM5"_s, u"--lang=vi"_s, u"lesson.kdr"_s});
        QVERIFY(options.error.isEmpty());
        QCOMPARE(options.port, u"COM5"_s);
        QCOMPARE(options.lang, u"VI"_s);
        QCOMPARE(options.file, u"lesson.kdr"_s);
    }
};

QTEST_GUILESS_MAIN(TestFly)
#include "test_fly.moc"
