/*
 * Checks the countdown arithmetic and the CountdownTimer that runs it on the event loop. A wait in
 * seconds becomes a start value in milliseconds; the timer then shows that value and each one 50
 * ms lower until the next would be negative, and reports finished once. WatchedCountdown records
 * both signals, and the tests compare the record after normal ends, cancels and waits beyond the
 * range of qint64. The remaining tests cover the seconds announced to a listener and the display
 * texts.
 */
#include "commands/countdown.h"
#include "flight/countdown_timer.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr qint64 max_ms = std::numeric_limits<qint64>::max();
constexpr qint64 min_ms = std::numeric_limits<qint64>::min();
constexpr int wait_ms = 10000; // generous deadline for a countdown of short ticks

// Ticks short enough that the longest countdown here passes in well under a second.
constexpr std::chrono::milliseconds test_tick = 2ms;

// Both ends are included when the distance is a multiple of the step: steps_down(1000, 0) gives 21
// values. A from below to gives an empty list.
QList<qint64> steps_down(qint64 from, qint64 to) {
    QList<qint64> values;
    for (qint64 v = from; v >= to; v -= countdown_step_ms)
        values.append(v);
    return values;
}

// A countdown and what it has shown and how often it has finished.
struct WatchedCountdown {
    // The timer has to stay declared before the spies: they are built from its address, and
    // members are destroyed in reverse order, so the spies go first.
    CountdownTimer timer{test_tick};
    QSignalSpy shown_spy{&timer, &CountdownTimer::shown};
    QSignalSpy finished{&timer, &CountdownTimer::finished};

    QList<qint64> shown() const {
        QList<qint64> values;
        for (const QList<QVariant>& arguments : shown_spy)
            values.append(arguments.first().toLongLong());
        return values;
    }
};

// Runs the event loop for at least ticks test ticks, long enough for a countdown that should have ended to
// show that it did not, by waiting for a second countdown of that many steps.
bool let_ticks_pass(int ticks) {
    WatchedCountdown witness;
    // Five ticks ask for 0.25 s, which is 250 ms of countdown and five steps of 50, but only about
    // 10 ms of real time at 2 ms a tick.
    witness.timer.start(ticks * countdown_step_ms / 1000.0);
    // The count is checked first because wait() only reacts to a new signal and would run into its
    // deadline if finished had already come.
    return witness.finished.count() == 1 || witness.finished.wait(wait_ms);
}

} // namespace

class TestCountdown : public QObject {
    Q_OBJECT

private slots:
    void start_value_data();
    void start_value();
    void shown_sequence_data();
    void shown_sequence();
    void cancel_stops_at_last_value_data();
    void cancel_stops_at_last_value();
    void huge_waits_count_from_the_saturated_value_data();
    void huge_waits_count_from_the_saturated_value();
    void told_seconds_data();
    void told_seconds();
    void texts();
};

void TestCountdown::start_value_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("ms");

    QTest::newRow("1.0") << 1.0 << qint64(1000);
    // 1.001 * 1000 falls just short of 1001 in binary floating point, and the conversion
    // truncates.
    QTest::newRow("1.001 is 1000.99...") << 1.001 << qint64(1000);
    QTest::newRow("0.123") << 0.123 << qint64(123);
    QTest::newRow("7.0") << 7.0 << qint64(7000);
    QTest::newRow("tiny negative truncates to 0") << -0.0001 << qint64(0);
    QTest::newRow("negative") << -0.5 << qint64(-500);
    QTest::newRow("large but in range") << 9.2e15 << qint64(9200000000000000000);
    // 9.3e18 ms is above the qint64 maximum of about 9.223e18. Casting such a double directly
    // would be undefined, so the result has to be clamped first.
    QTest::newRow("just past the range") << 9.3e15 << max_ms;
    QTest::newRow("huge") << 1e300 << max_ms;
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << max_ms;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << max_ms;
    QTest::newRow("huge negative") << -1e300 << min_ms;
    QTest::newRow("negative infinity") << -std::numeric_limits<double>::infinity() << min_ms;
    // NaN maps to -1, a negative start, and therefore shows nothing, just like a negative wait.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(-1);
}

void TestCountdown::start_value() {
    QFETCH(double, seconds);
    QTEST(countdown_start_ms(seconds), "ms");
}

void TestCountdown::shown_sequence_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QList<qint64>>("shown");

    QTest::newRow("one second") << 1.0 << steps_down(1000, 0);
    // After 23 the next value would be -27, so the countdown ends there. Zero is shown only when
    // the steps land on it exactly.
    QTest::newRow("0.123 never shows 0") << 0.123 << QList<qint64>{123, 73, 23};
    QTest::newRow("1.001 starts at 1000") << 1.001 << steps_down(1000, 0);
    QTest::newRow("one step") << 0.05 << QList<qint64>{50, 0};
    QTest::newRow("7 s") << 7.0 << steps_down(7000, 0);
    QTest::newRow("zero shows 0 once") << 0.0 << QList<qint64>{0};
    QTest::newRow("tiny negative shows 0 once") << -0.0001 << QList<qint64>{0};
    QTest::newRow("negative shows nothing") << -0.5 << QList<qint64>{};
    QTest::newRow("nan shows nothing") << std::numeric_limits<double>::quiet_NaN() << QList<qint64>{};
    QTest::newRow("negative infinity shows nothing") << -std::numeric_limits<double>::infinity() << QList<qint64>{};
}

void TestCountdown::shown_sequence() {
    QFETCH(double, seconds);
    QFETCH(QList<qint64>, shown);

    WatchedCountdown countdown;
    countdown.timer.start(seconds);
    if (shown.isEmpty()) // nothing to count: finished() follows, never inside start()
        QCOMPARE(countdown.finished.count(), 0);
    // The macro runs the event loop while it waits; without that the timer could not tick.
    QTRY_COMPARE_WITH_TIMEOUT(countdown.finished.count(), 1, wait_ms);
    QCOMPARE(countdown.shown(), shown);
    QVERIFY(!countdown.timer.is_running());

    // Once finished it stays finished, and a late cancel changes nothing.
    countdown.timer.cancel();
    QVERIFY(let_ticks_pass(5));
    QCOMPARE(countdown.finished.count(), 1);
    QCOMPARE(countdown.shown(), shown);
}

void TestCountdown::cancel_stops_at_last_value_data() {
    QTest::addColumn<bool>("from_receiver");
    QTest::newRow("by a receiver of the third value") << true;
    QTest::newRow("between steps") << false;
}

void TestCountdown::cancel_stops_at_last_value() {
    QFETCH(bool, from_receiver);
    // Long enough that it cannot end on its own before the test cancels it, however late the steps come.
    constexpr double seconds = 1000.0;
    // The same span in milliseconds. It takes 20000 steps, about 40 s at 2 ms a tick, well past
    // the 10 s deadline used for waiting.
    constexpr qint64 start_ms = 1000000;

    WatchedCountdown countdown;
    // The spy connected first, when countdown was built, and Qt calls receivers in the order of
    // connection. The count therefore already includes the value being delivered, and 3 means the
    // third.
    if (from_receiver)
        connect(&countdown.timer, &CountdownTimer::shown, &countdown.timer, [&countdown] {
            if (countdown.shown_spy.count() == 3)
                countdown.timer.cancel();
        });
    countdown.timer.start(seconds);
    QList<qint64> until_cancel;
    if (!from_receiver) {
        // At least three, not exactly three, because several steps can pass between two checks of
        // the condition.
        QTRY_VERIFY_WITH_TIMEOUT(countdown.shown_spy.count() >= 3, wait_ms);
        countdown.timer.cancel();
        QVERIFY(!countdown.timer.is_running());
        QCOMPARE(countdown.finished.count(), 0); // follows, never inside cancel()
        // Taken right after cancel(), so a value shown later would make the comparison below fail.
        until_cancel = countdown.shown();
    }
    QTRY_COMPARE_WITH_TIMEOUT(countdown.finished.count(), 1, wait_ms);
    if (from_receiver)
        until_cancel = countdown.shown();

    QVERIFY(let_ticks_pass(5));
    QCOMPARE(countdown.finished.count(), 1);
    QCOMPARE(countdown.shown(), until_cancel);
    // The number of values is not known when the cancel comes between steps, so the expected end
    // is worked out from it: three values end at 1000000 - 2 * 50 = 999900.
    QCOMPARE(until_cancel, steps_down(start_ms, start_ms - countdown_step_ms * (until_cancel.size() - 1)));
    if (from_receiver)
        QCOMPARE(until_cancel, steps_down(start_ms, start_ms - 2 * countdown_step_ms));
}

void TestCountdown::huge_waits_count_from_the_saturated_value_data() {
    QTest::addColumn<double>("seconds");

    QTest::newRow("huge") << 1e300;
    QTest::newRow("largest double") << std::numeric_limits<double>::max();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
}

void TestCountdown::huge_waits_count_from_the_saturated_value() {
    QFETCH(double, seconds);

    WatchedCountdown countdown;
    connect(&countdown.timer, &CountdownTimer::shown, &countdown.timer, [&countdown] {
        // A countdown from the top of the range would practically never end, so the fourth value
        // cancels it. That leaves the maximum and three steps below it.
        if (countdown.shown_spy.count() == 4)
            countdown.timer.cancel();
    });
    countdown.timer.start(seconds);
    QTRY_COMPARE_WITH_TIMEOUT(countdown.finished.count(), 1, wait_ms);
    QCOMPARE(countdown.shown(), steps_down(max_ms, max_ms - 3 * countdown_step_ms));
}

// The seconds a listener hears of a countdown shown step by step, at each new whole second.
void TestCountdown::told_seconds_data() {
    QTest::addColumn<qint64>("start_ms");
    QTest::addColumn<QList<qint64>>("told");
    QTest::newRow("take-off, 7 s") << qint64(7000) << QList<qint64>{7, 5, 3, 2, 1};
    QTest::newRow("12 s") << qint64(12000) << QList<qint64>{12, 10, 5, 3, 2, 1};
    QTest::newRow("on a fifth second") << qint64(10000) << QList<qint64>{10, 5, 3, 2, 1};
    // The 6 is 5.5 rounded up. The 5 would be due at 5000 ms, only 500 ms after the start, and is
    // left out; in the 2 s row the 1 follows a full second later and is told.
    QTest::newRow("5.5 s: not 5 half a second after") << qint64(5500) << QList<qint64>{6, 3, 2, 1};
    QTest::newRow("land, 1.5 s") << qint64(1500) << QList<qint64>{2};
    QTest::newRow("2 s") << qint64(2000) << QList<qint64>{2, 1};
    QTest::newRow("one") << qint64(1000) << QList<qint64>{1};
    QTest::newRow("nothing to count") << qint64(0) << QList<qint64>{};
}

void TestCountdown::told_seconds() {
    QFETCH(qint64, start_ms);
    QFETCH(QList<qint64>, told);
    QList<qint64> heard;
    // No whole second here equals -1, so the starting one counts as new.
    qint64 last = -1;
    for (qint64 remaining = start_ms; remaining >= 0; remaining -= countdown_step_ms) {
        const qint64 seconds = countdown_whole_seconds(remaining);
        if (seconds != last && countdown_second_is_told(remaining, start_ms))
            heard.append(seconds);
        // Updated even when nothing was told, so a second is considered only at the first step
        // that reaches it. Otherwise the 5 left out at 5000 ms would be considered again at the
        // steps after it.
        last = seconds;
    }
    QCOMPARE(heard, told);
}

void TestCountdown::texts() {
    QCOMPARE(countdown_text(1000), u"1000ms"_s);
    QCOMPARE(countdown_text(0), u"0ms"_s);

    const QStringList expected{u"속도 2단"_s, u"SPEED 2"_s, u"速度 2档"_s, u"速度 2段階"_s, u"Tốc độ 2"_s};
    QStringList shown;
    // The expected texts are listed in the order of language_codes(), so a change of that order
    // has to be repeated there.
    for (const QString& code : language_codes())
        shown << speed_display_text(language_table()[code], 2);
    QCOMPARE(shown, expected);
    QCOMPARE(speed_display_text(language_table()[u"EN"_s], 3), u"SPEED 3"_s);
}

// CountdownTimer needs a running event loop, which this macro makes possible by creating a
// QCoreApplication, with no need for a display.
QTEST_GUILESS_MAIN(TestCountdown)
#include "test_countdown.moc"
