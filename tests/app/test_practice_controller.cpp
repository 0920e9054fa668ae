#include "tests/support/controller_harness.h"

#include "i18n/language_table.h"
#include "practice/practice_drone_watch.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QLabel* state_label(const ControllerHarness& h) {
    return h.widget<QLabel>(u"practice_state_label"_s);
}

QString state_text(const ControllerHarness& h) {
    return state_label(h)->isHidden() ? QString() : state_label(h)->text();
}

// The state line in English as a pattern: what the drone does, height, position and heading rounded, the
// battery as "battery?" reports it. The forward position and the heading may be patterns of their own.
QString english_state(const QString& doing, int height, int x, const QString& y, const QString& heading,
                      const QString& battery = u"\\d+"_s) {
    const auto text = [](const QString& plain) { return QRegularExpression::escape(plain); };
    return text(u"Practice drone: %1 · height %2 cm · position %3, "_s.arg(doing).arg(height).arg(x)) + y +
           text(u" cm · heading "_s) + heading + text(u"° · battery "_s) + battery + u"%"_s;
}

QString english_state(const QString& doing, int height, int x, int y, int heading, const QString& battery = u"\\d+"_s) {
    return english_state(doing, height, x, QString::number(y), QString::number(heading), battery);
}

const QString motors_off = u"motors off, on the ground"_s;
const QString motors_on = u"motors on, on the ground"_s;
const QString hovering = u"hovering"_s;

// Presses a command button in RC mode until the press is taken: a press less than 0.2 s after the last
// accepted one is refused without a trace.
bool fly(ControllerHarness& h, const QString& button) {
    return QTest::qWaitFor(
        [&] {
            h.click(button);
            return h.controller->session().command_in_flight();
        },
        5000);
}

bool state_matches(const ControllerHarness& h, const QString& pattern) {
    return QRegularExpression(u"^"_s + pattern + u"$"_s).match(state_text(h)).hasMatch();
}

} // namespace

// The practice controller in the window: typed as "simulator", it flies like a controller on a port.
class TestPracticeController : public QObject {
    Q_OBJECT

private slots:
    void connecting_says_it_is_practice_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::newRow("Korean") << u"ko_KR"_s << u"KO"_s;
        QTest::newRow("English") << u"en_US"_s << u"EN"_s;
        QTest::newRow("Chinese") << u"zh_CN"_s << u"ZH"_s;
        QTest::newRow("Japanese") << u"ja_JP"_s << u"JA"_s;
        QTest::newRow("Vietnamese") << u"vi_VN"_s << u"VI"_s;
    }
    void connecting_says_it_is_practice() {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        ControllerOptions options = ControllerHarness::fast_options();
        options.locale_name = locale;
        ControllerHarness h(options);
        const TextTable& d = language_table()[code];
        QVERIFY(state_label(h)->isHidden());

        QVERIFY(h.connect_to(u" Simulator"_s));
        QCOMPARE(h.log_messages(),
                 QStringList({d[u"pr_connected"_s], u"KELDRO Corporation"_s, DroneController::maker_web_address}));
        auto* status = h.widget<QLabel>(u"status_text_label"_s);
        QCOMPARE(status->text(), d[u"st_connected"_s]);
        QCOMPARE(status->property("color").toString(), u"#2E7D32"_s);
        const auto on_the_ground = [](const TextTable& d) {
            return d[u"pr_state"_s].arg(d[u"pr_motors_off"_s], u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"100"_s);
        };
        QTRY_COMPARE(state_text(h), on_the_ground(d));

        // The line follows the language.
        const QString other = code == u"EN"_s ? u"KO"_s : u"EN"_s;
        h.controller->change_lang(other);
        QCOMPARE(state_text(h), on_the_ground(language_table()[other]));
        QVERIFY(h.wait_until_idle());
    }

    // RC commands, then a run of a list to its end: every answer is taken and the drone's state follows.
    void flies_commands_and_a_run() {
        ControllerHarness h;
        QVERIFY(h.connect_to(u"simulator"_s));
        for (const QString& button : {u"start_btn"_s, u"takeoff_btn"_s}) {
            QVERIFY(fly(h, button));
            QVERIFY(h.wait_until_idle());
        }
        QTRY_VERIFY2(state_matches(h, english_state(hovering, 100, 0, 0, 0)), qPrintable(state_text(h)));
        h.enter(u"power_entry"_s, u"30"_s);
        h.enter(u"time_entry"_s, u"3000"_s);
        QVERIFY(fly(h, u"cw_btn"_s)); // 30 for three seconds: a quarter turn
        QVERIFY(h.wait_until_idle());
        // The drone turns over the command's time, and the line follows it on its way.
        const QString turning = english_state(u"moving"_s, 100, 0, u"0"_s, u"\\d+"_s);
        QTRY_VERIFY2(state_matches(h, turning), qPrintable(state_text(h)));
        QTRY_VERIFY2(state_matches(h, english_state(hovering, 100, 0, 0, 90)), qPrintable(state_text(h)));

        h.click(u"mode_que_btn"_s);
        h.enter(u"power_entry"_s, u"50"_s);
        h.enter(u"time_entry"_s, u"1000"_s);
        for (const QString& button : {u"forward_btn"_s, u"up_btn"_s, u"battery_btn"_s, u"land_btn"_s})
            h.click(button);
        QCOMPARE(h.que_count(), 5);
        h.click(u"run_que_btn"_s);
        QVERIFY(h.wait_until_idle(60000));
        QCOMPARE(h.timer_text(), u"DONE"_s);
        QVERIFY2(h.dialogs->boxes.isEmpty(), qPrintable(h.dialogs->boxes.value(0).text));
        // Forward 50 cm facing right, up 50 cm, then landed.
        QTRY_VERIFY2(state_matches(h, english_state(motors_on, 0, 50, 0, 90)), qPrintable(state_text(h)));
        const QStringList answers = h.log_messages().filter(u"RX: "_s);
        QCOMPARE(answers.size(), 7);
        QCOMPARE(answers.filter(u"RX: instruction good!"_s).size(), 6);
        QVERIFY(QRegularExpression(u"^RX: battery \\d+%$"_s).match(answers[5]).hasMatch());
    }

    // The stop goes out during a long movement and gets no answer: the movement's own answer still comes, and
    // the command after it reads its own answer, not a stale one. The line shows the drone where the stop caught
    // it, its motors off, on the ground, not where the movement would have ended.
    void the_emergency_stop_lands_the_drone() {
        ControllerHarness h;
        QVERIFY(h.connect_to(u"simulator"_s));
        for (const QString& button : {u"start_btn"_s, u"takeoff_btn"_s}) {
            QVERIFY(fly(h, button));
            QVERIFY(h.wait_until_idle());
        }
        h.enter(u"time_entry"_s, u"10000"_s);
        QVERIFY(fly(h, u"forward_btn"_s)); // 2000 cm in ten seconds
        h.click(u"emergency_btn"_s);
        QVERIFY(h.wait_until_idle());
        const QString stopped = english_state(motors_off, 0, 0, u"(\\d+)"_s, u"0"_s);
        QTRY_VERIFY2(state_matches(h, stopped), qPrintable(state_text(h)));
        const int stopped_at = QRegularExpression(stopped).match(state_text(h)).captured(1).toInt();
        QVERIFY2(stopped_at < 2000, qPrintable(state_text(h)));

        QVERIFY(fly(h, u"battery_btn"_s));
        QVERIFY(h.wait_until_idle());
        const QStringList messages = h.log_messages();
        const qsizetype stop = messages.indexOf(u"EMERGENCY (Space)"_s);
        QVERIFY(stop > 0);
        const QStringList after_stop = messages.mid(stop + 1).filter(u"RX: "_s);
        QCOMPARE(after_stop.size(), 2);
        QCOMPARE(after_stop[0], u"RX: instruction good!"_s);
        QVERIFY2(after_stop[1].startsWith(u"RX: battery "_s), qPrintable(after_stop[1]));
        QVERIFY(h.dialogs->boxes.isEmpty());
    }

    // The state line and the log warn at 20 % and at 10 %, once each, and the log says why the drone landed when
    // the battery is empty. The watch is handed the flights the practice controller would hand it after minutes
    // in the air (the battery's own fall is the practice tests').
    void warns_of_a_low_battery_and_says_why_the_drone_landed_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::newRow("English") << u"en_US"_s << u"EN"_s;
        QTest::newRow("Korean") << u"ko_KR"_s << u"KO"_s;
    }
    void warns_of_a_low_battery_and_says_why_the_drone_landed() {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        ControllerOptions options = ControllerHarness::fast_options();
        options.locale_name = locale;
        ControllerHarness h(options);
        const TextTable& d = language_table()[code];
        QVERIFY(h.connect_to(u"simulator"_s));
        QTRY_VERIFY(!state_text(h).isEmpty());
        const qsizetype logged = h.log_messages().size();

        struct Step {
            double battery;
            QString warning;
            QString color;
        };
        for (const Step& step :
             {Step{25, {}, {}}, Step{20, u"pr_bat_low"_s, u"#EF6C00"_s}, Step{14, u"pr_bat_low"_s, u"#EF6C00"_s},
              Step{10, u"pr_bat_very_low"_s, u"#D32F2F"_s}, Step{2, u"pr_bat_very_low"_s, u"#D32F2F"_s},
              Step{0, u"pr_bat_empty"_s, u"#D32F2F"_s}}) {
            DroneState state;
            state.motors_on = state.airborne = step.battery > 0;
            state.height = step.battery > 0 ? 100 : 0;
            state.battery = step.battery;
            h.controller->practice_drone().hand_over(DroneFlight(state));
            const QString percent = u' ' + QString::number(step.battery) + u'%';
            QTRY_VERIFY2(state_text(h).contains(percent), qPrintable(state_text(h)));
            const QString tail = step.warning.isEmpty() ? percent : percent + u" · "_s + d[step.warning];
            QVERIFY2(state_text(h).endsWith(tail), qPrintable(state_text(h)));
            QCOMPARE(state_label(h)->property("color").toString(), step.color);
        }
        QCOMPARE(h.log_messages().mid(logged),
                 (QStringList{d[u"pr_log_bat_low"_s], d[u"pr_log_bat_very_low"_s], d[u"pr_log_bat_empty"_s]}));
    }

    // Disconnecting hides the state line; connecting again meets a fresh drone.
    void disconnects_and_connects_again() {
        ControllerHarness h;
        QVERIFY(h.connect_to(u"simulator"_s));
        QVERIFY(fly(h, u"start_btn"_s));
        QVERIFY(h.wait_until_idle());
        h.click(u"conn_btn"_s);
        QVERIFY(!h.controller->is_connected());
        QVERIFY(state_label(h)->isHidden());
        QCOMPARE(h.widget<QLabel>(u"status_text_label"_s)->text(), u"Waiting"_s);
        QVERIFY(!h.button(u"start_btn"_s)->isEnabled());
        QVERIFY(h.port_entry()->isEnabled());
        QVERIFY(h.button(u"refresh_btn"_s)->isEnabled());
        h.run_posted_tasks();
        QVERIFY(state_label(h)->isHidden());

        QVERIFY(h.connect_to(u"simulator"_s));
        QTRY_VERIFY2(state_matches(h, english_state(motors_off, 0, 0, 0, 0, u"100"_s)), qPrintable(state_text(h)));
        QVERIFY(fly(h, u"takeoff_btn"_s));
        QVERIFY(h.wait_until_idle());
        QTRY_VERIFY2(state_matches(h, english_state(hovering, 100, 0, 0, 0)), qPrintable(state_text(h)));
        QVERIFY(h.dialogs->boxes.isEmpty());
    }
};

QTEST_MAIN(TestPracticeController)
#include "test_practice_controller.moc"
