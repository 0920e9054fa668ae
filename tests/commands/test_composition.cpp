/*
 * Checks how a pressed button becomes a Composition: the command string, the wait in seconds,
 * whether a timer is shown, and the texts for the button and the log. The table rows pass an
 * action, a move flag, a delay, a power and a time to compose_command and compare the fields that
 * come back. Moves and hovering take their wait from the time, other actions from the delay or a
 * value of their own. Further tests vary the language table and put line feeds into the texts.
 */
#include "commands/composition.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. The
// names must keep matching, and both must stay private slots to be found.
class TestComposition : public QObject {
    Q_OBJECT

private slots:
    void every_button_data();
    void every_button();
    void descriptions_follow_the_language_data();
    void descriptions_follow_the_language();
    void line_feeds_in_a_text_become_blanks();
};

// In each row the values before the bare // are the arguments of compose_command, and those after
// it are the expected fields.
void TestComposition::every_button_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("is_move");
    QTest::addColumn<double>("delay");
    QTest::addColumn<int>("p");
    QTest::addColumn<int>("t");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<double>("wait");
    QTest::addColumn<bool>("show_timer");
    QTest::addColumn<QString>("btn_disp");
    QTest::addColumn<QString>("log_desc");

    QTest::newRow("start") << u"start"_s << false << 0.5 << 200 << 1000 //
                           << u"start"_s << 0.5 << false << u"Start"_s << u"Start"_s;
    // A delay of 0.5 is raised to 1.5 for off, while the next row's 2.5 is kept: 1.5 acts as a
    // lower bound, not as a fixed wait.
    QTest::newRow("stop sends off") << u"off"_s << false << 0.5 << 200 << 1000 //
                                    << u"off"_s << 1.5 << false << u"OFF"_s << u"OFF"_s;
    QTest::newRow("off takes a longer delay") << u"off"_s << false << 2.5 << 200 << 1000 //
                                              << u"off"_s << 2.5 << false << u"OFF"_s << u"OFF"_s;
    // The wait is 7.0 although the delay passed in is 1.5, so take-off does not simply use the
    // caller's delay.
    QTest::newRow("takeoff") << u"takeoff"_s << false << 1.5 << 200 << 1000 //
                             << u"takeoff"_s << 7.0 << true << u"Takeoff"_s << u"Takeoff"_s;
    QTest::newRow("land") << u"land"_s << false << 1.5 << 200 << 1000 //
                          << u"land"_s << 1.5 << true << u"Land"_s << u"Land"_s;
    // Up is sent with 60 % of the power: 200 becomes 120. The log shows the reduced figure, the
    // one in the command, and the wait is 1000 ms / 1000 = 1.0 s.
    QTest::newRow("up 200") << u"up"_s << true << 0.5 << 200 << 1000 //
                            << u"up 120 1000"_s << 1.0 << true << u"Up"_s << u"Up (120, 1000ms)"_s;
    // 21 * 0.6 is 12.6 and the fraction is dropped, so 21 and the 20 of the next row both send 12.
    // Rounding to the nearest would give 13 here.
    QTest::newRow("up 21 truncates") << u"up"_s << true << 0.5 << 21 << 300 //
                                     << u"up 12 300"_s << 0.3 << true << u"Up"_s << u"Up (12, 300ms)"_s;
    QTest::newRow("up 20") << u"up"_s << true << 0.5 << 20 << 100 //
                           << u"up 12 100"_s << 0.1 << true << u"Up"_s << u"Up (12, 100ms)"_s;
    QTest::newRow("up 500") << u"up"_s << true << 0.5 << 500 << 10000 //
                            << u"up 300 10000"_s << 10.0 << true << u"Up"_s << u"Up (300, 10000ms)"_s;
    // Down keeps the full 200; the reduction applies to up and not to its opposite.
    QTest::newRow("down unchanged") << u"down"_s << true << 0.5 << 200 << 1000 //
                                    << u"down 200 1000"_s << 1.0 << true << u"Down"_s << u"Down (200, 1000ms)"_s;
    QTest::newRow("ccw") << u"ccw"_s << true << 0.5 << 21 << 2500 //
                         << u"ccw 21 2500"_s << 2.5 << true << u"CCW"_s << u"CCW (21, 2500ms)"_s;
    QTest::newRow("cw") << u"cw"_s << true << 0.5 << 500 << 100 //
                        << u"cw 500 100"_s << 0.1 << true << u"CW"_s << u"CW (500, 100ms)"_s;
    QTest::newRow("forward") << u"forward"_s << true << 0.5 << 80 << 1500 //
                             << u"forward 80 1500"_s << 1.5 << true << u"Forward"_s << u"Forward (80, 1500ms)"_s;
    QTest::newRow("back") << u"back"_s << true << 0.5 << 300 << 700 //
                          << u"back 300 700"_s << 0.7 << true << u"Back"_s << u"Back (300, 700ms)"_s;
    QTest::newRow("left") << u"left"_s << true << 0.5 << 150 << 1001 //
                          << u"left 150 1001"_s << 1.001 << true << u"Left"_s << u"Left (150, 1001ms)"_s;
    QTest::newRow("right") << u"right"_s << true << 0.5 << 499 << 9900 //
                           << u"right 499 9900"_s << 9.9 << true << u"Right"_s << u"Right (499, 9900ms)"_s;
    QTest::newRow("speed") << u"speed 2"_s << false << 0.5 << 200 << 1000 //
                           << u"speed 2"_s << 0.5 << false << u"SPEED 2"_s << u"SPEED 2"_s;
    // Hovering passes is_move as false and still waits for t, 2000 ms, instead of the delay of
    // 0.5. Its log text names the time but no power.
    QTest::newRow("hover") << u"hover"_s << false << 0.5 << 200 << 2000 //
                           << u"INTERNAL_DELAY"_s << 2.0 << true << u"Hovering"_s << u"Hovering (2000ms)"_s;
    // 1001 ms must survive as 1.001 s, with no rounding to 50 ms steps at this stage.
    QTest::newRow("hover keeps the typed time")
        << u"hover"_s << false << 0.5 << 200 << 1001 //
        << u"INTERNAL_DELAY"_s << 1.001 << true << u"Hovering"_s << u"Hovering (1001ms)"_s;
    // The delay of 0.5 comes back as 1.0 here and in the battery, led and gyro rows, whereas start
    // and speed keep their 0.5.
    QTest::newRow("headless") << u"headless"_s << false << 0.5 << 200 << 1000 //
                              << u"headless"_s << 1.0 << false << u"Headless"_s << u"Headless"_s;
    QTest::newRow("battery") << u"battery?"_s << false << 0.5 << 200 << 1000 //
                             << u"battery?"_s << 1.0 << false << u"BATTERY?"_s << u"BATTERY?"_s;
    QTest::newRow("led") << u"funled"_s << false << 0.5 << 200 << 1000 //
                         << u"funled"_s << 1.0 << false << u"FUNLED"_s << u"FUNLED"_s;
    QTest::newRow("gyro") << u"gyroreset"_s << false << 0.5 << 200 << 1000 //
                          << u"gyroreset"_s << 1.0 << false << u"GYRORESET"_s << u"GYRORESET"_s;
    QTest::newRow("bind") << u"mapping_start"_s << false << 3.0 << 200 << 1000 //
                          << u"mapping_start"_s << 3.0 << false << u"MAPPING_START"_s << u"MAPPING_START"_s;
}

void TestComposition::every_button() {
    QFETCH(QString, action);
    QFETCH(bool, is_move);
    QFETCH(double, delay);
    QFETCH(int, p);
    QFETCH(int, t);

    const Composition c = compose_command(action, is_move, delay, p, t, language_table()[u"EN"_s]);

    QTEST(c.cmd, "cmd");
    // QTEST compares doubles with a small relative tolerance, so a wait such as 0.3 need not match
    // bit for bit.
    QTEST(c.wait, "wait");
    QTEST(c.show_timer, "show_timer");
    QTEST(c.btn_disp, "btn_disp");
    QTEST(c.log_desc, "log_desc");
}

void TestComposition::descriptions_follow_the_language_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("is_move");
    QTest::addColumn<QString>("log_desc");

    QTest::newRow("KO up") << u"KO"_s << u"up"_s << true << u"상승 (120, 1000ms)"_s;
    QTest::newRow("JA hover") << u"JA"_s << u"hover"_s << false << u"ホバリング (1000ms)"_s;
    QTest::newRow("VI ccw") << u"VI"_s << u"ccw"_s << true << u"Xoay trái (200, 1000ms)"_s;
    QTest::newRow("ZH takeoff") << u"ZH"_s << u"takeoff"_s << false << u"起飞"_s;
    // OFF is expected in Korean too, so this text does not change with the language.
    QTest::newRow("KO off stays OFF") << u"KO"_s << u"off"_s << false << u"OFF"_s;
    QTest::newRow("JA battery in capitals") << u"JA"_s << u"battery?"_s << false << u"BATTERY?"_s;
}

void TestComposition::descriptions_follow_the_language() {
    QFETCH(QString, code);
    QFETCH(QString, action);
    QFETCH(bool, is_move);
    const Composition c = compose_command(action, is_move, 0.5, 200, 1000, language_table()[code]);
    QTEST(c.log_desc, "log_desc");
}

void TestComposition::line_feeds_in_a_text_become_blanks() {
    // The table holds a single entry, for up, so the second command below finds no text of its own
    // and falls back to the action in capitals.
    const TextTable d{{u"up"_s, u"Climb\nfast"_s}};
    const Composition up = compose_command(u"up"_s, true, 0.5, 200, 1000, d);
    QCOMPARE(up.btn_disp, u"Climb fast"_s);
    QCOMPARE(up.log_desc, u"Climb fast (120, 1000ms)"_s);

    // The fallback text needs the same treatment as a table entry: the line feed inside the action
    // becomes a blank.
    const Composition custom = compose_command(u"flip\nleft"_s, false, 0.5, 200, 1000, d);
    QCOMPARE(custom.btn_disp, u"FLIP LEFT"_s);
}

QTEST_APPLESS_MAIN(TestComposition)
#include "test_composition.moc"
