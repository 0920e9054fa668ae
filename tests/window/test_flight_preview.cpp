/*
 * Checks the geometry behind the flight preview by calling its functions directly, without showing
 * a widget. For the segment numbers, command texts become queue items, plan_flight_path turns
 * these into a path, project_path lays it out for one view, and place_segment_numbers returns a
 * box for each drawn segment, which the distance helpers then measure. The other tests cover where
 * the drone's marker falls in each view and how the shown height moves over time during take-off,
 * landing and a fall.
 */
#include "flight/flight_path.h"
#include "window/flight_preview.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QList<QueueItem> items_of(const QStringList& commands) {
    QList<QueueItem> items;
    for (const QString& cmd : commands)
        items.append({cmd, 1.0, cmd});
    return items;
}

double distance(const QPointF& a, const QPointF& b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Finds the nearest point by projecting onto the line and clamping to its ends. From (0,0) to
// (10,0), the point (13,4) gives t = 1.3, clamped to 1, so the distance is measured to (10,0) and
// is 5.
double distance_to_segment(const QPointF& point, const QPointF& from, const QPointF& to) {
    const QPointF along = to - from;
    const double length_squared = QPointF::dotProduct(along, along);
    // A segment whose ends coincide, as a turn on the spot has, would divide by zero below.
    if (length_squared == 0)
        return distance(point, from);
    const double t = std::clamp(QPointF::dotProduct(point - from, along) / length_squared, 0.0, 1.0);
    return distance(point, from + along * t);
}

// On each axis at most one of the two differences is positive; the 0.0 covers a point between the
// edges. For a box from (0,0) to (10,10), the point (13,14) gives dx 3 and dy 4, so 5; a point
// inside gives 0.
double distance_to_rect(const QPointF& point, const QRectF& rect) {
    const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
    const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
    return std::hypot(dx, dy);
}

bool crosses(const DrawnSegment& segment, const QRectF& box) {
    // Covers a segment that lies wholly inside the box and so meets no side, and one without
    // length, for which the line test below finds no intersection.
    if (box.contains(segment.from) || box.contains(segment.to))
        return true;
    const QLineF line(segment.from, segment.to);
    const QList<QLineF> sides = {{box.topLeft(), box.topRight()},
                                 {box.topRight(), box.bottomRight()},
                                 {box.bottomRight(), box.bottomLeft()},
                                 {box.bottomLeft(), box.topLeft()}};
    // With both ends outside, the segment can only cross the box through a side. A bounded
    // intersection lies within both lines; one found only on their extensions does not count.
    return std::any_of(sides.begin(), sides.end(),
                       [&line](const QLineF& side) { return line.intersects(side) == QLineF::BoundedIntersection; });
}

// The shortest distance between a drawn segment and a box: 0 where the segment crosses the box.
double distance_between(const DrawnSegment& segment, const QRectF& box) {
    if (crosses(segment, box))
        return 0;
    // When the two do not cross, the shortest distance starts at an end of the segment or at a
    // corner of the box, so these six candidates are enough. For a segment from (0,0) to (100,0)
    // and a box 20 wide at (40,10), both ends are about 41 away, but the upper corners give the
    // true 10.
    double nearest = std::min(distance_to_rect(segment.from, box), distance_to_rect(segment.to, box));
    for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()})
        nearest = std::min(nearest, distance_to_segment(corner, segment.from, segment.to));
    return nearest;
}

// Names the segment's number and its box in failure messages, since one row checks many boxes.
QString described(const DrawnSegment& segment, const QRectF& box) {
    return u"number %1 at %2,%3 %4x%5"_s.arg(segment.line)
        .arg(box.x(), 0, 'f', 1)
        .arg(box.y(), 0, 'f', 1)
        .arg(box.width(), 0, 'f', 1)
        .arg(box.height(), 0, 'f', 1);
}

} // namespace

// The numbers of the flight preview's segments: each beside its segment, none over another or over the path.
class TestFlightPreview : public QObject {
    Q_OBJECT

private slots:
    void numbers_keep_clear_data() {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QSize>("view");
        // With true, a number left out fails the row. With false, numbers may be missing, but none
        // has to be.
        QTest::addColumn<bool>("all_placed");
        const QSize window_view(230, 170); // one view of the preview in the 1300 × 900 window
        const QSize smallest_view(100, 90);

        // Lines 9 and 10 once sat on each other where the drone comes down.
        const QStringList lesson{u"start"_s,          u"takeoff"_s,
                                 u"up 120 1000"_s,    u"forward 200 1500"_s,
                                 u"cw 90 1000"_s,     u"forward 150 1000"_s,
                                 u"INTERNAL_DELAY"_s, u"right 100 1000"_s,
                                 u"down 100 500"_s,   u"land"_s};
        QTest::newRow("a lesson") << lesson << window_view << true;
        // Short climbs: their numbers ran together ("2 3 4") beside one vertical line.
        QTest::newRow("short climbs") << QStringList{u"takeoff"_s,    u"up 20 1000"_s,       u"up 20 1000"_s,
                                                     u"up 20 1000"_s, u"forward 300 2000"_s, u"land"_s}
                                      << window_view << true;
        // Seen from above, the take-off and the turns are all at one point.
        QTest::newRow("turns on the spot") << QStringList{u"takeoff"_s,     u"cw 90 1000"_s,       u"cw 90 1000"_s,
                                                          u"ccw 90 1000"_s, u"forward 100 1000"_s, u"land"_s}
                                           << window_view << true;
        // The second round covers the first: every line of it has a twin with the same middle.
        QTest::newRow("a square twice") << QStringList{u"takeoff"_s,        u"forward 100 1000"_s,
                                                       u"right 100 1000"_s, u"back 100 1000"_s,
                                                       u"left 100 1000"_s,  u"forward 100 1000"_s,
                                                       u"right 100 1000"_s, u"back 100 1000"_s,
                                                       u"left 100 1000"_s,  u"land"_s}
                                        << window_view << true;
        // Twelve moves go over the same stretch, so their numbers compete for the room around one
        // line.
        QStringList back_and_forth{u"takeoff"_s};
        for (int i = 0; i < 6; ++i)
            back_and_forth << u"forward 150 1000"_s << u"back 150 1000"_s;
        back_and_forth << u"land"_s;
        QTest::newRow("back and forth") << back_and_forth << window_view << true;
        // Too many numbers for the room: some are left out, none is drawn over another.
        QStringList zigzag{u"takeoff"_s};
        // Each round adds three moves, 180 in all. The sideways steps cancel in pairs, right first
        // and then left, while the path goes on forward and up.
        for (int i = 0; i < 60; ++i)
            zigzag << u"forward 50 1000"_s << (i % 2 ? u"left 50 1000"_s : u"right 50 1000"_s) << u"up 10 1000"_s;
        QTest::newRow("a long zigzag in the smallest view") << zigzag << smallest_view << false;
        QTest::newRow("a lesson in the smallest view") << lesson << smallest_view << false;
        // Numbers of one, two and three digits crowding one another.
        QStringList thousand{u"takeoff"_s};
        const QStringList moves{u"forward 120 1000"_s, u"right 80 1000"_s, u"cw 90 1000"_s,   u"up 30 1000"_s,
                                u"back 60 1000"_s,     u"left 100 1000"_s, u"down 30 1000"_s, u"ccw 45 1000"_s};
        // The take-off already counts as one, so the first move taken is moves[1], "right 80
        // 1000". The loop stops at 999 commands and the landing makes it a thousand.
        while (thousand.size() < 999)
            thousand << moves[thousand.size() % moves.size()];
        thousand << u"land"_s;
        QTest::newRow("a thousand commands") << thousand << window_view << false;
    }
    // Places the numbers for both views of one path and checks each box against the bounds, its
    // own segment, the other boxes and every drawn segment.
    void numbers_keep_clear() {
        QFETCH(QStringList, commands);
        QFETCH(QSize, view);
        QFETCH(bool, all_placed);
        // The same metrics serve for placing and for checking, so the test follows whatever font
        // the system gives the application.
        const QFontMetricsF metrics(QApplication::font());
        const QRectF frame(QPointF(0, 0), view);
        // The path is laid out in a smaller area than the numbers may use. In a view of 230 by 170
        // the path has x from 18 to 212, the numbers from 2 to 228, so a number can stand in the
        // margin beside an outer segment.
        const QRectF area = frame.adjusted(18, metrics.height() + 6, -18, -18);
        const QRectF bounds = frame.adjusted(2, 2, -2, -2);
        const QList<PathSegment> path = plan_flight_path(items_of(commands));
        // The views crowd in different places: a climb shrinks to a point from above but is a line
        // from the side.
        for (const PreviewView side : {PreviewView::from_above, PreviewView::from_the_side}) {
            const QList<DrawnSegment> drawn = project_path(path, side, area);
            const QList<QRectF> numbers = place_segment_numbers(drawn, bounds, metrics);
            // Boxes and segments are matched by index, so a number left out must still have its
            // entry, as an empty box.
            QCOMPARE(numbers.size(), drawn.size());
            int placed = 0;
            for (qsizetype i = 0; i < numbers.size(); ++i) {
                const QRectF& box = numbers[i];
                if (box.isEmpty()) {
                    QVERIFY2(!all_placed, qPrintable(u"number %1 left out"_s.arg(drawn[i].line)));
                    continue;
                }
                ++placed;
                const QString where = described(drawn[i], box);
                QVERIFY2(bounds.contains(box), qPrintable(where));
                // A box narrower than its digits would pass the overlap checks while the drawn
                // text ran out of it.
                QVERIFY2(box.width() >= metrics.horizontalAdvance(QString::number(drawn[i].line)), qPrintable(where));
                // Close enough to tell which segment it names.
                QVERIFY2(distance_between(drawn[i], box) <= 30, qPrintable(where));
                for (qsizetype j = 0; j < numbers.size(); ++j) {
                    // Boxes that merely share an edge pass, as QRectF::intersects wants a common
                    // area.
                    if (j != i && !numbers[j].isEmpty())
                        QVERIFY2(!box.intersects(numbers[j]),
                                 qPrintable(where + u" over "_s + described(drawn[j], numbers[j])));
                }
                // The number's own segment is included: together with the limit above, a number
                // stands more than 2 pixels from its line, but at most 30.
                for (const DrawnSegment& segment : drawn) {
                    // Clear of a selected line (4 pixels wide), of a turn's circle (4 pixels around, the pen's
                    // width more) and of the take-off and landing triangles (6 pixels each way).
                    const double clearance = segment.from == segment.to ? 6 : 2;
                    QVERIFY2(distance_between(segment, box) > clearance,
                             qPrintable(where + u" on line %1"_s.arg(segment.line)));
                    // The triangle is taken as a square of 12 by 12 pixels around its point: the
                    // start of a take-off, the end of a landing.
                    if (segment.kind == PathSegment::Kind::take_off)
                        QVERIFY2(!box.intersects(QRectF(segment.from - QPointF(6, 6), QSizeF(12, 12))),
                                 qPrintable(where + u" on the take-off"_s));
                    if (segment.kind == PathSegment::Kind::landing)
                        QVERIFY2(!box.intersects(QRectF(segment.to - QPointF(6, 6), QSizeF(12, 12))),
                                 qPrintable(where + u" on the landing"_s));
                }
            }
            // Where numbers may be left out, placing none at all would otherwise pass.
            QVERIFY(placed > 0);
        }
    }

    // The titles and the legend keep their places: no number goes over them.
    void numbers_keep_off_the_areas_kept_clear() {
        const QFontMetricsF metrics(QApplication::font());
        const QList<PathSegment> path =
            plan_flight_path(items_of({u"takeoff"_s, u"forward 100 1000"_s, u"up 50 1000"_s, u"land"_s}));
        const QRectF frame(0, 0, 230, 170);
        const QList<DrawnSegment> drawn =
            project_path(path, PreviewView::from_the_side, frame.adjusted(18, metrics.height() + 6, -18, -18));
        // Stands for the titles and the legend. It covers half of the view, so numbers that would
        // go there must move down or be left out.
        const QRectF upper_half(0, 0, 230, 85);
        const QList<QRectF> numbers = place_segment_numbers(drawn, frame.adjusted(2, 2, -2, -2), metrics, {upper_half});
        // At least one number must be placed, or the loop below would pass on empty boxes alone.
        QVERIFY(std::any_of(numbers.begin(), numbers.end(), [](const QRectF& box) { return !box.isEmpty(); }));
        for (const QRectF& box : numbers)
            QVERIFY(box.isEmpty() || !box.intersects(upper_half));
    }

    // The drone's marker: from above its x goes right and its y up, from the side its y right and its height up,
    // both about the plane's point drawn at the centre.
    void a_pose_lies_where_its_view_shows_it_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("height");
        QTest::addColumn<PreviewView>("view");
        QTest::addColumn<QPointF>("expected");
        // The test draws the plane's point (10,20) at (100,50) with a scale of 2, so a drone at
        // that point lies right at the centre. Its height plays no part from above.
        QTest::newRow("above, at the origin") << 10.0 << 20.0 << 0.0 << PreviewView::from_above << QPointF(100, 50);
        // 30 to the right of the origin and 50 ahead: 100 + 30 * 2 = 160 and 50 - 50 * 2 = -50.
        // The sign turns because y grows downwards on the screen. The result may lie outside the
        // view; nothing is clamped.
        QTest::newRow("above, right and ahead")
            << 40.0 << 70.0 << 100.0 << PreviewView::from_above << QPointF(160, -50);
        QTest::newRow("above, left and behind")
            << -20.0 << -30.0 << 100.0 << PreviewView::from_above << QPointF(40, 150);
        // From the side the origin is y 20 and height 30: the drone's y matches it, and a height
        // of 0 gives 50 + 30 * 2 = 110. The x of 99 must have no effect.
        QTest::newRow("side, on the ground") << 99.0 << 20.0 << 0.0 << PreviewView::from_the_side << QPointF(100, 110);
        // 100 + (45 - 20) * 2 = 150 and 50 - (100 - 30) * 2 = -90.
        QTest::newRow("side, ahead and high")
            << 0.0 << 45.0 << 100.0 << PreviewView::from_the_side << QPointF(150, -90);
    }

    void a_pose_lies_where_its_view_shows_it() {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, height);
        QFETCH(PreviewView, view);
        QFETCH(QPointF, expected);
        DronePose pose;
        pose.x = x;
        pose.y = y;
        pose.height = height;
        pose.heading = 90; // the heading moves no marker
        // The origin is given in the plane of the view: x and y from above, y and height from the
        // side.
        const QPointF origin = view == PreviewView::from_above ? QPointF(10, 20) : QPointF(20, 30);
        QCOMPARE(drone_in_view(pose, view, ViewScale{QPointF(100, 50), origin, 2}), expected);
    }

    // Take-off, landing and the emergency stop happen at once in the drone's time model; the view shows the way
    // between: a climb and a landing steadily, a fall speeding up. A move that keeps the drone in the air is drawn
    // as it is.
    void take_off_landing_and_fall_are_seen_on_the_way_data() {
        // These commands bring a fresh drone state to where the tested command finds it.
        QTest::addColumn<QStringList>("before_commands");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("seen_on_the_way");
        QTest::addColumn<bool>("falling");
        QTest::newRow("take-off") << QStringList{u"start"_s} << u"takeoff"_s << true << false;
        QTest::newRow("landing") << QStringList{u"start"_s, u"takeoff"_s} << u"land"_s << true << false;
        QTest::newRow("emergency stop") << QStringList{u"start"_s, u"takeoff"_s} << u"emergency"_s << true << true;
        // Switching the motors off in the air counts as a fall, just as the emergency stop does.
        QTest::newRow("motors off in the air") << QStringList{u"start"_s, u"takeoff"_s} << u"off"_s << true << true;
        // The height changes here, but the drone is in the air before and after, so no change of
        // its own is expected.
        QTest::newRow("up in the air") << QStringList{u"start"_s, u"takeoff"_s} << u"up 100 1000"_s << false << false;
        QTest::newRow("motors on, on the ground") << QStringList{} << u"start"_s << false << false;
    }

    // Applies the command to a copy of the state, asks height_change for the way between the two
    // heights, and samples it at the start, the middle and the end.
    void take_off_landing_and_fall_are_seen_on_the_way() {
        QFETCH(QStringList, before_commands);
        QFETCH(QString, command);
        QFETCH(bool, seen_on_the_way);
        QFETCH(bool, falling);
        DroneState before;
        for (const QString& cmd : before_commands)
            apply_planned_command(before, cmd);
        // The copy keeps the earlier state intact, as height_change compares the two.
        DroneState after = before;
        apply_planned_command(after, command);
        // A fixed moment is enough: height_at is given its time, so the test never waits for the
        // clock.
        const HeightChange::Clock::time_point at{std::chrono::seconds(100)};
        const std::optional<HeightChange> change = height_change(before.height, before, after, at);
        QCOMPARE(change.has_value(), seen_on_the_way);
        // The rows that expect no change end here; below, the optional holds a value.
        if (!change)
            return;
        QCOMPARE(change->falling, falling);
        // A much shorter change would be over before anyone could see it.
        QVERIFY(change->duration > std::chrono::milliseconds(100));
        // Both ends must match exactly, or the marker would jump when the change begins or ends.
        QCOMPARE(change->height_at(at), before.height);
        QCOMPARE(change->height_at(at + change->duration), after.height);
        const double halfway = change->height_at(at + change->duration / 2);
        const double steady = (before.height + after.height) / 2;
        // A fall starts slowly, so at half time the drone must still be above the mean of the two
        // heights: falling from 100 to 0, anything between 50 and 100 passes. A climb or landing
        // must be within 1 of the mean.
        if (falling)
            QVERIFY2(halfway > steady && halfway < before.height, qPrintable(QString::number(halfway)));
        else
            QVERIFY(std::abs(halfway - steady) < 1);
    }
};

// Unlike a test without a GUI, this one needs the application object, as the numbers are measured
// with QApplication::font().
QTEST_MAIN(TestFlightPreview)
#include "test_flight_preview.moc"
