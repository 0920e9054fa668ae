#include "link/answer.h"
#include "link/serial_link.h"
#include "tests/support/pty_pair.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr qint32 baud_rate = 9600;
constexpr int wait_ms = 5000; // generous deadline for anything that should happen at once

std::shared_ptr<SerialLink> open_link(const PtyPair& pty, std::chrono::milliseconds read_timeout) {
    OpenError error;
    auto link = SerialLink::open(pty.slave_path(), baud_rate, read_timeout, &error);
    if (!link)
        qWarning("cannot open %s: %s", qPrintable(pty.slave_path()), qPrintable(error.text));
    return link;
}

// One read_answer as the test sees it: filled in when the link runs the callback, which may be after the
// test has moved on, so the state is shared with the callback.
class Answer {
public:
    SerialLink::ReadCallback callback() const {
        return [state = state](const ReadResult& result) {
            state->result = result;
            ++state->calls;
        };
    }

    bool arrived() const { return state->calls > 0; }
    int calls() const { return state->calls; }
    const ReadResult& result() const { return state->result; }

    // Runs the event loop until the callback has run; false when it does not within the deadline.
    bool wait() const {
        return QTest::qWaitFor([this] { return arrived(); }, wait_ms);
    }

private:
    struct State {
        ReadResult result;
        int calls = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

Answer ask(SerialLink& link) {
    Answer answer;
    link.read_answer(answer.callback());
    return answer;
}

// Reads from the controller's side on a thread of its own until count carriage returns have arrived, so
// the test's thread is free to write meanwhile. The test's own threads are the standard library's:
// ThreadSanitizer sees them start and end, unlike QThread's.
class MasterReader {
public:
    MasterReader(PtyPair& pty, int count)
        : thread([this, &pty, count] {
              const QDeadlineTimer deadline(10 * wait_ms);
              while (received.count('\r') < count && !deadline.hasExpired())
                  received += pty.read_master(100);
          }) {}

    QByteArray finish() {
        thread.join();
        return received;
    }

private:
    QByteArray received;
    std::jthread thread;
};

// When a test drops the last hold on a link that still has a read waiting.
enum class Destroyed { while_open, after_close, in_answer_callback, in_failure_callback };

} // namespace

class SerialLinkTest : public QObject {
    Q_OBJECT

private slots:
    void writes_text_and_one_carriage_return();
    void concurrent_writes_never_interleave();
    void writers_on_other_threads_learn_the_link_ended_data();
    void writers_on_other_threads_learn_the_link_ended();
    void answers_are_judged_after_decoding_data();
    void answers_are_judged_after_decoding();
    void read_ends_at_line_feed();
    void read_ends_after_silence_data();
    void read_ends_after_silence();
    void silence_counts_from_last_byte();
    void unread_lines_answer_later_reads();
    void late_input_is_dropped_before_a_command_data();
    void late_input_is_dropped_before_a_command();
    void read_waiting_when_the_next_command_goes_out_data();
    void read_waiting_when_the_next_command_goes_out();
    void a_read_that_took_nothing_leaves_the_line_out_of_step_data();
    void a_read_that_took_nothing_leaves_the_line_out_of_step();
    void emergency_answer_never_answers_the_next_command();
    void reads_asked_at_once_are_served_in_order_data();
    void reads_asked_at_once_are_served_in_order();
    void emergency_line_passes_pending_read();
    void close_fails_pending_read_and_later_use();
    void device_gone_fails_pending_read();
    void lines_before_device_failure_are_still_delivered();
    void write_to_gone_device_fails_the_link();
    void a_line_the_device_does_not_take_fails_the_link();
    void emergency_overtakes_commands_not_yet_handed_to_the_device();
    void babble_ends_at_max_answer_bytes();
    void invalid_utf8_answer_fails_decoding();
    void open_fails_data();
    void open_fails();
    void a_device_is_held_under_every_name_data();
    void a_device_is_held_under_every_name();
    void a_lock_file_of_the_name_locks_nobody_out_data();
    void a_lock_file_of_the_name_locks_nobody_out();
    void closed_port_opens_again_at_once();
    void destroying_link_with_pending_read_data();
    void destroying_link_with_pending_read();
};

void SerialLinkTest::writes_text_and_one_carriage_return() {
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QString error;
    QVERIFY(link->write_line("up 120 1000", &error));
    QVERIFY(link->write_line("takeoff", &error));
    // Nothing but one carriage return ends each line, and nothing comes between them.
    QCOMPARE(pty.read_master_until("takeoff\r", wait_ms), QByteArray("up 120 1000\rtakeoff\r"));
}

void SerialLinkTest::concurrent_writes_never_interleave() {
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    constexpr int lines_per_writer = 100;
    const QList<QByteArray> texts{"forward 150 2000 first writer", "emergency second",
                                  "land third on the link's thread"};
    MasterReader reader(pty, lines_per_writer * int(texts.size()));

    std::atomic<int> failures{0};
    auto write_lines = [&](const QByteArray& text) {
        for (int i = 0; i < lines_per_writer; ++i)
            failures += link->write_line(text) ? 0 : 1;
    };
    std::jthread first(write_lines, texts[0]);
    std::jthread second(write_lines, texts[1]);
    write_lines(texts[2]);
    first.join();
    second.join();
    const QByteArray received = reader.finish();

    QCOMPARE(failures.load(), 0);
    QList<QByteArray> lines = received.split('\r');
    QCOMPARE(lines.takeLast(), QByteArray()); // the input ends with a carriage return
    QCOMPARE(lines.size(), lines_per_writer * texts.size());
    for (const QByteArray& text : texts)
        QCOMPARE(lines.count(text), qsizetype(lines_per_writer));
}

void SerialLinkTest::writers_on_other_threads_learn_the_link_ended_data() {
    QTest::addColumn<bool>("device_gone"); // else the operator closes the link
    QTest::newRow("device gone") << true;
    QTest::newRow("closed by the operator") << false;
}

// Writers on other threads go on until a write is refused, while the link ends on its own thread; later
// writes are refused too.
void SerialLinkTest::writers_on_other_threads_learn_the_link_ended() {
    QFETCH(bool, device_gone);
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QSignalSpy lost(link.get(), &SerialLink::device_lost);
    std::atomic<int> refused{0};
    auto write_until_refused = [&] {
        QString error;
        while (link->write_line("takeoff", &error)) {
        }
        QString later_error;
        if (!error.isEmpty() && !link->write_line("takeoff", &later_error) && !later_error.isEmpty())
            ++refused;
    };
    std::jthread first(write_until_refused);
    std::jthread second(write_until_refused);
    if (device_gone) {
        pty.close_master();
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, wait_ms);
    } else {
        link->close();
    }
    first.join();
    second.join();
    QCOMPARE(refused.load(), 2);
    QVERIFY(!link->is_open());
}

void SerialLinkTest::answers_are_judged_after_decoding_data() {
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("log_line");

    QTest::newRow("good with CR LF") << "takeoff" << QByteArray("instruction good!\r\n") << true
                                     << "RX: instruction good!";
    QTest::newRow("good between blanks") << "land" << QByteArray("  instruction good! \t\n") << true
                                         << "RX: instruction good!";
    QTest::newRow("capital I") << "takeoff" << QByteArray("Instruction good!\r\n") << false << "RX: Instruction good!";
    QTest::newRow("other words") << "stop" << QByteArray("instruction bad!\r\n") << false << "RX: instruction bad!";
    QTest::newRow("no answer") << "start" << QByteArray() << false << "";
    QTest::newRow("battery without answer") << "battery?" << QByteArray() << true << "";
    QTest::newRow("battery report") << "battery?" << QByteArray("battery 87%\r\n") << true << "RX: battery 87%";
}

void SerialLinkTest::answers_are_judged_after_decoding() {
    QFETCH(QString, cmd);
    QFETCH(QByteArray, wire);
    QFETCH(bool, accepted);
    QFETCH(QString, log_line);

    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QVERIFY(link->write_line(cmd.toUtf8()));
    QCOMPARE(pty.read_master_until("\r", wait_ms), cmd.toUtf8() + '\r');
    QVERIFY(pty.write_master(wire));

    const Answer read = ask(*link);
    QVERIFY(read.wait());
    QVERIFY(read.result().ok);
    const std::optional<QString> answer = decode_answer(read.result().bytes);
    QVERIFY(answer);
    QCOMPARE(is_answer_accepted(cmd, *answer), accepted);
    QCOMPARE(answer_log_line(QStringLiteral("RX"), *answer), log_line);
}

void SerialLinkTest::read_ends_at_line_feed() {
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QVERIFY(pty.write_master("instruction good!\r\npartial"));

    const Answer line = ask(*link);
    QVERIFY(line.wait());
    QVERIFY(line.result().ok);
    QCOMPARE(line.result().bytes, QByteArray("instruction good!\r\n"));

    // The rest has no line feed: the next read takes it once the line falls silent.
    const Answer rest = ask(*link);
    QVERIFY(rest.wait());
    QVERIFY(rest.result().ok);
    QCOMPARE(rest.result().bytes, QByteArray("partial"));
}

void SerialLinkTest::read_ends_after_silence_data() {
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("line without line feed") << QByteArray("instruction good!\r");
}

void SerialLinkTest::read_ends_after_silence() {
    QFETCH(QByteArray, wire);
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QVERIFY(pty.write_master(wire));

    const Answer read = ask(*link);
    QVERIFY(read.wait());
    QVERIFY(read.result().ok);
    QCOMPARE(read.result().bytes, wire);
    QVERIFY(link->is_open());
}

void SerialLinkTest::silence_counts_from_last_byte() {
    // Pieces arrive more often than the time-out but span more than it: the read must take them all. The
    // gaps are the controller's pace; the time-out leaves a slow machine 2.6 s of slack on each of them.
    PtyPair pty;
    auto link = open_link(pty, 3000ms);
    QVERIFY(link);
    const Answer read = ask(*link);
    const QList<QByteArray> pieces{"b", "a", "t", "t", "e", "r", "y", " ", "50%"};
    for (const QByteArray& piece : pieces) {
        QVERIFY(pty.write_master(piece));
        QTest::qWait(400); // the controller's pace, not a wait for the link
    }
    QVERIFY(read.wait());
    QVERIFY(read.result().ok);
    QCOMPARE(read.result().bytes, QByteArray("battery 50%"));
}

// Between commands, a line that no read took stays for the next read.
void SerialLinkTest::unread_lines_answer_later_reads() {
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QVERIFY(pty.write_master("instruction good!\r\nsecond answer\r\n"));

    const Answer first = ask(*link);
    QVERIFY(first.wait());
    QVERIFY(first.result().ok);
    QCOMPARE(first.result().bytes, QByteArray("instruction good!\r\n"));

    // The answer is already there, and still the callback never runs inside the call that asks for it.
    const Answer second = ask(*link);
    QVERIFY(!second.arrived());
    QVERIFY(second.wait());
    QVERIFY(second.result().ok);
    QCOMPARE(second.result().bytes, QByteArray("second answer\r\n"));

    const Answer none = ask(*link);
    QVERIFY(none.wait());
    QVERIFY(none.result().ok);
    QCOMPARE(none.result().bytes, QByteArray());
}

void SerialLinkTest::late_input_is_dropped_before_a_command_data() {
    QTest::addColumn<QByteArray>("before"); // what the controller sent before the command and nobody read
    QTest::addColumn<QByteArray>("after");  // what it sends once the command is written
    QTest::addColumn<QByteArray>("answer"); // the command's answer
    QTest::addColumn<QByteArray>("first_line");
    QTest::addColumn<int>("lines"); // reported as dropped; 0: no report

    const QByteArray own = "instruction error!\r\n";
    QTest::newRow("nothing late") << QByteArray() << own << own << QByteArray() << 0;
    QTest::newRow("a late answer") << QByteArray("instruction good!\r\n") << own << own
                                   << QByteArray("instruction good!") << 1;
    QTest::newRow("answered twice") << QByteArray("instruction good!\r\ninstruction good!\r\n") << own << own
                                    << QByteArray("instruction good!") << 2;
    QTest::newRow("blank lines only") << QByteArray("\r\n \n") << own << own << QByteArray() << 0;
    QTest::newRow("a line cut by the write")
        << QByteArray("instruction go") << "od!\r\n" + own << own << QByteArray("instruction good!") << 1;
    QTest::newRow("CR before the write, LF after it")
        << QByteArray("instruction good!\r") << "\n" + own << own << QByteArray("instruction good!") << 1;
    QTest::newRow("lines ended by CR only") << QByteArray("late one\rlate two\r") << QByteArray("own\r")
                                            << QByteArray("own\r") << QByteArray("late one") << 2;
}

// A command's answer is only what came after the command was written: whatever the controller sent before
// and no read took is dropped at the write, and reported once.
void SerialLinkTest::late_input_is_dropped_before_a_command() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, first_line);
    QFETCH(int, lines);

    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QSignalSpy dropped(link.get(), &SerialLink::late_answers_dropped);
    QVERIFY(pty.write_master(before));
    const quint64 number = link->write_line("takeoff");
    QCOMPARE(number, quint64(1));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("takeoff\r"));
    QVERIFY(pty.write_master(after));

    const Answer read = ask(*link);
    QVERIFY(read.wait());
    QVERIFY2(read.result().ok, qPrintable(read.result().error));
    QCOMPARE(read.result().bytes, answer);
    if (lines > 0) {
        QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, wait_ms);
        QCOMPARE(dropped.first().at(0).value<quint64>(), number);
        QCOMPARE(dropped.first().at(1).toByteArray(), first_line);
        QCOMPARE(dropped.first().at(2).toInt(), lines);
    }
    // The next command finds nothing left over.
    QVERIFY(link->write_line("land"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("land\r"));
    QVERIFY(pty.write_master("land answer\n"));
    const Answer next = ask(*link);
    QVERIFY(next.wait());
    QCOMPARE(next.result().bytes, QByteArray("land answer\n"));
    QCOMPARE(dropped.count(), lines > 0 ? 1 : 0);
}

void SerialLinkTest::a_read_that_took_nothing_leaves_the_line_out_of_step_data() {
    QTest::addColumn<QByteArray>("answer"); // to the command; empty: none
    QTest::addColumn<QString>("then");      // while the next command waits: "late line", "part of a line", "close", ""
    QTest::addColumn<bool>("out_of_step");  // once the read has ended
    QTest::newRow("answered: in step") << QByteArray("instruction good!\r\n") << QString() << false;
    QTest::newRow("an empty line is an answer") << QByteArray("\r\n") << QString() << false;
    QTest::newRow("unanswered, then the late line") << QByteArray() << QStringLiteral("late line") << true;
    QTest::newRow("unanswered, then silence") << QByteArray() << QString() << true;
    QTest::newRow("unanswered, part of a line, then silence")
        << QByteArray() << QStringLiteral("part of a line") << true;
    QTest::newRow("unanswered, then closed") << QByteArray() << QStringLiteral("close") << true;
}

// A read that ended with nothing leaves the line out of step (a waiting read does too) until the late line comes,
// the line has been silent for the grace time, or the link ends. The late line is dropped at the next write.
void SerialLinkTest::a_read_that_took_nothing_leaves_the_line_out_of_step() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, then);
    QFETCH(bool, out_of_step);

    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    // Where the test does not wait for silence, only what it does can end the wait in time.
    const bool silence_ends_it = then.isEmpty() || then == u"part of a line";
    link->set_out_of_step_grace(silence_ends_it ? 300ms : 60s);
    QSignalSpy dropped(link.get(), &SerialLink::late_answers_dropped);
    QVERIFY(link->write_line("up 120 1000"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("up 120 1000\r"));
    const Answer read = ask(*link);
    QVERIFY(link->is_out_of_step());
    QVERIFY(pty.write_master(answer));
    QVERIFY(read.wait());
    QCOMPARE(read.result().bytes, answer);
    QCOMPARE(link->is_out_of_step(), out_of_step);

    auto in_step = std::make_shared<bool>(false);
    link->when_in_step([in_step] { *in_step = true; });
    QVERIFY(!*in_step); // never inside the call
    if (then == u"late line")
        QVERIFY(pty.write_master("instruction good!\r\n"));
    else if (then == u"part of a line")
        QVERIFY(pty.write_master("instruction go"));
    else if (then == u"close")
        link->close();
    QTRY_VERIFY_WITH_TIMEOUT(*in_step, wait_ms);
    if (then == u"close")
        return;
    QVERIFY(!link->is_out_of_step());
    QVERIFY(link->write_line("land"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("land\r"));
    if (then == u"late line") {
        QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, wait_ms);
        QCOMPARE(dropped.first().at(1).toByteArray(), QByteArray("instruction good!"));
    }
}

void SerialLinkTest::read_waiting_when_the_next_command_goes_out_data() {
    QTest::addColumn<QByteArray>("before"); // what arrived for the waiting read before the next command
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("earlier_answer");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("nothing came") << QByteArray() << QByteArray("instruction good!\r\n") << QByteArray()
                                  << QByteArray("instruction good!\r\n");
    QTest::newRow("a line was arriving") << QByteArray("instruction go") << QByteArray("od!\r\ninstruction error!\r\n")
                                         << QByteArray("instruction good!\r\n") << QByteArray("instruction error!\r\n");
}

// A read still waiting for its answer when the next command is written (a command that outlived an emergency
// stop) ends there, with the line that was arriving or with nothing, and never takes the next command's
// answer. Its read time-out is far away: only the write can have ended it.
void SerialLinkTest::read_waiting_when_the_next_command_goes_out() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, earlier_answer);
    QFETCH(QByteArray, answer);

    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    QSignalSpy dropped(link.get(), &SerialLink::late_answers_dropped);
    QVERIFY(link->write_line("up 120 1000"));
    const Answer earlier = ask(*link);
    QCoreApplication::processEvents(); // the link starts serving the read
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("up 120 1000\r"));
    QVERIFY(link->write_emergency("emergency"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("emergency\r"));
    QVERIFY(pty.write_master(before));

    QVERIFY(link->write_line("down 120 1000"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("down 120 1000\r"));
    QVERIFY(pty.write_master(after));
    const Answer later = ask(*link);
    QVERIFY(earlier.wait());
    QVERIFY(later.wait());
    QVERIFY(earlier.result().ok);
    QCOMPARE(earlier.result().bytes, earlier_answer);
    QVERIFY(later.result().ok);
    QCOMPARE(later.result().bytes, answer);
    QCOMPARE(dropped.count(), 0);
}

// Nobody reads the emergency stop's answer; it never answers the command after it.
void SerialLinkTest::emergency_answer_never_answers_the_next_command() {
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    QSignalSpy dropped(link.get(), &SerialLink::late_answers_dropped);
    QVERIFY(link->write_line("up 120 1000"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("up 120 1000\r"));
    QVERIFY(pty.write_master("instruction good!\r\n"));
    const Answer up = ask(*link);
    QVERIFY(up.wait());
    QCOMPARE(up.result().bytes, QByteArray("instruction good!\r\n"));

    QVERIFY(link->write_emergency("emergency"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("emergency\r"));
    QVERIFY(pty.write_master("instruction good!\r\n"));
    const quint64 down = link->write_line("down 120 1000");
    QVERIFY(down);
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("down 120 1000\r"));
    QVERIFY(pty.write_master("instruction error!\r\n"));
    const Answer answer = ask(*link);
    QVERIFY(answer.wait());
    QCOMPARE(answer.result().bytes, QByteArray("instruction error!\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, wait_ms);
    QCOMPARE(dropped.first().at(0).value<quint64>(), down);
    QCOMPARE(dropped.first().at(1).toByteArray(), QByteArray("instruction good!"));
}

void SerialLinkTest::reads_asked_at_once_are_served_in_order_data() {
    QTest::addColumn<bool>("answers_first");
    QTest::newRow("answers already there") << true;
    QTest::newRow("answers arrive later") << false;
}

void SerialLinkTest::reads_asked_at_once_are_served_in_order() {
    QFETCH(bool, answers_first);
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    const QByteArray wire = "first\r\nsecond\r\n";
    if (answers_first)
        QVERIFY(pty.write_master(wire));

    auto served = std::make_shared<QList<QByteArray>>();
    for (const char* name : {"one", "two"})
        link->read_answer([served, name](const ReadResult& read) {
            served->append(name + QByteArray(read.ok ? ": " : ": failed ") + read.bytes);
        });
    if (!answers_first)
        QVERIFY(pty.write_master(wire));

    QTRY_COMPARE_WITH_TIMEOUT(served->size(), 2, wait_ms);
    QCOMPARE(*served, (QList<QByteArray>{"one: first\r\n", "two: second\r\n"}));
}

void SerialLinkTest::emergency_line_passes_pending_read() {
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    const Answer read = ask(*link);
    QCoreApplication::processEvents(); // the link starts serving the read

    QVERIFY(link->write_emergency("emergency"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("emergency\r"));
    QCoreApplication::processEvents();
    QVERIFY(!read.arrived());

    QVERIFY(pty.write_master("instruction good!\n"));
    QVERIFY(read.wait());
    QVERIFY(read.result().ok);
    QCOMPARE(read.result().bytes, QByteArray("instruction good!\n"));
}

void SerialLinkTest::close_fails_pending_read_and_later_use() {
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    QSignalSpy lost(link.get(), &SerialLink::device_lost);
    const Answer read = ask(*link);
    QCoreApplication::processEvents();

    link->close();
    QVERIFY(!read.arrived()); // never inside close()
    QVERIFY(read.wait());
    QVERIFY(!read.result().ok);
    QVERIFY(!read.result().error.isEmpty());

    QVERIFY(!link->is_open());
    QString error;
    QVERIFY(!link->write_line("takeoff", &error));
    QVERIFY(!error.isEmpty());
    const Answer later = ask(*link);
    QVERIFY(later.wait());
    QVERIFY(!later.result().ok);
    QCOMPARE(later.result().error, read.result().error);
    QCOMPARE(lost.count(), 0); // the operator's disconnect is no lost device

    // Nothing reached the controller after the close: the next link's line is the first it receives.
    link.reset();
    auto reopened = open_link(pty, 200ms);
    QVERIFY(reopened);
    QVERIFY(reopened->write_line("start"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("start\r"));
}

void SerialLinkTest::device_gone_fails_pending_read() {
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    QSignalSpy lost(link.get(), &SerialLink::device_lost);
    const Answer read = ask(*link);
    QCoreApplication::processEvents();

    pty.close_master();
    QVERIFY(read.wait());
    QVERIFY(!read.result().ok);
    QVERIFY(!read.result().error.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, wait_ms);
    QCOMPARE(lost.first().first().toString(), read.result().error);
    QCOMPARE(lost.first().at(1).value<DeviceFailure>(), DeviceFailure::gone); // worded by the window, not "ioctl"

    QVERIFY(!link->is_open());
    QString error;
    QVERIFY(!link->write_line("takeoff", &error));
    QVERIFY(!error.isEmpty());
    const Answer later = ask(*link);
    QVERIFY(later.wait());
    QVERIFY(!later.result().ok);
    QCOMPARE(later.result().error, read.result().error);
    link->close();
    const Answer after_close = ask(*link);
    QVERIFY(after_close.wait());
    QVERIFY(!after_close.result().ok);
    QCOMPARE(lost.count(), 1); // once, whatever is tried afterwards
    QCOMPARE(read.calls(), 1);
}

void SerialLinkTest::lines_before_device_failure_are_still_delivered() {
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    QSignalSpy lost(link.get(), &SerialLink::device_lost);
    QVERIFY(pty.write_master("first\nsecond\nunfinished"));
    const Answer first = ask(*link);
    QVERIFY(first.wait());
    QCOMPARE(first.result().bytes, QByteArray("first\n"));

    pty.close_master();
    QVERIFY(lost.wait(wait_ms));
    const Answer second = ask(*link);
    QVERIFY(second.wait());
    QVERIFY(second.result().ok);
    QCOMPARE(second.result().bytes, QByteArray("second\n"));
    // The line that never ended is no answer: the failure is.
    const Answer rest = ask(*link);
    QVERIFY(rest.wait());
    QVERIFY(!rest.result().ok);
    QCOMPARE(rest.result().error, lost.first().first().toString());
}

// Nobody reads when the device disappears: the next write finds out (or is refused, when the link has
// noticed already), and the link has failed for good.
void SerialLinkTest::write_to_gone_device_fails_the_link() {
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    QSignalSpy lost(link.get(), &SerialLink::device_lost);
    pty.close_master();

    link->write_emergency("emergency");
    QTRY_VERIFY_WITH_TIMEOUT(!link->is_open(), wait_ms);
    QCOMPARE(lost.count(), 1);
    QString later_error;
    QVERIFY(!link->write_line("emergency", &later_error));
    QVERIFY(!later_error.isEmpty());
    const Answer read = ask(*link);
    QVERIFY(read.wait());
    QVERIFY(!read.result().ok);
    QCOMPARE(read.result().error, later_error);
    QCOMPARE(lost.count(), 1);
}

// A device that takes nothing (its line is full and the controller reads nothing) holds no writer: the
// write is handed over and returns, and the line the device does not take in time fails the link, once.
void SerialLinkTest::a_line_the_device_does_not_take_fails_the_link() {
    PtyPair pty;
    OpenError open_error;
    auto link = SerialLink::open(pty.slave_path(), baud_rate, 60s, &open_error, {}, 200ms);
    QVERIFY(link);
    QSignalSpy lost(link.get(), &SerialLink::device_lost);
    QVERIFY(fill_line_to_controller(pty.slave_path()) > 0);

    QString error;
    QVERIFY2(link->write_line("takeoff", &error), qPrintable(error));
    QVERIFY(link->write_emergency("emergency", &error));
    const Answer read = ask(*link);
    QVERIFY(lost.wait(wait_ms));
    QVERIFY(lost.first().first().toString().startsWith(QLatin1String("write timed out")));
    QCOMPARE(lost.first().at(1).value<DeviceFailure>(), DeviceFailure::other); // not gone: it stopped reading
    QVERIFY(read.wait());
    QVERIFY(!read.result().ok);
    QVERIFY(!link->is_open());
    QVERIFY(!link->write_line("land", &error));
    QVERIFY(!link->write_emergency("emergency", &error));
    QCoreApplication::processEvents();
    QCOMPARE(lost.count(), 1);
}

// The emergency stop goes out right after the line the device is taking, and the commands queued behind
// that line never go out: their reads fail. The link then goes on as usual.
void SerialLinkTest::emergency_overtakes_commands_not_yet_handed_to_the_device() {
    PtyPair pty;
    OpenError open_error;
    auto link = SerialLink::open(pty.slave_path(), baud_rate, 60s, &open_error, {}, 60s);
    QVERIFY(link);
    QSignalSpy dropped(link.get(), &SerialLink::late_answers_dropped);
    QVERIFY(pty.write_master("stale\r\n"));
    const qsizetype filled = fill_line_to_controller(pty.slave_path());
    QVERIFY(filled > 0);

    QVERIFY(link->write_line("up 120 1000"));
    QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, wait_ms); // "up" is with the device now
    QVERIFY(link->write_line("down 120 1000"));
    QVERIFY(link->write_line("left 120 1000"));
    QVERIFY(link->write_emergency("emergency"));
    const Answer left = ask(*link);
    QVERIFY(left.wait());
    QVERIFY(!left.result().ok);
    QCOMPARE(left.result().error, QStringLiteral("not sent: the emergency stop went first"));

    const QByteArray received = pty.read_master_until("emergency\r", wait_ms);
    QCOMPARE(received.size(), filled + qsizetype(strlen("up 120 1000\remergency\r")));
    QVERIFY(received.endsWith("up 120 1000\remergency\r"));

    QVERIFY(link->is_open());
    QVERIFY(link->write_line("land"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("land\r"));
    QVERIFY(pty.write_master("instruction good!\r\n"));
    const Answer land = ask(*link);
    QVERIFY(land.wait());
    QCOMPARE(land.result().bytes, QByteArray("instruction good!\r\n"));
}

void SerialLinkTest::babble_ends_at_max_answer_bytes() {
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    const qsizetype extra = 100;
    QVERIFY(pty.write_master(QByteArray(SerialLink::max_answer_bytes + extra, 'x') + "tail\n"));

    const Answer capped = ask(*link);
    QVERIFY(capped.wait());
    QVERIFY(capped.result().ok);
    QCOMPARE(capped.result().bytes, QByteArray(SerialLink::max_answer_bytes, 'x'));
    QVERIFY(!is_answer_accepted(QStringLiteral("takeoff"), decode_answer(capped.result().bytes).value_or(QString())));

    const Answer rest = ask(*link);
    QVERIFY(rest.wait());
    QVERIFY(rest.result().ok);
    QCOMPARE(rest.result().bytes, QByteArray(extra, 'x') + "tail\n");
    QVERIFY(link->is_open());
}

void SerialLinkTest::invalid_utf8_answer_fails_decoding() {
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QVERIFY(pty.write_master("instruction \xff good!\r\n"));
    const Answer read = ask(*link);
    QVERIFY(read.wait());
    QVERIFY(read.result().ok);
    QVERIFY(!decode_answer(read.result().bytes));
}

void SerialLinkTest::open_fails_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("missing device") << "/dev/keldro-no-such-port" << int(OpenError::Kind::other);
    QTest::newRow("empty name") << "" << int(OpenError::Kind::other);
    QTest::newRow("blank name") << "  " << int(OpenError::Kind::other);
    QTest::newRow("absent port name") << "keldro-no-such-port" << int(OpenError::Kind::other);
    QTest::newRow("a regular file") << QCoreApplication::applicationFilePath() << int(OpenError::Kind::not_serial_port);
    QTest::newRow("a directory") << "/dev" << int(OpenError::Kind::not_serial_port);
    QTest::newRow("a device that is no terminal") << "/dev/null" << int(OpenError::Kind::not_serial_port);
}

void SerialLinkTest::open_fails() {
    QFETCH(QString, name);
    QFETCH(int, kind);
    OpenError error;
    QVERIFY(!SerialLink::open(name, baud_rate, 200ms, &error));
    QVERIFY(!error.text.isEmpty());
    QCOMPARE(int(error.kind), kind);
}

// The device is held, not its name: a second open under any name of it is refused as in use, says who holds
// it, and disturbs nothing; once the first link closes, the other name opens.
void SerialLinkTest::a_device_is_held_under_every_name_data() {
    QTest::addColumn<bool>("first_by_link");
    QTest::addColumn<QString>("second_name"); // "link", "path" or "bare": the symbolic link, the path, pts/N
    QTest::newRow("the path, then the symbolic link") << false << "link";
    QTest::newRow("the symbolic link, then the path") << true << "path";
    QTest::newRow("the path, then the bare name") << false << "bare";
    QTest::newRow("the path twice") << false << "path";
}

void SerialLinkTest::a_device_is_held_under_every_name() {
    QFETCH(bool, first_by_link);
    QFETCH(QString, second_name);
    PtyPair pty;
    QTemporaryDir dir;
    const QString symbolic_link = dir.filePath(QStringLiteral("drone"));
    QVERIFY(QFile::link(pty.slave_path(), symbolic_link));
    const QHash<QString, QString> names{{QStringLiteral("link"), symbolic_link},
                                        {QStringLiteral("path"), pty.slave_path()},
                                        {QStringLiteral("bare"), pty.slave_path().mid(5)}};
    OpenError error;
    auto first = SerialLink::open(first_by_link ? symbolic_link : pty.slave_path(), baud_rate, 200ms, &error);
    QVERIFY2(first, qPrintable(error.text));

    QVERIFY(!SerialLink::open(names.value(second_name), baud_rate, 200ms, &error));
    QCOMPARE(error.kind, OpenError::Kind::in_use);
    QCOMPARE(error.holder_pid, qint64(QCoreApplication::applicationPid()));
    QCOMPARE(error.holder_name, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(first->write_line("start"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("start\r"));

    first.reset();
    auto second = SerialLink::open(names.value(second_name), baud_rate, 200ms, &error);
    QVERIFY2(second, qPrintable(error.text));
    QVERIFY(second->write_line("battery?"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("battery?\r"));
}

// A lock file by the port's name, as programs that lock by name leave in the lock directories (one left by a
// run killed as root stays there for good), names a live process: it keeps nobody from the device.
void SerialLinkTest::a_lock_file_of_the_name_locks_nobody_out_data() {
    QTest::addColumn<QString>("directory");
    QTest::newRow("/var/lock") << QStringLiteral("/var/lock");
    QTest::newRow("/run/lock") << QStringLiteral("/run/lock");
}

void SerialLinkTest::a_lock_file_of_the_name_locks_nobody_out() {
    QFETCH(QString, directory);
    if (!QFileInfo(directory).isWritable())
        QSKIP("no lock files may be written there");
    PtyPair pty;
    QFile lock_file(directory + QStringLiteral("/LCK..") +
                    pty.slave_path().mid(5).replace(QLatin1Char('/'), QLatin1Char('_')));
    QVERIFY(!lock_file.exists());
    QVERIFY(lock_file.open(QIODevice::WriteOnly));
    lock_file.write(QByteArray::number(QCoreApplication::applicationPid()) + "\n" +
                    QCoreApplication::applicationName().toUtf8() + "\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock_file.close();
    const auto remove_it = qScopeGuard([&] { lock_file.remove(); });
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QVERIFY(lock_file.exists()); // left as it was
}

// The close returns before the I/O thread has released the port; opening it again right then, under the same
// name or another name of it, must not find it still held. Many rounds, since the release races the next open.
void SerialLinkTest::closed_port_opens_again_at_once() {
    PtyPair pty;
    QTemporaryDir dir;
    const QString symbolic_link = dir.filePath(QStringLiteral("drone"));
    QVERIFY(QFile::link(pty.slave_path(), symbolic_link));
    std::vector<std::shared_ptr<SerialLink>> closed; // kept alive: only close() has run
    for (int round = 0; round < 50; ++round) {
        OpenError error;
        auto link = SerialLink::open(round % 3 == 0 ? symbolic_link : pty.slave_path(), baud_rate, 200ms, &error);
        QVERIFY2(link, qPrintable(QString::number(round) + u' ' + error.text));
        QVERIFY(link->write_line("battery?"));
        QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("battery?\r"));
        link->close();
        closed.push_back(link);
    }
}

void SerialLinkTest::destroying_link_with_pending_read_data() {
    QTest::addColumn<int>("when");
    QTest::newRow("open link") << int(Destroyed::while_open);
    QTest::newRow("closed link") << int(Destroyed::after_close);
    QTest::newRow("inside an answer's callback") << int(Destroyed::in_answer_callback);
    QTest::newRow("inside a failed read's callback") << int(Destroyed::in_failure_callback);
}

void SerialLinkTest::destroying_link_with_pending_read() {
    QFETCH(int, when);
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);

    // In the callback cases an earlier read drops the last hold on the link while a later one waits.
    const bool in_callback = when == int(Destroyed::in_answer_callback) || when == int(Destroyed::in_failure_callback);
    const Answer earlier;
    if (in_callback)
        link->read_answer([&link, done = earlier.callback()](const ReadResult& read) {
            done(read);
            link.reset();
        });
    const Answer pending = ask(*link);
    QCoreApplication::processEvents(); // the silence timer runs for the waiting read

    if (when == int(Destroyed::after_close))
        link->close();
    if (when == int(Destroyed::in_answer_callback))
        QVERIFY(pty.write_master("instruction good!\n"));
    if (when == int(Destroyed::in_failure_callback))
        pty.close_master();
    if (in_callback) {
        QVERIFY(earlier.wait());
        QVERIFY(!link);
    }
    link.reset();

    // The event loop goes on, the port is free, and the waiting read never reports an answer that did not
    // come.
    PtyPair fresh;
    PtyPair& next_port = when == int(Destroyed::in_failure_callback) ? fresh : pty;
    auto reopened = open_link(next_port, 200ms);
    QVERIFY(reopened);
    QVERIFY(reopened->write_line("start"));
    QCOMPARE(next_port.read_master_until("\r", wait_ms), QByteArray("start\r"));
    QVERIFY(next_port.write_master("instruction good!\n"));
    const Answer next = ask(*reopened);
    QVERIFY(next.wait());
    QCOMPARE(next.result().bytes, QByteArray("instruction good!\n"));
    QVERIFY(!pending.arrived() || !pending.result().ok);
}

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "test_serial_link.moc"
