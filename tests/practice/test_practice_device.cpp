#include "link/serial_link.h"
#include "practice/port_choice.h"
#include "practice/practice_device.h"
#include "practice/practice_drone_watch.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

constexpr qint32 baud_rate = 9600;
constexpr int wait_ms = 5000; // generous deadline for anything that should happen at once

// The practice controller as the window opens it, handing its drone over to watch when given.
std::shared_ptr<SerialLink> open_practice(PracticeDroneWatch* watch = nullptr,
                                          std::chrono::milliseconds read_timeout = 60s) {
    OpenError error;
    auto link = SerialLink::open(u"simulator"_s, baud_rate, read_timeout, &error, practice_device_factory(watch));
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

// Every moment of the practice drone its watch tells, in order, and every command it heard. Made before the link,
// so that it outlives it.
struct DroneWatch {
    DroneWatch() {
        QObject::connect(&watch, &PracticeDroneWatch::drone_changed, &watch,
                         [this](const DroneMoment& moment) { moments.push_back(moment); });
        QObject::connect(&watch, &PracticeDroneWatch::command_heard, &watch,
                         [this](const QString& command) { heard.append(command); });
        QObject::connect(&watch, &PracticeDroneWatch::battery_level_reached, &watch,
                         [this](BatteryLevel level) { levels.append(int(level)); });
    }
    const DroneState& last() const { return moments.back().state; }
    // The drone was told and has come to rest: the ticks have stopped.
    bool still() const { return !moments.empty() && !moments.back().moving && !watch.is_ticking(); }

    PracticeDroneWatch watch;
    std::vector<DroneMoment> moments;
    QStringList heard;
    QList<int> levels; // the battery levels reached
};

DroneFlight flight_with_battery(double battery) {
    DroneState state;
    state.motors_on = state.airborne = battery > 0;
    state.height = battery > 0 ? 100 : 0;
    state.battery = battery;
    return DroneFlight(state);
}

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
        const PortChoice choice = choose_port(name);
        QCOMPARE(choice.practice, practice);
        QCOMPARE(bool(choice.make_device), practice);
        OpenError error;
        const auto link = SerialLink::open(name, baud_rate, 200ms, &error, choice.make_device);
        // No such serial port exists here, so only the practice controller opens.
        QCOMPARE(link != nullptr, practice);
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

    // The emergency stop gets no answer: the next line read is the answer to the command after it. The watch
    // hears every command, the stop too, in the order written.
    void emergency_is_never_answered() {
        DroneWatch watch;
        const auto link = open_practice(&watch.watch);
        QVERIFY(link);
        for (const QByteArray command : {"start", "takeoff", "emergency", "battery?"})
            QVERIFY(link->write_line(command));
        QCOMPARE(next_answer(*link), QByteArray("instruction good!\r\n"));
        QCOMPARE(next_answer(*link), QByteArray("instruction good!\r\n"));
        const QByteArray battery = next_answer(*link);
        QVERIFY2(battery.startsWith("battery ") && battery.endsWith("%\r\n"), battery.constData());
        QTRY_VERIFY_WITH_TIMEOUT(watch.still() && !watch.last().motors_on, wait_ms);
        QVERIFY(!watch.last().airborne);
        QCOMPARE(watch.heard, (QStringList{u"start"_s, u"takeoff"_s, u"emergency"_s, u"battery?"_s}));
    }

    // The drone follows the commands it took over their time: while it moves the watch tells where it is, a few
    // times a second, and once it has arrived the ticks stop.
    void the_drone_moves_over_the_commands_time() {
        DroneWatch watch;
        const auto link = open_practice(&watch.watch);
        QVERIFY(link);
        // A fresh drone on opening. (A watch tells the newest flight it was handed: one handed over before the
        // watch took the last is passed over.)
        QTRY_VERIFY_WITH_TIMEOUT(watch.still(), wait_ms);
        const DroneState first = watch.last();
        QVERIFY(!first.motors_on && !first.airborne);
        QCOMPARE(first.battery, 100.0);
        for (const QByteArray command : {"start", "takeoff", "cw 180 500", "forward 200 500", "up 100 500"}) {
            QVERIFY(link->write_line(command));
            QCOMPARE(next_answer(*link), QByteArray("instruction good!\r\n"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(watch.still() && qRound(watch.last().height) == 150, wait_ms);
        const DroneState& last = watch.last();
        QVERIFY(last.motors_on && last.airborne);
        QCOMPARE(qRound(last.height), 150);
        QCOMPARE(qRound(last.heading), 90);
        QCOMPARE(qRound(last.x), 100);
        QCOMPARE(qRound(last.y), 0);
        const auto on_the_way = [](const DroneMoment& m) { return m.moving && m.state.x > 1 && m.state.x < 99; };
        QVERIFY(std::any_of(watch.moments.begin(), watch.moments.end(), on_the_way));
    }

    // The stop one moment into a long move: the drone stays where it was, its motors off, on the ground, and
    // nothing ticks any more.
    void the_emergency_stop_leaves_the_drone_where_it_was() {
        DroneWatch watch;
        const auto link = open_practice(&watch.watch);
        QVERIFY(link);
        for (const QByteArray command : {"start", "takeoff", "forward 10 10000"}) {
            QVERIFY(link->write_line(command));
            QCOMPARE(next_answer(*link), QByteArray("instruction good!\r\n"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!watch.moments.empty() && watch.moments.back().moving, wait_ms);
        QVERIFY(link->write_line("emergency"));
        QTRY_VERIFY_WITH_TIMEOUT(watch.still() && !watch.last().motors_on, wait_ms);
        const DroneState stopped = watch.last();
        QVERIFY(!stopped.airborne);
        QCOMPARE(stopped.height, 0.0);
        QVERIFY2(stopped.y < 100, qPrintable(QString::number(stopped.y))); // the move would have ended at 100
        const DroneMoment later = watch.watch.flight().at(DroneFlight::Clock::now() + 60s);
        QCOMPARE(later.state.y, stopped.y);
        QVERIFY(!later.state.motors_on && !later.moving);
    }

    // Closed during a move, the link leaves a watch that forgets the drone: it no longer ticks.
    void a_forgotten_drone_no_longer_ticks() {
        DroneWatch watch;
        auto link = open_practice(&watch.watch);
        QVERIFY(link);
        for (const QByteArray command : {"takeoff", "forward 10 10000"})
            QVERIFY(link->write_line(command));
        QTRY_VERIFY_WITH_TIMEOUT(watch.watch.is_ticking(), wait_ms);
        link->close();
        watch.watch.forget();
        QVERIFY(!watch.watch.is_ticking());
        QVERIFY(!watch.watch.now().moving);
    }

    // A closed link fails what is asked of it; opening again finds a fresh drone on the ground.
    // With no command the battery still falls while the motors run, at the drone's own rate: a percent in 5 s.
    void the_battery_falls_between_commands() {
        DroneWatch watch;
        const auto link = open_practice(&watch.watch);
        QVERIFY(link);
        QVERIFY(link->write_line("start"));
        QCOMPARE(next_answer(*link), QByteArray("instruction good!\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!watch.moments.empty() && battery_percent(watch.last()) == 99, 3 * wait_ms);
        QCOMPARE(watch.heard, QStringList{u"start"_s});
        QVERIFY(watch.last().motors_on);
    }

    // Each lower level is told once, in order, also when a step passes over one; a new connection's full battery
    // starts them anew.
    void battery_levels_are_told_once_each() {
        DroneWatch watch;
        const auto hand_over = [&](double battery) {
            watch.watch.hand_over(flight_with_battery(battery));
            QVERIFY(
                QTest::qWaitFor([&] { return !watch.moments.empty() && watch.last().battery == battery; }, wait_ms));
        };
        for (const double battery : {25.0, 20.0, 19.0, 15.0, 10.0, 9.0})
            hand_over(battery);
        QCOMPARE(watch.levels, (QList<int>{int(BatteryLevel::low), int(BatteryLevel::very_low)}));
        watch.levels.clear();
        hand_over(100);
        hand_over(12);
        hand_over(0);
        QCOMPARE(watch.levels,
                 (QList<int>{int(BatteryLevel::low), int(BatteryLevel::very_low), int(BatteryLevel::empty)}));
    }

    void close_and_reconnect() {
        DroneWatch watch;
        auto link = open_practice(&watch.watch);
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
        QTRY_VERIFY_WITH_TIMEOUT(watch.still() && watch.last().airborne, wait_ms);

        link = open_practice(&watch.watch);
        QVERIFY(link);
        QVERIFY(link->write_line("land"));
        QCOMPARE(next_answer(*link), QByteArray("instruction good!\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(watch.still(), wait_ms);
        QVERIFY(!watch.last().airborne);
        QVERIFY(!watch.last().motors_on);
    }
};

QTEST_GUILESS_MAIN(TestPracticeDevice)
#include "test_practice_device.moc"
