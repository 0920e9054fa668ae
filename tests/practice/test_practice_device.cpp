#include "link/serial_link.h"
#include "practice/practice_device.h"

#include <QTest>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

constexpr qint32 baud_rate = 9600;
constexpr int wait_ms = 5000; // generous deadline for anything that should happen at once

std::shared_ptr<SerialLink> open_practice(std::chrono::milliseconds read_timeout = 60s) {
    OpenError error;
    auto link = SerialLink::open(u"simulator"_s, baud_rate, read_timeout, &error);
    if (!link)
        qWarning("cannot open the practice controller: %s", qPrintable(error.text));
    return link;
}

// The next answer the link reads, or the failure's text in brackets; "(none)" when no read ended in time.
QByteArray next_answer(SerialLink& link) {
    auto result = std::make_shared<std::optional<ReadResult>>();
    link.read_answer([result](const ReadResult& read) { *result = read; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, wait_ms))
        return "(none)";
    return (*result)->ok ? (*result)->bytes : "(" + (*result)->error.toUtf8() + ")";
}

// Every state of the practice drone the link reports, in order.
struct DroneWatch {
    explicit DroneWatch(SerialLink& link) {
        QObject::connect(&link, &SerialLink::practice_drone_changed, &link,
                         [states = states](const DroneState& state) { states->push_back(state); });
    }
    std::shared_ptr<std::vector<DroneState>> states = std::make_shared<std::vector<DroneState>>();
};

} // namespace

// The practice controller through the link, as the window and keldro-fly use it: no port, no other process.
class TestPracticeDevice : public QObject {
    Q_OBJECT

private slots:
    void the_name_picks_the_practice_controller_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("practice");
        QTest::newRow("as listed") << u"simulator"_s << true;
        QTest::newRow("capitalised") << u"Simulator"_s << true;
        QTest::newRow("blanks around, upper case") << u"  SIMULATOR "_s << true;
        QTest::newRow("longer name") << u"simulator2"_s << false;
        QTest::newRow("shorter name") << u"simulat"_s << false;
        QTest::newRow("a device path") << u"/dev/simulator"_s << false;
    }
    void the_name_picks_the_practice_controller() {
        QFETCH(QString, name);
        QFETCH(bool, practice);
        QCOMPARE(is_practice_port_name(name), practice);
        OpenError error;
        const auto link = SerialLink::open(name, baud_rate, 200ms, &error);
        // No such serial port exists here, so only the practice controller opens.
        QCOMPARE(link != nullptr, practice);
        if (link)
            QVERIFY(link->is_practice());
    }

    void answers_every_command_with_one_line_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("start") << QByteArray("start") << QByteArray("instruction good!\r\n");
        QTest::newRow("takeoff on the ground") << QByteArray("takeoff") << QByteArray("instruction good!\r\n");
        QTest::newRow("movement") << QByteArray("up 120 1000") << QByteArray("instruction good!\r\n");
        QTest::newRow("battery report") << QByteArray("battery?") << QByteArray("battery 100%\r\n");
        QTest::newRow("speed step") << QByteArray("speed 3") << QByteArray("instruction good!\r\n");
        QTest::newRow("capitalised") << QByteArray("Start") << QByteArray("unknown command!\r\n");
        QTest::newRow("movement without time") << QByteArray("up 120") << QByteArray("bad parameter!\r\n");
        QTest::newRow("overlong line") << QByteArray(1000, 'a') << QByteArray("unknown command!\r\n");
    }
    void answers_every_command_with_one_line() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, answer);
        const auto link = open_practice();
        QVERIFY(link);
        QVERIFY(link->write_line(command));
        QCOMPARE(next_answer(*link), answer);
    }

    // The emergency stop gets no answer: the next line read is the answer to the command after it.
    void emergency_is_never_answered() {
        const auto link = open_practice();
        QVERIFY(link);
        const DroneWatch watch(*link);
        for (const QByteArray command : {"start", "takeoff", "emergency", "battery?"})
            QVERIFY(link->write_line(command));
        QCOMPARE(next_answer(*link), QByteArray("instruction good!\r\n"));
        QCOMPARE(next_answer(*link), QByteArray("instruction good!\r\n"));
        const QByteArray battery = next_answer(*link);
        QVERIFY2(battery.startsWith("battery ") && battery.endsWith("%\r\n"), battery.constData());
        QTRY_VERIFY_WITH_TIMEOUT(!watch.states->empty() && !watch.states->back().motors_on, wait_ms);
        QVERIFY(!watch.states->back().airborne);
    }

    // The drone follows the commands it took, and the link tells each change.
    void the_drone_follows_the_commands() {
        const auto link = open_practice();
        QVERIFY(link);
        const DroneWatch watch(*link);
        for (const QByteArray command : {"start", "takeoff", "cw 90 1000", "forward 100 1000", "up 50 1000"}) {
            QVERIFY(link->write_line(command));
            QCOMPARE(next_answer(*link), QByteArray("instruction good!\r\n"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(watch.states->size(), size_t(6), wait_ms); // the start, then one per answer
        const DroneState& first = watch.states->front();
        QVERIFY(!first.motors_on && !first.airborne);
        QCOMPARE(first.battery, 100.0);
        const DroneState& last = watch.states->back();
        QVERIFY(last.motors_on && last.airborne);
        QCOMPARE(qRound(last.height), 150);
        QCOMPARE(qRound(last.heading), 90);
        QCOMPARE(qRound(last.x), 100);
        QCOMPARE(qRound(last.y), 0);
    }

    // A closed link fails what is asked of it; opening again finds a fresh drone on the ground.
    void close_and_reconnect() {
        auto link = open_practice();
        QVERIFY(link);
        QVERIFY(link->write_line("start"));
        QVERIFY(link->write_line("takeoff"));
        QCOMPARE(next_answer(*link), QByteArray("instruction good!\r\n"));
        link->close();
        QVERIFY(!link->is_open());
        QString error;
        QVERIFY(!link->write_line("land", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(next_answer(*link).startsWith('('));
        link.reset();

        link = open_practice();
        QVERIFY(link);
        const DroneWatch watch(*link);
        QVERIFY(link->write_line("land"));
        QCOMPARE(next_answer(*link), QByteArray("instruction good!\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!watch.states->empty(), wait_ms);
        QVERIFY(!watch.states->back().airborne);
        QVERIFY(!watch.states->back().motors_on);
    }
};

QTEST_GUILESS_MAIN(TestPracticeDevice)
#include "test_practice_device.moc"
