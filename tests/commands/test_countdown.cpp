#include "commands/countdown.h"

#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 max_ms = std::numeric_limits<qint64>::max();
constexpr qint64 min_ms = std::numeric_limits<qint64>::min();

// Runs a countdown with hooks that record what it shows and how often it sleeps. The flags stay set for
// ticks_allowed sleeps, or for ever when negative.
struct CountdownRecorder {
    QList<qint64> shown;
    int sleeps = 0;
    int ticks_allowed = -1;
    bool flags_set = true;
    int checks_after_stop = 0;

    void run(double seconds, bool show_counter) {
        CountdownHooks hooks;
        hooks.keep_going = [this] {
            const bool going = flags_set && (ticks_allowed < 0 || sleeps < ticks_allowed);
            if (!going)
                ++checks_after_stop;
            return going;
        };
        hooks.show = [this](qint64 remaining_ms) { shown.append(remaining_ms); };
        hooks.sleep_tick = [this] { ++sleeps; };
        countdown_wait_ms(seconds, show_counter, hooks);
    }
};

QList<qint64> steps_down(qint64 from, qint64 to) {
    QList<qint64> values;
    for (qint64 v = from; v >= to; v -= countdown_step_ms)
        values.append(v);
    return values;
}

} // namespace

class TestCountdown : public QObject {
    Q_OBJECT

private slots:
    void start_value_data();
    void start_value();
    void display_sequence_data();
    void display_sequence();
    void stops_within_one_tick_when_flags_clear();
    void huge_waits_count_from_the_saturated_value_data();
    void huge_waits_count_from_the_saturated_value();
    void texts();
};

void TestCountdown::start_value_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("ms");

    QTest::newRow("1.0") << 1.0 << qint64(1000);
    QTest::newRow("1.001 is 1000.99...") << 1.001 << qint64(1000);
    QTest::newRow("0.123") << 0.123 << qint64(123);
    QTest::newRow("7.0") << 7.0 << qint64(7000);
    QTest::newRow("tiny negative truncates to 0") << -0.0001 << qint64(0);
    QTest::newRow("negative") << -0.5 << qint64(-500);
    QTest::newRow("large but in range") << 9.2e15 << qint64(9200000000000000000);
    QTest::newRow("just past the range") << 9.3e15 << max_ms;
    QTest::newRow("huge") << 1e300 << max_ms;
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << max_ms;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << max_ms;
    QTest::newRow("huge negative") << -1e300 << min_ms;
    QTest::newRow("negative infinity") << -std::numeric_limits<double>::infinity() << min_ms;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(-1);
}

void TestCountdown::start_value() {
    QFETCH(double, seconds);
    QTEST(countdown_start_ms(seconds), "ms");
}

void TestCountdown::display_sequence_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("show_counter");
    QTest::addColumn<bool>("flags_set");
    QTest::addColumn<QList<qint64>>("shown");
    QTest::addColumn<int>("sleeps");

    QTest::newRow("one second") << 1.0 << true << true << steps_down(1000, 0) << 20;
    QTest::newRow("0.123 never shows 0") << 0.123 << true << true << QList<qint64>{123, 73, 23} << 3;
    QTest::newRow("1.001 starts at 1000") << 1.001 << true << true << steps_down(1000, 0) << 20;
    QTest::newRow("one step") << 0.05 << true << true << QList<qint64>{50, 0} << 1;
    QTest::newRow("zero shows 0 once") << 0.0 << true << true << QList<qint64>{0} << 0;
    QTest::newRow("tiny negative shows 0 once") << -0.0001 << true << true << QList<qint64>{0} << 0;
    QTest::newRow("negative shows nothing") << -0.5 << true << true << QList<qint64>{} << 0;
    QTest::newRow("nan shows nothing") << std::numeric_limits<double>::quiet_NaN() << true << true << QList<qint64>{}
                                       << 0;
    QTest::newRow("negative infinity shows nothing")
        << -std::numeric_limits<double>::infinity() << true << true << QList<qint64>{} << 0;
    QTest::newRow("flags clear: nothing") << 1.0 << true << false << QList<qint64>{} << 0;
    QTest::newRow("flags clear, zero: nothing") << 0.0 << true << false << QList<qint64>{} << 0;
    QTest::newRow("hidden counter still sleeps") << 0.123 << false << true << QList<qint64>{} << 3;
    QTest::newRow("hidden counter, 7 s") << 7.0 << false << true << QList<qint64>{} << 140;
}

void TestCountdown::display_sequence() {
    QFETCH(double, seconds);
    QFETCH(bool, show_counter);
    QFETCH(bool, flags_set);

    CountdownRecorder recorder;
    recorder.flags_set = flags_set;
    recorder.run(seconds, show_counter);

    QTEST(recorder.shown, "shown");
    QTEST(recorder.sleeps, "sleeps");
}

void TestCountdown::stops_within_one_tick_when_flags_clear() {
    CountdownRecorder recorder;
    recorder.ticks_allowed = 3;
    recorder.run(7.0, true);

    QCOMPARE(recorder.shown, (QList<qint64>{7000, 6950, 6900}));
    QCOMPARE(recorder.sleeps, 3);
    QCOMPARE(recorder.checks_after_stop, 1);
}

void TestCountdown::huge_waits_count_from_the_saturated_value_data() {
    QTest::addColumn<double>("seconds");

    QTest::newRow("huge") << 1e300;
    QTest::newRow("largest double") << std::numeric_limits<double>::max();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
}

void TestCountdown::huge_waits_count_from_the_saturated_value() {
    QFETCH(double, seconds);

    CountdownRecorder recorder;
    recorder.ticks_allowed = 4;
    recorder.run(seconds, true);

    QCOMPARE(recorder.shown, steps_down(max_ms, max_ms - 3 * countdown_step_ms));
    QCOMPARE(recorder.sleeps, 4);
}

void TestCountdown::texts() {
    QCOMPARE(countdown_text(1000), u"1000ms"_s);
    QCOMPARE(countdown_text(0), u"0ms"_s);

    const QStringList expected{u"속도 2단"_s, u"SPEED 2"_s, u"速度 2档"_s, u"速度 2段階"_s, u"Tốc độ 2"_s};
    QStringList shown;
    for (const QString& code : language_codes())
        shown << speed_display_text(language_table()[code], 2);
    QCOMPARE(shown, expected);
    QCOMPARE(speed_display_text(language_table()[u"EN"_s], 3), u"SPEED 3"_s);
}

QTEST_APPLESS_MAIN(TestCountdown)
#include "test_countdown.moc"
