/*
 * Checks the segments plan_flight_path() derives from a command list, both against expected text
 * and against DroneModel. Each table row goes through items_of() to become a queue, is planned,
 * and comes back through described() as strings, so a mismatch can be read directly. The last test
 * bypasses the text: it feeds the same commands to a DroneModel and compares the final poses as
 * values.
 */
#include "flight/flight_path.h"
#include "practice/drone_model.h"

#include <QtTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Every item gets the same wait of 1.0, yet "forward 100 1500" is expected to cover 150: distance
// comes from the command's own milliseconds, not from the wait.
QList<QueueItem> items_of(const QStringList& commands) {
    QList<QueueItem> items;
    for (const QString& cmd : commands)
        items.append({cmd, 1.0, cmd});
    return items;
}

// A segment as the table writes it: "line kind x,y,height@heading" for where it ends.
QString described(const PathSegment& segment) {
    // A kind missing here yields an empty string from value(), so its row fails on the text rather
    // than crashing.
    static const QHash<PathSegment::Kind, QString> kinds{{PathSegment::Kind::take_off, u"takeoff"_s},
                                                         {PathSegment::Kind::travel, u"travel"_s},
                                                         {PathSegment::Kind::turn, u"turn"_s},
                                                         {PathSegment::Kind::landing, u"landing"_s}};
    // Rounding to a whole number hides the tiny remainders of sines and cosines, and a value just
    // below zero prints as 0, not -0.
    const auto whole = [](double value) { return QString::number(std::lround(value)); };
    const DronePose& to = segment.to;
    return u"%1 %2 %3,%4,%5@%6"_s.arg(segment.line)
        .arg(kinds.value(segment.kind), whole(to.x), whole(to.y), whole(to.height), whole(to.heading));
}

} // namespace

// The planned flight of a list, drawn by the preview: the motion model the controller simulator follows.
class TestFlightPath : public QObject {
    Q_OBJECT

private slots:
    void path_of_a_list_data() {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("segments");

        QTest::newRow("empty") << QStringList{} << QStringList{};
        QTest::newRow("nothing moves on the ground")
            << QStringList{u"start"_s, u"forward 100 1000"_s, u"INTERNAL_DELAY"_s, u"speed 2"_s} << QStringList{};
        QTest::newRow("up and down") << QStringList{u"takeoff"_s, u"up 120 1000"_s, u"INTERNAL_DELAY"_s, u"land"_s}
                                     << QStringList{u"1 takeoff 0,0,100@0"_s, u"2 travel 0,0,220@0"_s,
                                                    u"4 landing 0,0,0@0"_s};
        // At heading 90 forward adds to x: 100 * 1500 / 1000 = 150, while y stays 200.
        QTest::newRow("a square's corner")
            << QStringList{u"takeoff"_s, u"forward 200 1000"_s, u"cw 90 1000"_s, u"forward 100 1500"_s, u"land"_s}
            << QStringList{u"1 takeoff 0,0,100@0"_s, u"2 travel 0,200,100@0"_s, u"3 turn 0,200,100@90"_s,
                           u"4 travel 150,200,100@90"_s, u"5 landing 150,200,0@90"_s};
        QTest::newRow("sideways and back")
            << QStringList{u"takeoff"_s, u"right 50 2000"_s, u"back 100 1000"_s, u"left 100 1000"_s}
            << QStringList{u"1 takeoff 0,0,100@0"_s, u"2 travel 100,0,100@0"_s, u"3 travel 100,-100,100@0"_s,
                           u"4 travel 0,-100,100@0"_s};
        // A left turn from 0 wraps to 270. Without headless, the forward would then end at x -100
        // instead of y 100.
        QTest::newRow("headless keeps forward where it was")
            << QStringList{u"takeoff"_s, u"headless"_s, u"ccw 90 1000"_s, u"forward 100 1000"_s}
            << QStringList{u"1 takeoff 0,0,100@0"_s, u"3 turn 0,0,100@270"_s, u"4 travel 0,100,100@270"_s};
        // 100 - 500 would be -400; the height is held at 0 and the segment remains a travel, not a
        // landing.
        QTest::newRow("down stops at the ground") << QStringList{u"takeoff"_s, u"down 500 1000"_s}
                                                  << QStringList{u"1 takeoff 0,0,100@0"_s, u"2 travel 0,0,0@0"_s};
        QTest::newRow("an emergency and off bring it down")
            << QStringList{u"takeoff"_s, u"emergency"_s, u"takeoff"_s, u"off"_s}
            << QStringList{u"1 takeoff 0,0,100@0"_s, u"2 landing 0,0,0@0"_s, u"3 takeoff 0,0,100@0"_s,
                           u"4 landing 0,0,0@0"_s};
        // Refused in turn: a zero rate, a missing duration, a doubled space, and 1001, which would
        // otherwise show as a move of 10.
        QTest::newRow("a movement the controller refuses goes nowhere")
            << QStringList{u"takeoff"_s, u"up 0 1000"_s, u"up 120"_s, u"up  120 1000"_s, u"forward 1001 10"_s}
            << QStringList{u"1 takeoff 0,0,100@0"_s};
        QTest::newRow("a second takeoff in the air changes nothing")
            << QStringList{u"takeoff"_s, u"up 100 1000"_s, u"takeoff"_s}
            << QStringList{u"1 takeoff 0,0,100@0"_s, u"2 travel 0,0,200@0"_s};
    }

    void path_of_a_list() {
        QFETCH(QStringList, commands);
        QFETCH(QStringList, segments);
        QStringList planned;
        for (const PathSegment& segment : plan_flight_path(items_of(commands)))
            planned.append(described(segment));
        QCOMPARE(planned, segments);
    }

    // The preview and the simulator share one model: a list ends where the simulated drone ends.
    void the_plan_ends_where_the_simulated_drone_ends() {
        // The turn by 45 degrees makes later positions fractional, and the closing down moves the
        // drone, so the last segment holds the final pose.
        const QStringList commands{u"start"_s,         u"takeoff"_s,      u"forward 120 1500"_s, u"cw 45 1000"_s,
                                   u"right 80 1000"_s, u"headless"_s,     u"ccw 30 3000"_s,      u"back 60 2000"_s,
                                   u"gyroreset"_s,     u"left 200 500"_s, u"up 90 1000"_s,       u"down 40 500"_s};
        DroneModel model;
        for (const QString& command : commands)
            QCOMPARE(model.apply(command), std::optional<QString>(sim_answer_good));
        const QList<PathSegment> path = plan_flight_path(items_of(commands));
        // constLast() needs a non-empty list; QVERIFY leaves the test before that call.
        QVERIFY(!path.isEmpty());
        QCOMPARE(static_cast<const DronePose&>(model.state()), path.constLast().to);
    }
};

QTEST_GUILESS_MAIN(TestFlightPath)
#include "test_flight_path.moc"
