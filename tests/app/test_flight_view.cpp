#include "tests/support/controller_harness.h"

#include "flight/rehearsal.h"
#include "i18n/language_table.h"
#include "practice/practice_drone_watch.h"
#include "window/flight_preview.h"

#include <QComboBox>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

FlightPreview* flight_view(const ControllerHarness& h) {
    return h.widget<FlightPreview>(u"flight_preview"_s);
}

// Presses a command button in RC mode until the press is taken: a press less than 0.2 s after the last accepted
// one is refused without a trace.
bool fly(ControllerHarness& h, const QString& button) {
    return QTest::qWaitFor(
        [&] {
            h.click(button);
            return h.controller->session().command_in_flight();
        },
        5000);
}

bool take_off(ControllerHarness& h) {
    for (const QString& button : {u"start_btn"_s, u"takeoff_btn"_s}) {
        if (!fly(h, button) || !h.wait_until_idle())
            return false;
    }
    return true;
}

// Where the view drew the drone's marker against where the pose it drew lies in each view.
bool marker_matches_pose(const FlightPreview& view) {
    for (const PreviewView side : {PreviewView::from_above, PreviewView::from_the_side}) {
        const std::optional<QPointF> marker = view.drawn_marker(side);
        if (!marker || *marker != drone_in_view(view.drawn_pose(), side, view.drawn_scale(side)))
            return false;
    }
    return true;
}

QList<QTimer*> running_timers(const ControllerHarness& h) {
    QList<QTimer*> running;
    for (QTimer* timer : h.window->findChildren<QTimer*>())
        if (timer->isActive())
            running.append(timer);
    return running;
}

QString timer_names(const QList<QTimer*>& timers) {
    QStringList names;
    for (const QTimer* timer : timers)
        names.append(timer->parent()->metaObject()->className() + u"/"_s + timer->objectName());
    return names.join(u", "_s);
}

} // namespace

// The drone in the flight view: the practice drone where it is, or where the commands sent put a real one.
class TestFlightView : public QObject {
    Q_OBJECT

private slots:
    void init() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

    // A six-metre flight forward, seen at a quarter, half and three quarters of the way: each time the view drew the
    // practice drone's state at the moment it drew, its marker where that state lies, and the plan stays drawn.
    void draws_the_practice_drone_where_it_is() {
        ControllerHarness h;
        h.window->show();
        QVERIFY(h.connect_to(u"simulator"_s));
        FlightPreview* view = flight_view(h);
        QVERIFY(view->is_following());
        QCOMPARE(view->drone_source(), DroneSource::measured);
        QVERIFY(take_off(h));
        QTRY_COMPARE(view->drawn_pose().height, DroneModel::takeoff_height);
        h.enter(u"power_entry"_s, u"100"_s);
        h.enter(u"time_entry"_s, u"6000"_s);
        QVERIFY(fly(h, u"forward_btn"_s));
        const double distance = 600;
        const PracticeDroneWatch& practice = h.controller->practice_drone();
        for (const double part : {0.25, 0.5, 0.75}) {
            QTRY_VERIFY_WITH_TIMEOUT(view->drawn_pose().y >= part * distance, 10000);
            QCOMPARE(view->drawn_moment(), practice.flight().at(view->drawn_at()));
            QCOMPARE(view->drawn_pose(), static_cast<const DronePose&>(view->drawn_moment().state));
            QVERIFY(marker_matches_pose(*view));
            QCOMPARE(view->drawn_pose().x, 0.0);
            QCOMPARE(view->drawn_pose().height, DroneModel::takeoff_height);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!view->is_animating(), 10000);
        QCOMPARE(view->drawn_pose().y, distance);
        QVERIFY(marker_matches_pose(*view));
        QVERIFY(view->trail_length() > 3); // the ground, the climb, the way ahead
    }

    // The stop catches the drone on its way: it comes down where it was, motors off, and the view then rests.
    void an_emergency_stop_drops_the_drone_where_it_was() {
        ControllerHarness h;
        h.window->show();
        QVERIFY(h.connect_to(u"simulator"_s));
        FlightPreview* view = flight_view(h);
        QVERIFY(take_off(h));
        h.enter(u"time_entry"_s, u"10000"_s);
        QVERIFY(fly(h, u"forward_btn"_s));
        QTRY_VERIFY(view->drawn_pose().y > 20);
        h.click(u"emergency_btn"_s);
        QVERIFY(h.wait_until_idle());
        const DroneState stopped = h.controller->practice_drone().flight().destination();
        QVERIFY(!stopped.motors_on && !stopped.airborne);
        QTRY_VERIFY(!view->is_animating());
        QCOMPARE(view->drawn_pose().height, 0.0);
        QCOMPARE(view->drawn_pose().y, stopped.y);
        QVERIFY(stopped.y > 20 && stopped.y < 2000);
        QVERIFY(marker_matches_pose(*view));
        const ViewScale side = view->drawn_scale(PreviewView::from_the_side);
        QCOMPARE(view->drawn_marker(PreviewView::from_the_side)->y(), side(QPointF(0, 0)).y()); // on the ground
    }

    // In RC mode, with nothing in the list, the view shows the drone; once it is still, no timer of the window runs,
    // and after the disconnect the drone is gone from the view.
    void rc_mode_shows_the_drone_and_rests_while_still() {
        ControllerHarness h;
        h.window->show();
        QVERIFY(h.controller->session().is_rc_mode());
        FlightPreview* view = flight_view(h);
        QVERIFY(view->path().isEmpty());
        QVERIFY(!view->is_following());
        QVERIFY(h.connect_to(u"simulator"_s));
        QTRY_VERIFY(view->drawn_marker(PreviewView::from_above).has_value());
        QVERIFY(take_off(h));
        h.enter(u"time_entry"_s, u"1000"_s);
        QVERIFY(fly(h, u"cw_btn"_s));
        QTRY_VERIFY(view->is_animating());
        QVERIFY(h.wait_until_idle());
        QTRY_VERIFY(!view->is_animating());
        QTRY_VERIFY2(running_timers(h).isEmpty(), qPrintable(timer_names(running_timers(h))));
        QVERIFY(view->drawn_pose().heading > 0);

        h.dialogs->next_airborne_choice = Dialogs::AirborneChoice::emergency_stop; // the drone is in the air
        h.click(u"conn_btn"_s);
        QVERIFY(!view->is_following());
        QTRY_VERIFY(!view->drawn_marker(PreviewView::from_above).has_value());
    }

    // A controller on a port tells no position: the view shows the drone where the commands sent put it, called an
    // estimate in the language in use; the emergency stop brings the estimate down where it was.
    void a_real_controller_shows_an_estimate() {
        ControllerHarness h;
        h.window->show();
        QVERIFY(h.connect_sim());
        FlightPreview* view = flight_view(h);
        QVERIFY(view->is_following());
        QCOMPARE(view->drone_source(), DroneSource::reckoned);
        QVERIFY(take_off(h));
        QTRY_COMPARE(view->drawn_pose().height, DroneModel::takeoff_height);
        h.enter(u"power_entry"_s, u"100"_s);
        h.enter(u"time_entry"_s, u"3000"_s);
        QVERIFY(fly(h, u"right_btn"_s));
        QTRY_VERIFY(view->drawn_pose().x > 50);
        QVERIFY(marker_matches_pose(*view));
        QTRY_COMPARE_WITH_TIMEOUT(view->drawn_pose().x, 300.0, 10000);
        QTRY_VERIFY(!view->is_animating());

        for (const QString& language : {u"KO"_s, u"EN"_s}) {
            h.controller->change_lang(language);
            QCOMPARE(view->drone_legend(), u"◌ "_s + language_table()[language][u"pv_estimate"_s]);
        }
        h.click(u"emergency_btn"_s);
        QTRY_VERIFY(!view->is_animating() && view->drawn_pose().height == 0.0);
        QCOMPARE(view->drawn_pose().x, 300.0);
    }
    // A rehearsal shows its own drone in the flight view and in the class view's, while the controller's estimate
    // stays still; after the end its drone stays in view until the controller is sent something again.
    void a_rehearsal_shows_its_own_drone() {
        ControllerHarness h;
        h.window->show();
        QVERIFY(h.connect_sim());
        FlightPreview* view = flight_view(h);
        FlightPreview* class_view = h.widget<FlightPreview>(u"class_flight_view"_s);
        QCOMPARE(view->drone_source(), DroneSource::reckoned);
        h.click(u"mode_que_btn"_s);
        for (const QString& cmd : {u"start"_s, u"takeoff"_s, u"forward 100 1000"_s})
            h.controller->command_list().append({cmd, cmd == u"takeoff"_s ? 3.0 : 0.5, cmd.section(u' ', 0, 0)});
        h.widget<QComboBox>(u"rehearse_speed"_s)->setCurrentIndex(2);
        h.click(u"rehearse_btn"_s);
        QTRY_VERIFY(h.controller->rehearsal().is_running());
        QCOMPARE(view->drone_source(), DroneSource::measured);
        QVERIFY(class_view->is_following());
        QCOMPARE(class_view->drone_source(), DroneSource::measured);
        QTRY_VERIFY_WITH_TIMEOUT(!h.controller->rehearsal().is_running(), 20000);
        QTRY_VERIFY(!view->is_animating());
        QVERIFY(view->drawn_pose().y > 0);
        QCOMPARE(view->drawn_pose().y, h.controller->rehearsal().flight().destination().y);
        QCOMPARE(view->drone_source(), DroneSource::measured);
        QVERIFY(h.received().isEmpty());

        h.click(u"emergency_btn"_s);
        QCOMPARE(view->drone_source(), DroneSource::reckoned);
        QCOMPARE(class_view->drone_source(), DroneSource::reckoned);
        QTRY_COMPARE(view->drawn_pose().y, 0.0);
    }
};

QTEST_MAIN(TestFlightView)
#include "test_flight_view.moc"
