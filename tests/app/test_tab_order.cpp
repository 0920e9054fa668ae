#include "tests/support/controller_harness.h"
#include "tests/support/window_keys.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The widgets the focus visits from start on, by name, pressing key on the focus each time, until it comes back.
QStringList walk(QWidget* start, Qt::Key key) {
    QStringList visited{start->objectName()};
    for (int step = 0; step < 100; ++step) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QWidget* now = QApplication::focusWidget();
        if (now == start)
            return visited;
        visited.append(now ? now->objectName() : u"(none)"_s);
    }
    visited.append(u"(the focus never came back)"_s);
    return visited;
}

QStringList reversed(QStringList names) {
    std::reverse(names.begin() + 1, names.end());
    return names;
}

} // namespace

// Tab goes through the window as it reads: the left panel from top to bottom, each row from left to right (the
// centre of each lever between its left and right arrows), then the right panel. Disabled controls are passed.
class TestTabOrder : public QObject {
    Q_OBJECT

private slots:
    void tab_follows_the_layout_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("not connected, RC mode")
            << u"offline"_s
            << QStringList{"port_entry",    "conn_btn",     "refresh_btn", "emergency_btn", "log_display",
                           "mode_inst_btn", "mode_que_btn", "que_listbox", "rehearse_speed"};
        QTest::newRow("connected, Coding mode with a list")
            << u"coding"_s
            << QStringList{"conn_btn",      "power_slider",   "power_entry",  "time_slider", "time_entry",
                           "emergency_btn", "start_btn",      "stop_btn",     "takeoff_btn", "land_btn",
                           "up_btn",        "ccw_btn",        "speed_btn",    "cw_btn",      "down_btn",
                           "forward_btn",   "left_btn",       "hover_btn",    "right_btn",   "back_btn",
                           "headless_btn",  "battery_btn",    "led_btn",      "gyro_btn",    "bind_btn",
                           "log_display",   "mode_inst_btn",  "mode_que_btn", "que_listbox", "run_que_btn",
                           "rehearse_btn",  "rehearse_speed", "clear_que_btn"};
    }
    void tab_follows_the_layout() {
        QFETCH(QString, setting);
        QFETCH(QStringList, order);
        ControllerHarness h;
        if (setting == u"coding"_s) {
            QVERIFY(h.connect_sim());
            h.click(u"mode_que_btn"_s);
            h.click(u"land_btn"_s);
        }
        QWidget* first = h.widget(order.constFirst());
        focus(h.window.get(), first);

        QCOMPARE(walk(first, Qt::Key_Tab), order);
        QCOMPARE(walk(first, Qt::Key_Backtab), reversed(order));
    }
};

QTEST_MAIN(TestTabOrder)
#include "test_tab_order.moc"
