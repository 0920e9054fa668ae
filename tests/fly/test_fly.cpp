/*
 * Runs the built keldro-fly as a separate process against a simulated controller and judges it
 * from outside: by its exit code, its two output streams and the commands the controller received.
 * A typical test scripts the controller's replies, writes a command list into a temporary
 * directory, starts the program on the simulator's device and waits for it to end. Replies have to
 * be queued before the program starts, and a test that interrupts a flight first waits for the
 * take-off to arrive. Tests about terminals use TerminalProgram in place of SpawnedProgram. A few
 * call the countdown text and the option parser directly.
 */
#include "coding/command_file.h"
#include "fly/fly_run.h"
#include "link/serial_link.h"
#include "tests/support/spawned_program.h"
#include "tests/support/terminal_program.h"
#include "tools/sim/controller_simulator.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The data tables have columns that are lists of these types, and QTest passes such values through
// Qt's meta-type system.
Q_DECLARE_METATYPE(SimReply)
Q_DECLARE_METATYPE(QueueItem)

namespace {

// The path is fixed when the tests are built; the macro has to expand to a plain string literal,
// as QStringLiteral takes nothing else.
const QString program_path = QStringLiteral(KELDRO_FLY_PATH);

// The name is the same on each call, so a second list in one directory replaces the first. The
// file is flushed and closed when the function returns, before a program can read it. If it cannot
// be opened the path is returned all the same, and the program then reports the missing file.
QString write_list(const QTemporaryDir& dir, const QList<QueueItem>& items) {
    const QString path = dir.filePath(u"lesson.kdr"_s);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(write_command_file(items));
    return path;
}

using Finished = SpawnedProgram::Finished;

// For runs that need no interference while they last: the program is started and waited for in one
// go, with 30 s as the limit. Tests that signal the program or close its output hold a
// SpawnedProgram themselves.
Finished fly(const QStringList& arguments) {
    SpawnedProgram program(program_path, arguments);
    return program.wait_for_end(30s);
}

// Waits of a tenth of a second keep a run short; the 3 s of settling after each command then make
// up most of its time.
const QueueItem takeoff{u"takeoff"_s, 0.1, u"Takeoff"_s};
// A pause is carried out by the program itself and not sent, so it is missing from what the
// simulator received.
const QueueItem hover_pause{u"INTERNAL_DELAY"_s, 0.2, u"Hovering"_s};
const QueueItem up{u"up 120 1000"_s, 0.1, u"Up"_s};

// The countdown's redraws on a terminal, each as it stands after the CR that starts it: "   [##....] 900ms" or
// "   900ms".
QStringList countdown_redraws(const QByteArray& shown) {
    // Anchored at both ends, so an item line that merely mentions a time, such as "2. Hovering
    // (200ms)", is not taken for a redraw.
    static const QRegularExpression countdown(u"^ {3}(\\[[#.]+\\] )?\\d+ms$"_s);
    QStringList redraws;
    // The erase code stands between the CR and the text and would keep the pattern from matching
    // at the start, so it goes first. Splitting at CR LF before splitting at CR keeps the end of a
    // line from being read as the start of a redraw.
    for (const QString& line : QString::fromUtf8(shown).remove(u"\033[K"_s).split(u"\r\n"_s)) {
        for (const QString& part : line.split(u'\r'))
            if (countdown.match(part).hasMatch())
                redraws << part;
    }
    return redraws;
}

// A reply to script: "-" is no answer at all.
SimReply reply(const QString& text) {
    return text == u"-"_s ? SimReply::none() : SimReply::line(text);
}

} // namespace

// Qt Test calls a slot once for each row that the slot of the same name ending in _data has added.
// The rows keep only paths, so the directory with the files they name belongs to the test object
// and outlives the functions that fill it.
class TestFly : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;

private slots:
    // The crashes the tests cause leave no core files behind; the programs started inherit the limit.
    void initTestCase() {
        // Both the soft and the hard limit are zero, so a child without special rights cannot
        // raise it again.
        const rlimit no_core{0, 0};
        QCOMPARE(::setrlimit(RLIMIT_CORE, &no_core), 0);
    }

    void usage_errors_exit_with_2_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        // Nothing ever writes to this FIFO, so a program that simply opened it for reading would
        // hang until the time limit. Its row names a port that is unfit too, so a message about
        // the file proves that the file is looked at first.
        const QString fifo = scratch.filePath(u"lesson.kdr"_s);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QTest::newRow("no file") << QStringList{u"--port"_s, u"/dev/null"_s} << u"no command list file"_s;
        QTest::newRow("no port") << QStringList{u"x.kdr"_s} << u"no port given"_s;
        QTest::newRow("two files") << QStringList{u"--dry-run"_s, u"a.kdr"_s, u"b.kdr"_s} << u"one command list"_s;
        QTest::newRow("unknown option") << QStringList{u"--fast"_s, u"a.kdr"_s} << u"unknown option: --fast"_s;
        QTest::newRow("unknown language")
            << QStringList{u"--lang"_s, u"fr"_s, u"--dry-run"_s, u"a.kdr"_s} << u"unknown language: fr"_s;
        QTest::newRow("unreadable file") << QStringList{u"--dry-run"_s, u"/nonexistent/a.kdr"_s}
                                         << u"keldro-fly: file /nonexistent/a.kdr: "_s;
        // The option that follows is not swallowed as the port's name, which would otherwise turn
        // the dry run into an attempt to open a port called --dry-run.
        QTest::newRow("no value for --port before an option")
            << QStringList{u"--port"_s, u"--dry-run"_s, u"a.kdr"_s} << u"keldro-fly: --port needs a value"_s;
        QTest::newRow("an empty --port=")
            << QStringList{u"--port="_s, u"a.kdr"_s} << u"keldro-fly: --port needs a value"_s;
        QTest::newRow("unknown --on-failure") << QStringList{u"--on-failure"_s, u"crash"_s, u"--dry-run"_s, u"a.kdr"_s}
                                              << u"unknown --on-failure: crash"_s;
        // A pipe or a device would be waited on for ever; the file is read before the port is opened.
        QTest::newRow("a FIFO as the file") << QStringList{u"--port"_s, u"/dev/null"_s, fifo}
                                            << u"keldro-fly: file "_s + fifo + u": not a regular file"_s;
        QTest::newRow("a device as the file")
            << QStringList{u"--dry-run"_s, u"/dev/null"_s} << u"keldro-fly: file /dev/null: not a regular file"_s;
    }
    void usage_errors_exit_with_2() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const Finished finished = fly(arguments);
        QCOMPARE(finished.exit_code, 2);
        // Standard error only has to contain the words, so a row may give just the part of the
        // message that matters.
        QVERIFY2(finished.err.contains(said), qPrintable(finished.err));
    }

    void help_and_version() {
        const Finished help = fly({u"--help"_s});
        QCOMPARE(help.exit_code, 0);
        QVERIFY(help.out.startsWith(u"Usage: keldro-fly"_s));
        const Finished version = fly({u"--version"_s});
        QCOMPARE(version.exit_code, 0);
        // Only the major version is compared, so a smaller release does not break the test.
        QVERIFY(version.out.startsWith(u"keldro-fly 2."_s));
    }

    void a_port_that_cannot_be_opened_exits_with_2_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("said");
        QTest::newRow("no such device") << u"/nonexistent/tty"_s << u"keldro-fly: port /nonexistent/tty: "_s;
        const QString file = scratch.filePath(u"not-a-port"_s);
        // Opening for writing creates the file. The QFile closes at the end of this function, but
        // the file stays in the scratch directory for the row that uses it.
        QFile regular(file);
        QVERIFY(regular.open(QIODevice::WriteOnly));
        QTest::newRow("a regular file") << file << u"keldro-fly: "_s + file + u" is not a serial port. "_s;
        QTest::newRow("a directory") << scratch.path()
                                     << u"keldro-fly: "_s + scratch.path() + u" is not a serial port. "_s;
        QTest::newRow("a device that is no terminal")
            << u"/dev/null"_s << u"keldro-fly: /dev/null is not a serial port. "_s;
    }

    void a_port_that_cannot_be_opened_exits_with_2() {
        QFETCH(QString, port);
        QFETCH(QString, said);
        QTemporaryDir dir;
        // The list is a good one, so the port is the only thing that can fail. The language is set
        // because the expected texts are English.
        const Finished finished = fly({u"--port"_s, port, u"--lang"_s, u"en"_s, write_list(dir, {takeoff})});
        QCOMPARE(finished.exit_code, 2);
        // The message has to be the first thing on standard error, not just somewhere in it.
        QVERIFY2(finished.err.startsWith(said), qPrintable(finished.err));
    }

    // One device, one program, whatever its name: a second keldro-fly on a link to the terminal the first flies on
    // is refused, says which program has it, and sends nothing. The lock goes with the first when it is killed.
    void a_port_held_under_another_name_is_refused_until_its_holder_is_killed() {
        ControllerSimulator sim;
        QTemporaryDir dir;
        const QString alias = dir.filePath(u"drone"_s);
        // The alias is a symbolic link, so the two programs are given different paths that lead to
        // one device.
        QVERIFY(QFile::link(sim.device_path(), alias));
        // A wait of 60 s keeps the first program flying, and so holding the port, for as long as
        // the second one needs to be refused.
        SpawnedProgram holder(program_path,
                              {u"--port"_s, sim.device_path(), write_list(dir, {{u"takeoff"_s, 60.0, {}}})});
        // Once the take-off has arrived the holder has both the port and its list. The next
        // write_list overwrites that same file, so it must not come earlier.
        QVERIFY(sim.wait_for_commands(1, 10s));

        const Finished refused = fly({u"--port"_s, alias, u"--lang"_s, u"en"_s, write_list(dir, {takeoff})});
        QCOMPARE(refused.exit_code, 2);
        const QString expected = u"keldro-fly: "_s + alias + u" is in use by another program: keldro-fly (process "_s +
                                 QString::number(holder.process_id()) + u"). "_s;
        QVERIFY2(refused.err.startsWith(expected), qPrintable(refused.err));
        // Still only the holder's take-off: the refused program wrote nothing to the device they
        // share.
        QCOMPARE(sim.received(), QStringList{u"takeoff"_s});

        ::kill(holder.process_id(), SIGKILL);
        // SIGKILL cannot be caught, so the holder gets no chance to clean up. What frees the port
        // has to be the system, when the process goes.
        QCOMPARE(holder.wait_for_end(30s).end_signal, SIGKILL);
        OpenError error;
        // Opened through the alias from the test's own process: a lock left behind by the dead
        // holder would make this fail.
        auto link = SerialLink::open(alias, 9600, 200ms, &error);
        QVERIFY2(link, qPrintable(error.text));
    }

    void dry_run_lists_each_item_with_its_time_and_the_total() {
        QTemporaryDir dir;
        // No port is given, as a dry run does not need one.
        const Finished finished =
            fly({u"--dry-run"_s, u"--lang"_s, u"ko"_s, write_list(dir, {takeoff, hover_pause, up})});
        // The take-off and the move take 100 + 3000 = 3100 ms each and the pause 200 ms. Together
        // that is 6400 ms, which the total shows rounded up as 7 seconds.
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
        // Keeps only the numbered item lines, leaving out the countdown lines between them, so
        // that the list compared next checks their order and that each appears once.
        const QStringList items = lines.filter(QRegularExpression(u"^\\d\\. "_s));
        QCOMPARE(items, (QStringList{u"1. Takeoff  RX: instruction good!"_s, u"2. Hovering (200ms)"_s,
                                     u"3. Up (120, 1000ms)  RX: instruction good!"_s}));
        QCOMPARE(lines.last(), u"DONE"_s);
        // Not a terminal: the countdown shows as plain lines.
        QVERIFY(lines.contains(u"   100ms"_s));
        QVERIFY(lines.contains(u"   0ms"_s));
    }

    // The list is take-off, up, take-off. Once a take-off was written the drone may be in the air, whatever its
    // answer: a run that ends before its end sends land once, unless --on-failure none says otherwise; a lost link
    // cannot. After a command that went unanswered the land waits for the controller first.
    void an_unfinished_run_ends_with_1_and_lands_a_drone_in_the_air_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("replies");
        // The number of the command at which the simulator drops the link; 0 keeps it plugged in.
        QTest::addColumn<int>("unplug_after");
        QTest::addColumn<QStringList>("received");
        QTest::addColumn<QStringList>("said");

        const QString good = u"instruction good!"_s;
        const QStringList flown{u"takeoff"_s, u"up 120 1000"_s};
        // The take-off is accepted and the move refused, so the second take-off is not sent and
        // land follows. The script has no third reply, and the simulator then answers with its
        // usual "instruction good!", which confirms the landing.
        QTest::newRow("refused in the air: land")
            << QStringList{} << QStringList{good, u"low battery"_s} << 0 << flown + QStringList{u"land"_s}
            << QStringList{u"STOPPED"_s, u"sending land"_s, u"keldro-fly: RX: instruction good!"_s};
        QTest::newRow("unanswered in the air: land")
            << QStringList{} << QStringList{good, u"-"_s} << 0 << flown + QStringList{u"land"_s}
            << QStringList{u"sending land"_s, u"keldro-fly: waiting for the controller"_s,
                           u"keldro-fly: RX: instruction good!"_s};
        // Without an answer to land nothing shows that the drone came down, so the warning that it
        // may still be airborne has to appear.
        QTest::newRow("land unanswered too")
            << QStringList{} << QStringList{good, u"-"_s, u"-"_s} << 0 << flown + QStringList{u"land"_s}
            << QStringList{u"sending land"_s, u"keldro-fly: no answer to land"_s,
                           u"keldro-fly: the drone may still be airborne"_s};
        QTest::newRow("--on-failure none leaves it")
            << QStringList{u"--on-failure"_s, u"none"_s} << QStringList{good, u"low battery"_s} << 0 << flown
            << QStringList{u"STOPPED"_s, u"--on-failure none: the drone is left as it is and may still be airborne"_s};
        QTest::newRow("take-off refused: land all the same")
            << QStringList{} << QStringList{u"low battery"_s} << 0 << QStringList{u"takeoff"_s, u"land"_s}
            << QStringList{u"STOPPED"_s, u"sending land"_s, u"keldro-fly: RX: instruction good!"_s};
        QTest::newRow("take-off unanswered: land all the same")
            << QStringList{} << QStringList{u"-"_s} << 0 << QStringList{u"takeoff"_s, u"land"_s}
            << QStringList{u"sending land"_s, u"keldro-fly: RX: instruction good!"_s};
        QTest::newRow("link lost during the take-off")
            << QStringList{} << QStringList{} << 1 << QStringList{u"takeoff"_s}
            << QStringList{u"ERROR: "_s, u"the link to the controller is lost: the drone may still be airborne"_s};
        // The script is empty, so the take-off gets the usual good answer, and the link goes with
        // the second command. Both commands count as received, but no land can follow them.
        QTest::newRow("link lost in the air")
            << QStringList{} << QStringList{} << 2 << flown
            << QStringList{u"ERROR: "_s, u"the link to the controller is lost: the drone may still be airborne"_s};
    }

    void an_unfinished_run_ends_with_1_and_lands_a_drone_in_the_air() {
        QFETCH(QStringList, options);
        QFETCH(QStringList, replies);
        QFETCH(int, unplug_after);
        QFETCH(QStringList, received);
        QFETCH(QStringList, said);
        ControllerSimulator sim(SimOptions{.unplug_after = unplug_after});
        // The replies are queued before the program starts, and each answers one command in the
        // order the commands come.
        for (const QString& text : replies)
            sim.queue_reply(reply(text));
        QTemporaryDir dir;
        const Finished finished = fly(options + QStringList{u"--port"_s, sim.device_path(), u"--lang"_s, u"en"_s,
                                                            write_list(dir, {takeoff, up, takeoff})});
        QCOMPARE(finished.exit_code, 1);
        QCOMPARE(sim.received(), received);
        for (const QString& words : said)
            QVERIFY2(finished.err.contains(words), qPrintable(words + u" not in:\n"_s + finished.err));
        // Announcing a landing and sending it must go together: neither a message without the
        // command nor a command without the message passes.
        QCOMPARE(finished.err.contains(u"sending land"_s), received.contains(u"land"_s));
        // No word of a drone that may be in the air unless the row expects one.
        if (!said.join(u'\n').contains(u"may "_s))
            QVERIFY2(!finished.err.contains(u"may "_s), qPrintable(finished.err));
        // The reason for stopping belongs on standard error, so it does not mix with the item
        // lines of standard output.
        QVERIFY2(!finished.out.contains(u"STOPPED"_s), qPrintable(finished.out));
        // When it was the move that was refused, its item line still appears on standard output,
        // with the controller's words and a cross. The size is checked first because some scripts
        // have fewer than two replies.
        if (replies.size() >= 2 && replies.at(1) == u"low battery"_s)
            QVERIFY(finished.out.contains(u"2. Up (120, 1000ms)  RX: low battery  ✗"_s));
    }

    // Controllers whose answers come late, not at all or not as text. An answer that arrives after the next
    // command was written would be taken for that command's: the next command waits for it (or for the line to
    // stay silent), and what came late is dropped and printed.
    void answers_out_of_step_do_not_pass_for_the_next_commands_data() {
        QTest::addColumn<QList<QueueItem>>("items");
        QTest::addColumn<QList<SimReply>>("replies");
        QTest::addColumn<QStringList>("received");
        QTest::addColumn<QStringList>("said"); // on standard error, in this order

        const QString good = u"instruction good!"_s;
        const QString late_good = u"keldro-fly: late answer ignored: instruction good!"_s;
        const QueueItem battery{u"battery?"_s, 0.1, u"Battery"_s};
        // The answer comes 1800 ms after the command, about 800 ms after the program has stopped
        // reading for it, so it is still on its way when the program decides what to do next.
        const SimReply after_the_read = SimReply::line(good, 1800ms); // the read waits 1 s
        // Nothing has taken off yet, so the run ends without a land, and the take-off that follows
        // in the list must not be sent.
        QTest::newRow("battery? answered late: unanswered, the run ends before the take-off")
            << QList<QueueItem>{battery, takeoff, up} << QList<SimReply>{SimReply::line(u"87"_s, 1800ms)}
            << QStringList{u"battery?"_s} << QStringList{u"did not answer \"battery?\""_s, u"STOPPED"_s};
        QTest::newRow("battery? never answered")
            << QList<QueueItem>{battery, takeoff} << QList<SimReply>{SimReply::none()} << QStringList{u"battery?"_s}
            << QStringList{u"did not answer \"battery?\""_s, u"STOPPED"_s};
        // The late answer has to be read and dropped before land is written; the second scripted
        // reply is then the one that belongs to land. The order of the expected words shows
        // exactly that sequence.
        QTest::newRow("take-off answered late: the land waits for that answer")
            << QList<QueueItem>{takeoff, up} << QList<SimReply>{after_the_read, SimReply::line(good)}
            << QStringList{u"takeoff"_s, u"land"_s}
            << QStringList{u"STOPPED"_s, u"sending land"_s, u"keldro-fly: waiting for the controller"_s, late_good,
                           u"keldro-fly: RX: instruction good!"_s};
        // If the late "instruction good!" were taken for the answer to land, the run would report
        // a landing the controller had in fact refused. The warning at the end proves it was not.
        QTest::newRow("up answered late, land refused: the late answer confirms no landing")
            << QList<QueueItem>{takeoff, up}
            << QList<SimReply>{SimReply::line(good), after_the_read, SimReply::line(u"instruction error!"_s)}
            << QStringList{u"takeoff"_s, u"up 120 1000"_s, u"land"_s}
            << QStringList{u"sending land"_s, late_good, u"keldro-fly: RX: instruction error!"_s,
                           u"keldro-fly: the drone may still be airborne"_s};
        // The bytes FF and FE cannot occur in UTF-8. They are sent raw, with their own line end,
        // so the program receives a complete line that it cannot decode. The move ends the run and
        // its repetition is never sent.
        QTest::newRow("an answer that is not text ends the run")
            << QList<QueueItem>{takeoff, up, up} << QList<SimReply>{SimReply::line(good), SimReply::raw("\xff\xfe\r\n")}
            << QStringList{u"takeoff"_s, u"up 120 1000"_s, u"land"_s}
            << QStringList{u"ERROR: the answer is not valid UTF-8"_s, u"STOPPED"_s, u"sending land"_s,
                           u"keldro-fly: RX: instruction good!"_s};
    }

    void answers_out_of_step_do_not_pass_for_the_next_commands() {
        QFETCH(QList<QueueItem>, items);
        QFETCH(QList<SimReply>, replies);
        QFETCH(QStringList, received);
        QFETCH(QStringList, said);
        ControllerSimulator sim;
        for (const SimReply& reply : replies)
            sim.queue_reply(reply);
        QTemporaryDir dir;
        const Finished finished = fly({u"--port"_s, sim.device_path(), u"--lang"_s, u"en"_s, write_list(dir, items)});
        QCOMPARE(finished.exit_code, 1);
        QVERIFY2(!finished.out.contains(u"DONE"_s), qPrintable(finished.out));
        QCOMPARE(sim.received(), received);
        // Each search starts behind the previous match, so the words must appear in the order
        // given, and one piece of text cannot satisfy two entries.
        qsizetype from = 0;
        for (const QString& words : said) {
            const qsizetype at = finished.err.indexOf(words, from);
            QVERIFY2(at >= 0, qPrintable(words + u" not in (or out of order):\n"_s + finished.err));
            from = at + words.size();
        }
        // A row that expects no warning about a drone still in the air must not get one, as a
        // false alarm would be as misleading as a missing one.
        if (!said.join(u'\n').contains(u"may "_s))
            QVERIFY2(!finished.err.contains(u"may "_s), qPrintable(finished.err));
    }

    // The controller answers takeoff twice: the second answer comes before up is written, so it is no answer to
    // up; up is judged on its own answer, and the dropped line is printed.
    void an_answer_given_twice_is_not_the_next_items_answer() {
        ControllerSimulator sim;
        // One reply holding two lines: both answer the take-off, and the second is already waiting
        // when the move's turn comes. Taken for the move's answer, it would hide the error
        // scripted next.
        sim.queue_reply(SimReply::raw("instruction good!\r\ninstruction good!\r\n"));
        sim.queue_reply(SimReply::line(u"instruction error!"_s));
        QTemporaryDir dir;
        const Finished finished =
            fly({u"--port"_s, sim.device_path(), u"--lang"_s, u"en"_s, write_list(dir, {takeoff, up})});
        QCOMPARE(finished.exit_code, 1);
        const QStringList lines = finished.out.split(u'\n', Qt::SkipEmptyParts);
        // While the list is being flown the dropped line is printed on standard output among the
        // items, without the program's name in front.
        QVERIFY2(lines.contains(u"late answer ignored: instruction good!"_s), qPrintable(finished.out));
        QVERIFY2(lines.contains(u"2. Up (120, 1000ms)  RX: instruction error!  ✗"_s), qPrintable(finished.out));
    }

    // Whichever signal would end the program, or suspend it, while the drone flies, the emergency stop goes out
    // first, and the line says what sent it.
    void a_signal_sends_the_emergency_stop_and_exits_with_128_and_its_number_data() {
        // The program exits by itself instead of dying of the signal, with 128 plus its number as
        // a shell would report it: SIGINT is 2, which gives 130. The codes are written out and
        // follow Linux numbering, where SIGUSR1 is 10 and SIGTSTP is 20.
        QTest::addColumn<int>("signal_number");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("cause");
        QTest::newRow("Ctrl-C, SIGINT") << SIGINT << 130 << u"Ctrl-C, SIGINT"_s;
        QTest::newRow("the terminal closed, SIGHUP") << SIGHUP << 129 << u"SIGHUP"_s;
        QTest::newRow("Ctrl-\\, SIGQUIT") << SIGQUIT << 131 << u"Ctrl-\\, SIGQUIT"_s;
        QTest::newRow("SIGTERM") << SIGTERM << 143 << u"SIGTERM"_s;
        QTest::newRow("SIGUSR1") << SIGUSR1 << 138 << u"SIGUSR1"_s;
        QTest::newRow("Ctrl-Z, SIGTSTP") << SIGTSTP << 148 << u"Ctrl-Z, SIGTSTP"_s;
        QTest::newRow("a background job reads the terminal, SIGTTIN") << SIGTTIN << 149 << u"SIGTTIN"_s;
        QTest::newRow("a background job writes to the terminal, SIGTTOU") << SIGTTOU << 150 << u"SIGTTOU"_s;
    }

    void a_signal_sends_the_emergency_stop_and_exits_with_128_and_its_number() {
        QFETCH(int, signal_number);
        QFETCH(int, exit_code);
        QFETCH(QString, cause);
        ControllerSimulator sim;
        QTemporaryDir dir;
        // A take-off that counts down for 7 s leaves plenty of time for the signal to arrive in
        // mid-flight.
        SpawnedProgram program(program_path, {u"--port"_s, sim.device_path(), u"--lang"_s, u"en"_s,
                                              write_list(dir, {{u"takeoff"_s, 7.0, {}}})});
        // The signal must not go out before this: until the take-off is written there is no flight
        // to stop, and no emergency stop to expect.
        QVERIFY(sim.wait_for_commands(1, 10s));
        ::kill(program.process_id(), signal_number);
        const Finished finished = program.wait_for_end(30s);
        QCOMPARE(finished.exit_code, exit_code);
        // The simulator may read the command a moment after the program has gone, so it is waited
        // for before the lists are compared.
        QVERIFY(sim.wait_for_commands(2, 5s));
        QCOMPARE(sim.received(), (QStringList{u"takeoff"_s, u"emergency"_s}));
        QVERIFY2(finished.err.contains(u"EMERGENCY: the emergency stop was sent ("_s + cause + u')'),
                 qPrintable(finished.err));
    }

    // Ctrl-Z typed in the terminal mid-flight: not a suspended program with the drone flying on, but the
    // emergency stop, in the language asked for.
    void ctrl_z_in_the_terminal_sends_the_emergency_stop_and_exits_with_148() {
        ControllerSimulator sim;
        QTemporaryDir dir;
        TerminalProgram program(
            program_path,
            {u"--port"_s, sim.device_path(), u"--lang"_s, u"ko"_s, write_list(dir, {{u"takeoff"_s, 7.0, {}}})}, {});
        QVERIFY(program.is_started());
        QVERIFY(sim.wait_for_commands(1, 10s));
        // The byte a terminal sends for Ctrl-Z. The terminal itself turns it into SIGTSTP for the
        // program in the foreground, so this covers the real path and not just a signal sent with
        // kill.
        QVERIFY(program.type("\x1a"));
        QCOMPARE(program.wait_for_end(30s), 148);
        QCOMPARE(sim.received(), (QStringList{u"takeoff"_s, u"emergency"_s}));
        QVERIFY2(
            QString::fromUtf8(program.output()).contains(u"비상정지: 비상정지 명령을 보냈습니다 (Ctrl-Z, SIGTSTP)"_s),
            program.output().constData());
    }

    // keldro-fly ... & in a shell with job control, on a terminal that stops a background job's writes: its first
    // write brings SIGTTOU, and the stop goes out rather than the job halting with the drone in the air.
    void a_background_job_writing_to_the_terminal_sends_the_emergency_stop() {
        ControllerSimulator sim;
        QTemporaryDir dir;
        // The shell runs its first argument, $0, with the others as a background job and waits for
        // it. Under job control wait also returns when a job has merely been halted, and the
        // status alone does not tell the two apart. So kill -0 asks whether the process still
        // exists, which it does only if it was halted.
        const QString job = uR"("$0" "$@" & wait $!; status=$?; kill -0 $! 2>/dev/null && echo "job stopped"; )"
                            uR"(echo "job ended: $status")"_s;
        // The option -m switches job control on, which a shell run with -c does not do by itself.
        // It puts the job in a process group of its own, and only then is it in the background as
        // far as the terminal is concerned.
        TerminalProgram shell(u"bash"_s,
                              {u"-m"_s, u"-c"_s, job, program_path, u"--port"_s, sim.device_path(), u"--lang"_s,
                               u"en"_s, write_list(dir, {{u"takeoff"_s, 7.0, {}}})},
                              {.stop_background_writes = true});
        QVERIFY(shell.is_started());
        // This is the shell's own exit code, that of its last echo; the job's code is in the text
        // it printed, 128 + 22 = 150 for SIGTTOU.
        QCOMPARE(shell.wait_for_end(30s), 0);
        const QString shown = QString::fromUtf8(shell.output());
        QVERIFY2(shown.contains(u"job ended: 150"_s), qPrintable(shown));
        QVERIFY2(!shown.contains(u"job stopped"_s), qPrintable(shown));
        QVERIFY2(shown.contains(u"EMERGENCY: the emergency stop was sent (SIGTTOU)"_s), qPrintable(shown));
        QCOMPARE(sim.received(), (QStringList{u"takeoff"_s, u"emergency"_s}));
    }

    // Around the bar stand the indent and the opening bracket, 4 characters, and "] 500ms", 7
    // more; one column has to stay free. At 30 columns that leaves 30 - 12 = 18 cells, at 41 it
    // leaves 29, and from 42 on the bar has its full 30. At 16 only 4 cells would be left, one
    // fewer than the narrowest bar, so it is dropped. An odd number of cells rounds the filled
    // part down: half of 29 gives 14.
    void countdown_bar_fits_the_width_data() {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("shown");
        QTest::newRow("80 columns: the whole bar") << 80 << u"   [###############...............] 500ms"_s;
        QTest::newRow("unknown width: as 80") << 0 << u"   [###############...............] 500ms"_s;
        QTest::newRow("42 columns: the whole bar, one column to spare")
            << 42 << u"   [###############...............] 500ms"_s;
        QTest::newRow("41 columns: a shorter bar") << 41 << u"   [##############...............] 500ms"_s;
        QTest::newRow("30 columns") << 30 << u"   [#########.........] 500ms"_s;
        QTest::newRow("17 columns: the narrowest bar") << 17 << u"   [##...] 500ms"_s;
        QTest::newRow("16 columns: the countdown alone") << 16 << u"   500ms"_s;
        QTest::newRow("6 columns: without the indent") << 6 << u"500ms"_s;
        QTest::newRow("5 columns: nothing rather than a cut number") << 5 << QString();
    }

    void countdown_bar_fits_the_width() {
        QFETCH(int, columns);
        QFETCH(QString, shown);
        // The arguments are the total time, the time remaining and the columns, so each row shows
        // a countdown at its halfway point.
        QCOMPARE(countdown_bar_text(1000, 500, columns), shown);
    }

    void countdown_bar_never_fills_a_line() {
        // Starts at 1 because a width of 0 means unknown and is treated as 80, for which the limit
        // below makes no sense.
        for (int columns = 1; columns <= 120; ++columns) {
            // An hour gives the long number "3600000ms", and zero the short "0ms", so the space
            // left for the bar differs a great deal between them.
            for (const qint64 remaining : {qint64(3600000), qint64(1000), qint64(0)}) {
                const QString text = countdown_bar_text(3600000, remaining, columns);
                // Strictly less: even a text that fills the line exactly is refused. At one column
                // that leaves only the empty text.
                QVERIFY2(text.size() < columns, qPrintable(QString::number(columns) + u": "_s + text));
            }
        }
    }

    // A terminal narrower than the bar gets a shorter one, and the width is read anew as the terminal is resized:
    // no redraw ever fills a line, where it would wrap and flood the terminal.
    void the_countdown_fits_a_narrow_terminal_as_it_is_resized() {
        ControllerSimulator sim;
        QTemporaryDir dir;
        TerminalProgram program(program_path,
                                {u"--port"_s, sim.device_path(), u"--lang"_s, u"en"_s,
                                 write_list(dir, {{u"takeoff"_s, 2.0, u"Takeoff"_s}})},
                                {.columns = 30});
        QVERIFY(program.is_started());
        // Resizing waits until a bar has been drawn, so that the output holds redraws from before
        // the change as well as after it.
        QVERIFY(program.wait_for_output("   [", 10s));
        // Twelve columns are fewer than the 17 the narrowest bar needs, so the later redraws must
        // show the countdown alone.
        QVERIFY(program.resize(12, 24));
        QCOMPARE(program.wait_for_end(30s), 0);
        const QStringList redraws = countdown_redraws(program.output());
        // The checks that follow would prove nothing on an empty list, and first() and last() need
        // an entry.
        QVERIFY2(redraws.size() > 10, program.output().constData());
        // The limit is the first width even for the later redraws, as the output does not show
        // exactly which one was the first after the resize.
        for (const QString& redraw : redraws)
            QVERIFY2(redraw.size() < 30, qPrintable(redraw));
        QVERIFY2(redraws.first().startsWith(u"   [#"_s) || redraws.first().startsWith(u"   [."_s),
                 qPrintable(redraws.first()));
        // The last redraw has no bar, which proves the new width was picked up during the
        // countdown and not just read once at the start.
        QVERIFY2(!redraws.last().contains(u'['), qPrintable(redraws.last()));
        // The finished item returns to the start of the line and erases the countdown before it is
        // printed, so no piece of the countdown stays beside it.
        QVERIFY2(program.output().contains("\r\033[K1. Takeoff  RX: instruction good!\r\nDONE\r\n"),
                 program.output().constData());
    }

    // A terminal that cannot take escape codes gets the countdown as plain lines, as a pipe does.
    void a_dumb_terminal_gets_plain_lines_data() {
        QTest::addColumn<QByteArray>("term");
        QTest::newRow("TERM=dumb") << QByteArray("dumb");
        QTest::newRow("TERM unset") << QByteArray();
    }

    void a_dumb_terminal_gets_plain_lines() {
        QFETCH(QByteArray, term);
        ControllerSimulator sim;
        QTemporaryDir dir;
        TerminalProgram program(program_path,
                                {u"--port"_s, sim.device_path(), u"--lang"_s, u"en"_s,
                                 write_list(dir, {{u"takeoff"_s, 1.0, u"Takeoff"_s}})},
                                {.term = term});
        QCOMPARE(program.wait_for_end(30s), 0);
        const QByteArray shown = program.output();
        // The terminal has to be free of escape codes altogether, not just of the bar: one that
        // cannot interpret them would show them as stray characters.
        QVERIFY2(!shown.contains('\033'), shown.constData());
        QVERIFY2(!shown.contains("["), shown.constData());
        // The expected text has the start of the countdown and its end directly after each other,
        // with no line between them. Plain lines cannot be overwritten, so printing one per redraw
        // would fill the screen.
        QVERIFY2(shown.contains("   1000ms\r\n   0ms\r\n1. Takeoff  RX: instruction good!\r\nDONE\r\n"),
                 shown.constData());
    }

    // A crash of the program itself, or its signal sent from outside, still stops the drone: the emergency stop
    // goes out before the program dies of that signal, as it would have.
    void a_crash_sends_the_emergency_stop_and_dies_of_its_signal_data() {
        // By default each of these ends a process and may write a core file, which the limit set
        // in initTestCase prevents.
        QTest::addColumn<int>("signal_number");
        QTest::newRow("SIGSEGV") << SIGSEGV;
        QTest::newRow("SIGABRT") << SIGABRT;
        QTest::newRow("SIGBUS") << SIGBUS;
        QTest::newRow("SIGFPE") << SIGFPE;
        QTest::newRow("SIGILL") << SIGILL;
    }

    void a_crash_sends_the_emergency_stop_and_dies_of_its_signal() {
        QFETCH(int, signal_number);
        ControllerSimulator sim;
        QTemporaryDir dir;
        SpawnedProgram program(program_path,
                               {u"--port"_s, sim.device_path(), write_list(dir, {{u"takeoff"_s, 7.0, {}}})});
        QVERIFY(sim.wait_for_commands(1, 10s));
        ::kill(program.process_id(), signal_number);
        const Finished finished = program.wait_for_end(30s);
        // The process has to end by the signal itself, not with an exit code made from it, so that
        // whoever started it still sees a crash.
        QCOMPARE(finished.end_signal, signal_number);
        QVERIFY(sim.wait_for_commands(2, 5s));
        QCOMPARE(sim.received(), (QStringList{u"takeoff"_s, u"emergency"_s}));
    }

    // keldro-fly ... | head -3: the output goes away mid-flight, and the list is flown to its end all the same.
    void a_closed_output_does_not_end_the_flight() {
        ControllerSimulator sim;
        QTemporaryDir dir;
        SpawnedProgram program(program_path, {u"--port"_s, sim.device_path(), u"--lang"_s, u"en"_s,
                                              write_list(dir, {takeoff, hover_pause, up})});
        // The first command has arrived but most of the flight is still to come, so the program
        // meets the closed output while it has items left to print.
        QVERIFY(sim.wait_for_commands(1, 10s));
        program.close_output();
        const Finished finished = program.wait_for_end(30s);
        QCOMPARE(finished.exit_code, 0);
        QCOMPARE(sim.received(), (QStringList{u"takeoff"_s, u"up 120 1000"_s}));
        // Reported exactly once, although more lines were due after the first failed write. The
        // message goes to standard error, which is still open.
        QCOMPARE(finished.err.count(u"keldro-fly: standard output: "_s), 1);
    }

    void parses_options_in_both_spellings() {
        // The first entry is the program's name, as in argv, and is not taken for the file.
        const FlyOptions options =
            parse_fly_arguments({u"keldro-fly"_s, u"--port=COM5"_s, u"--lang=vi"_s, u"lesson.kdr"_s});
        QVERIFY(options.error.isEmpty());
        QCOMPARE(options.port, u"COM5"_s);
        // The language is given in small letters and kept in capitals.
        QCOMPARE(options.lang, u"VI"_s);
        QCOMPARE(options.file, u"lesson.kdr"_s);
        // Nothing was said about failures here, so this is the default: an unfinished run lands
        // the drone.
        QCOMPARE(options.on_failure, OnFailure::land);
        // Mixes both spellings in one call, the value after an equals sign and the value as the
        // next argument.
        QCOMPARE(parse_fly_arguments({u"keldro-fly"_s, u"--on-failure=none"_s, u"--port"_s, u"COM5"_s, u"a.kdr"_s})
                     .on_failure,
                 OnFailure::none);
    }
};

QTEST_GUILESS_MAIN(TestFly)
#include "test_fly.moc"
