#include "link/serial_link.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr qint32 baud_rate = 9600;
constexpr int wait_ms = 10000; // generous deadline for anything that should happen at once

// The COM port on which a controller simulator answers (under Wine, COM5 mapped to the simulator's
// pseudo-terminal). The exchanges are skipped when none is named.
QString simulator_port() {
    return qEnvironmentVariable("KELDRO_SIM_COM_PORT");
}

// One of the link's own whose device goes away after its first answer.
QString unplugging_simulator_port() {
    return qEnvironmentVariable("KELDRO_SIM_LINK_UNPLUG_COM_PORT");
}

std::shared_ptr<SerialLink> open_link(const QString& port, std::chrono::milliseconds read_timeout) {
    OpenError error;
    auto link = SerialLink::open(port, baud_rate, read_timeout, &error);
    if (!link)
        qWarning("cannot open %s: %s", qPrintable(port), qPrintable(error.text));
    return link;
}

// Asks for the next answer and runs the event loop until it has come.
std::optional<ReadResult> next_answer(SerialLink& link) {
    auto result = std::make_shared<std::optional<ReadResult>>();
    link.read_answer([result](const ReadResult& read) { *result = read; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, wait_ms))
        return std::nullopt;
    return *result;
}

} // namespace

// The link over a real COM port: the Windows backend, driven by the link's I/O thread.
class SerialLinkComTest : public QObject {
    Q_OBJECT

private slots:
    void command_is_answered_data();
    void command_is_answered();
    void emergency_leaves_the_link_usable();
    void device_gone_is_reported_once();
};

void SerialLinkComTest::command_is_answered_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("taken") << QByteArray("funled") << QByteArray("instruction good!\r\n");
    QTest::newRow("battery report") << QByteArray("battery?") << QByteArray("battery 100%\r\n");
    QTest::newRow("unknown") << QByteArray("hover") << QByteArray("unknown command!\r\n");
}

void SerialLinkComTest::command_is_answered() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    if (simulator_port().isEmpty())
        QSKIP("no controller simulator on a COM port (KELDRO_SIM_COM_PORT)");

    auto link = open_link(simulator_port(), 5s);
    QVERIFY(link);
    QString error;
    QVERIFY2(link->write_line(command, &error), qPrintable(error));
    const std::optional<ReadResult> read = next_answer(*link);
    QVERIFY(read);
    QVERIFY2(read->ok, qPrintable(read->error));
    QCOMPARE(read->bytes, answer);
}

void SerialLinkComTest::emergency_leaves_the_link_usable() {
    if (simulator_port().isEmpty())
        QSKIP("no controller simulator on a COM port (KELDRO_SIM_COM_PORT)");

    auto link = open_link(simulator_port(), 300ms);
    QVERIFY(link);
    QSignalSpy lost(link.get(), &SerialLink::device_lost);
    // The controller never answers "emergency": the read ends after the silence with nothing.
    QVERIFY(link->write_line("emergency"));
    const std::optional<ReadResult> quiet = next_answer(*link);
    QVERIFY(quiet);
    QVERIFY2(quiet->ok, qPrintable(quiet->error));
    QCOMPARE(quiet->bytes, QByteArray());

    QVERIFY(link->write_line("land"));
    const std::optional<ReadResult> landed = next_answer(*link);
    QVERIFY(landed);
    QCOMPARE(landed->bytes, QByteArray("instruction good!\r\n"));
    QVERIFY(link->is_open());
    QCOMPARE(lost.count(), 0);
}

void SerialLinkComTest::device_gone_is_reported_once() {
    if (unplugging_simulator_port().isEmpty())
        QSKIP("no unplugging controller simulator on a COM port (KELDRO_SIM_LINK_UNPLUG_COM_PORT)");

    auto link = open_link(unplugging_simulator_port(), 60s);
    QVERIFY(link);
    QSignalSpy lost(link.get(), &SerialLink::device_lost);
    QVERIFY(link->write_line("takeoff"));
    const std::optional<ReadResult> answer = next_answer(*link);
    QVERIFY(answer);
    QCOMPARE(answer->bytes, QByteArray("instruction good!\r\n"));

    // Gone after its answer: the read waiting for more fails as a lost device, long before its time-out.
    const std::optional<ReadResult> after = next_answer(*link);
    QVERIFY(after);
    QVERIFY(!after->ok);
    QVERIFY(after->lost);
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, wait_ms);
    QCOMPARE(lost.first().first().toString(), after->error);
    QVERIFY(!link->is_open());
    QString error;
    QVERIFY(!link->write_line("land", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(lost.count(), 1);
}

QTEST_GUILESS_MAIN(SerialLinkComTest)
#include "test_serial_link_com.moc"
