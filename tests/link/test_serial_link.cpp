#include "link/answer.h"
#include "link/serial_link.h"
#include "tests/support/pty_pair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr qint32 baud_rate = 9600;
constexpr int wait_ms = 5000; // generous deadline for anything that should happen at once

std::shared_ptr<SerialLink> open_link(const PtyPair& pty, std::chrono::milliseconds read_timeout,
                                      SerialLink::LossHandler on_device_lost = {}) {
    QString error;
    auto link = SerialLink::open(pty.slave_path(), baud_rate, read_timeout, &error, std::move(on_device_lost));
    if (!link)
        qWarning("cannot open %s: %s", qPrintable(pty.slave_path()), qPrintable(error));
    return link;
}

// Runs one read_answer on its own thread, so the test can act while the read is blocked.
class BackgroundRead {
public:
    explicit BackgroundRead(std::shared_ptr<SerialLink> link)
        : thread([this, link] {
              result = link->read_answer();
              done = true;
          }) {}
    ~BackgroundRead() { join(); }

    bool is_done() const { return done; }
    const ReadResult& finish() {
        join();
        return result;
    }

private:
    void join() {
        if (thread.joinable())
            thread.join();
    }

    ReadResult result;
    std::atomic<bool> done{false};
    std::thread thread;
};

// What the link told its owner about a lost device, from whichever thread it told it.
class LossRecord {
public:
    SerialLink::LossHandler handler() {
        return [this](const QString& error) {
            std::lock_guard lock(mutex);
            errors.append(error);
            on_test_thread = on_test_thread || QThread::currentThread() == qApp->thread();
        };
    }
    QStringList reported() const {
        std::lock_guard lock(mutex);
        return errors;
    }
    bool told_on_test_thread() const {
        std::lock_guard lock(mutex);
        return on_test_thread;
    }

private:
    mutable std::mutex mutex;
    QStringList errors;
    bool on_test_thread = false;
};

} // namespace

class SerialLinkTest : public QObject {
    Q_OBJECT

private slots:
    void writes_text_and_one_carriage_return();
    void concurrent_writes_never_interleave();
    void answers_are_judged_after_decoding_data();
    void answers_are_judged_after_decoding();
    void read_ends_at_line_feed();
    void read_ends_after_silence_data();
    void read_ends_after_silence();
    void silence_counts_from_last_byte();
    void unread_lines_answer_later_reads();
    void emergency_line_passes_blocked_reader();
    void close_fails_blocked_reader_and_later_use();
    void device_gone_fails_blocked_reader();
    void write_to_gone_device_fails_the_link();
    void device_gone_is_told_at_once_data();
    void device_gone_is_told_at_once();
    void close_is_not_a_lost_device();
    void babble_ends_at_max_answer_bytes();
    void invalid_utf8_answer_fails_decoding();
    void open_fails_data();
    void open_fails();
    void busy_port_cannot_be_opened_twice();
    void last_holder_may_be_a_worker_thread();
};

void SerialLinkTest::writes_text_and_one_carriage_return() {
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QString error;
    QVERIFY(link->write_line("up 120 1000", &error));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("up 120 1000\r"));
    QCOMPARE(pty.read_master(200), QByteArray()); // no line feed follows
}

void SerialLinkTest::concurrent_writes_never_interleave() {
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    constexpr int lines_per_writer = 100;
    std::atomic<int> failures{0};
    auto writer = [&](const QByteArray& text) {
        for (int i = 0; i < lines_per_writer; ++i)
            failures += link->write_line(text) ? 0 : 1;
    };
    const QByteArray first = "forward 150 2000 first writer";
    const QByteArray second = "emergency second";
    std::thread one(writer, first);
    std::thread two(writer, second);

    QByteArray received;
    const QDeadlineTimer deadline(10 * wait_ms);
    while (received.count('\r') < 2 * lines_per_writer && !deadline.hasExpired())
        received += pty.read_master(100);
    one.join();
    two.join();

    QCOMPARE(failures.load(), 0);
    QList<QByteArray> lines = received.split('\r');
    QCOMPARE(lines.takeLast(), QByteArray()); // the input ends with a carriage return
    QCOMPARE(lines.size(), 2 * lines_per_writer);
    for (const QByteArray& line : lines)
        QVERIFY2(line == first || line == second, line.constData());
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

    const ReadResult read = link->read_answer();
    QVERIFY(read.ok);
    const std::optional<QString> answer = decode_answer(read.bytes);
    QVERIFY(answer);
    QCOMPARE(is_answer_accepted(cmd, *answer), accepted);
    QCOMPARE(answer_log_line(QStringLiteral("RX"), *answer), log_line);
}

void SerialLinkTest::read_ends_at_line_feed() {
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QVERIFY(pty.write_master("instruction good!\r\npartial"));

    ReadResult read = link->read_answer();
    QVERIFY(read.ok);
    QCOMPARE(read.bytes, QByteArray("instruction good!\r\n"));

    // The rest has no line feed: the next read takes it once the line falls silent.
    read = link->read_answer();
    QVERIFY(read.ok);
    QCOMPARE(read.bytes, QByteArray("partial"));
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

    const ReadResult read = link->read_answer();
    QVERIFY(read.ok);
    QCOMPARE(read.bytes, wire);
    QVERIFY(link->is_open());
}

void SerialLinkTest::silence_counts_from_last_byte() {
    // Bytes come one by one every 250 ms, far more often than the 2 s time-out, and span more than it: the
    // read must take them all.
    constexpr auto timeout = 2000ms;
    PtyPair pty;
    auto link = open_link(pty, timeout);
    QVERIFY(link);
    BackgroundRead reader(link);
    const QByteArray answer = "battery 50%";
    QElapsedTimer since_last;
    qint64 longest_gap_ms = 0;
    for (const char byte : answer) {
        if (since_last.isValid())
            longest_gap_ms = std::max(longest_gap_ms, since_last.elapsed());
        QVERIFY(pty.write_master(QByteArray(1, byte)));
        since_last.start();
        QTest::qWait(250); // the spacing is what this case is about
    }
    const ReadResult& read = reader.finish();
    QVERIFY(read.ok);
    if (read.bytes != answer && longest_gap_ms > timeout.count() / 2)
        QSKIP("the machine stalled between two bytes for most of the time-out");
    QCOMPARE(read.bytes, answer);
}

void SerialLinkTest::unread_lines_answer_later_reads() {
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    // The answer to the emergency line is never read; it becomes the answer of the next command, and both
    // answers arrive at once.
    QVERIFY(link->write_line("emergency"));
    QVERIFY(link->write_line("takeoff"));
    QCOMPARE(pty.read_master_until("takeoff\r", wait_ms), QByteArray("emergency\rtakeoff\r"));
    QVERIFY(pty.write_master("instruction good!\r\ntakeoff answer\r\n"));

    ReadResult read = link->read_answer();
    QVERIFY(read.ok);
    QCOMPARE(read.bytes, QByteArray("instruction good!\r\n"));
    read = link->read_answer();
    QVERIFY(read.ok);
    QCOMPARE(read.bytes, QByteArray("takeoff answer\r\n"));
    read = link->read_answer();
    QVERIFY(read.ok);
    QCOMPARE(read.bytes, QByteArray());
}

void SerialLinkTest::emergency_line_passes_blocked_reader() {
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    BackgroundRead reader(link);
    QTest::qWait(100); // let the reader block (if it has not yet, the case holds all the same)

    QVERIFY(link->write_line("emergency"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("emergency\r"));
    QVERIFY(!reader.is_done());

    QVERIFY(pty.write_master("instruction good!\n"));
    const ReadResult& read = reader.finish();
    QVERIFY(read.ok);
    QCOMPARE(read.bytes, QByteArray("instruction good!\n"));
}

void SerialLinkTest::close_fails_blocked_reader_and_later_use() {
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    BackgroundRead reader(link);
    QTest::qWait(100); // as above: a read that starts later fails at once all the same

    link->close();
    QTRY_VERIFY_WITH_TIMEOUT(reader.is_done(), wait_ms);
    const ReadResult& read = reader.finish();
    QVERIFY(!read.ok);
    QVERIFY(!read.error.isEmpty());

    QVERIFY(!link->is_open());
    QString error;
    QVERIFY(!link->write_line("takeoff", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!link->read_answer().ok);
    QCOMPARE(pty.read_master(200), QByteArray());
}

void SerialLinkTest::device_gone_fails_blocked_reader() {
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    BackgroundRead reader(link);
    QTest::qWait(100); // as above: a read that starts later fails at once all the same

    pty.close_master();
    QTRY_VERIFY_WITH_TIMEOUT(reader.is_done(), wait_ms);
    const ReadResult& read = reader.finish();
    QVERIFY(!read.ok);
    QVERIFY(!read.error.isEmpty());

    QVERIFY(!link->is_open());
    QString error;
    QVERIFY(!link->write_line("takeoff", &error));
    QVERIFY(!error.isEmpty());
    const ReadResult later = link->read_answer();
    QVERIFY(!later.ok);
    QCOMPARE(later.error, read.error);
}

// Nobody reads when the device disappears: the next write finds out, and the link has failed for good.
void SerialLinkTest::write_to_gone_device_fails_the_link() {
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    pty.close_master();

    QString error;
    QVERIFY(!link->write_line("emergency", &error));
    QVERIFY(!error.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!link->is_open(), wait_ms);
    QString later_error;
    QVERIFY(!link->write_line("emergency", &later_error));
    QVERIFY(!later_error.isEmpty());
    const ReadResult read = link->read_answer();
    QVERIFY(!read.ok);
    QCOMPARE(read.error, later_error);
}

void SerialLinkTest::device_gone_is_told_at_once_data() {
    QTest::addColumn<bool>("reading");
    QTest::newRow("idle") << false;
    QTest::newRow("while a read waits") << true;
}

// Nobody needs to read or write for the owner to learn that the device went away; it learns it once, in
// the system's words, and the link has failed with the same words.
void SerialLinkTest::device_gone_is_told_at_once() {
    QFETCH(bool, reading);
    PtyPair pty;
    LossRecord loss;
    auto link = open_link(pty, 60s, loss.handler());
    QVERIFY(link);
    std::optional<BackgroundRead> reader;
    if (reading)
        reader.emplace(link);

    pty.close_master();
    QTRY_COMPARE_WITH_TIMEOUT(loss.reported().size(), 1, wait_ms);
    const QString error = loss.reported().first();
    QVERIFY(!error.isEmpty());
    QVERIFY(!loss.told_on_test_thread());
    QVERIFY(link->device_lost());
    QVERIFY(!link->is_open());
    if (reader) {
        const ReadResult& read = reader->finish();
        QVERIFY(!read.ok);
        QCOMPARE(read.error, error);
    }

    QString write_error;
    QVERIFY(!link->write_line("emergency", &write_error));
    QCOMPARE(write_error, error);
    link->close();
    QVERIFY(link->device_lost());
    QCOMPARE(loss.reported().size(), 1);
}

// The operator's close is not a lost device, even when the device goes too afterwards.
void SerialLinkTest::close_is_not_a_lost_device() {
    PtyPair pty;
    LossRecord loss;
    auto link = open_link(pty, 60s, loss.handler());
    QVERIFY(link);
    link->close();
    pty.close_master();
    QVERIFY(!link->read_answer().ok);
    QVERIFY(!link->device_lost());
    link.reset(); // ends the link's I/O thread: nothing can be told after this
    QCOMPARE(loss.reported(), QStringList{});
}

void SerialLinkTest::babble_ends_at_max_answer_bytes() {
    PtyPair pty;
    auto link = open_link(pty, 60s);
    QVERIFY(link);
    const qsizetype extra = 100;
    QVERIFY(pty.write_master(QByteArray(SerialLink::max_answer_bytes + extra, 'x') + "tail\n"));

    ReadResult read = link->read_answer();
    QVERIFY(read.ok);
    QCOMPARE(read.bytes, QByteArray(SerialLink::max_answer_bytes, 'x'));
    QVERIFY(!is_answer_accepted(QStringLiteral("takeoff"), decode_answer(read.bytes).value_or(QString())));

    read = link->read_answer();
    QVERIFY(read.ok);
    QCOMPARE(read.bytes, QByteArray(extra, 'x') + "tail\n");
    QVERIFY(link->is_open());
}

void SerialLinkTest::invalid_utf8_answer_fails_decoding() {
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QVERIFY(pty.write_master("instruction \xff good!\r\n"));
    const ReadResult read = link->read_answer();
    QVERIFY(read.ok);
    QVERIFY(!decode_answer(read.bytes));
}

void SerialLinkTest::open_fails_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("missing device") << "/dev/keldro-no-such-port";
    QTest::newRow("empty name") << "";
    QTest::newRow("blank name") << "  ";
    QTest::newRow("absent port name") << "keldro-no-such-port";
}

void SerialLinkTest::open_fails() {
    QFETCH(QString, name);
    QString error;
    QVERIFY(!SerialLink::open(name, baud_rate, 200ms, &error));
    QVERIFY(!error.isEmpty());
}

void SerialLinkTest::busy_port_cannot_be_opened_twice() {
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QString error;
    QVERIFY(!SerialLink::open(pty.slave_path(), baud_rate, 200ms, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(link->write_line("start"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("start\r"));
}

void SerialLinkTest::last_holder_may_be_a_worker_thread() {
    PtyPair pty;
    auto link = open_link(pty, 200ms);
    QVERIFY(link);
    QVERIFY(pty.write_master("instruction good!\n"));
    link->close();

    // A worker that still holds the link after the disconnect is the one that destroys it.
    std::atomic<bool> failed{false};
    std::thread worker([held = std::move(link), &failed]() mutable {
        failed = !held->read_answer().ok;
        held.reset();
    });
    worker.join();
    QVERIFY(failed);

    // The port is free again.
    auto reopened = open_link(pty, 200ms);
    QVERIFY(reopened);
    QVERIFY(reopened->write_line("start"));
    QCOMPARE(pty.read_master_until("\r", wait_ms), QByteArray("start\r"));
}

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "test_serial_link.moc"
