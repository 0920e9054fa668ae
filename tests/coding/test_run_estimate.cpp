/*
 * Checks the estimated duration of a queue of commands, first as milliseconds and then as the text
 * built from them. Table rows pass lists of QueueItem to estimate_run_ms, and the figure goes on
 * to format_estimate with the texts of one language. The rows pin the rounding at both stages: a
 * wait goes up to whole 50 ms steps, and the text goes up to whole seconds. Totals too large for
 * qint64 are expected to stay at its maximum.
 */
#include "coding/run_estimate.h"

#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;

// The duration shown above the flight preview, counted as a run counts it: each item's countdown in whole
// 50 ms steps, and the 3 s settling pause after every command that is sent (a pause sends nothing).
class TestRunEstimate : public QObject {
    Q_OBJECT

private slots:
    void whole_list_data() {
        QTest::addColumn<QList<QueueItem>>("items");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");

        // What these items add to a total, in ms: takeoff 7000 + 3000, up 1000 + 3000, land 1500 +
        // 3000, start 500 + 3000. The pause carries internal_delay_cmd and adds its 2000 alone.
        const QueueItem takeoff{u"takeoff"_s, 7.0, u"Takeoff"_s};
        const QueueItem up{u"up 120 1000"_s, 1.0, u"Up"_s};
        const QueueItem pause{internal_delay_cmd, 2.0, u"Hovering"_s};
        const QueueItem land{u"land"_s, 1.5, u"Land"_s};
        const QueueItem start{u"start"_s, 0.5, u"Start"_s};
        QTest::newRow("empty") << QList<QueueItem>{} << qint64(0) << u"≈ 0 s"_s;
        QTest::newRow("one pause") << QList<QueueItem>{pause} << qint64(2000) << u"≈ 2 s"_s;
        QTest::newRow("a command settles") << QList<QueueItem>{start} << qint64(3500) << u"≈ 4 s"_s;
        QTest::newRow("a short flight") << QList<QueueItem>{takeoff, up, pause, land}
                                        << qint64(10000 + 4000 + 2000 + 4500) << u"≈ 21 s"_s;
        QTest::newRow("nine movements") << QList<QueueItem>{takeoff, up, up, up, up, up, up, up, up, up, land}
                                        << qint64(10000 + 9 * 4000 + 4500) << u"≈ 51 s"_s;
        // Six take-offs of 10000 ms and a 12 s pause make 72000 ms, enough for the text to split
        // into minutes and seconds.
        QTest::newRow("1 min 12 s") << QList<QueueItem>{takeoff,
                                                        takeoff,
                                                        takeoff,
                                                        takeoff,
                                                        takeoff,
                                                        takeoff,
                                                        {internal_delay_cmd, 12.0, u"Hovering"_s}}
                                    << qint64(72000) << u"≈ 1 min 12 s"_s;
        // 301 ms is 6.02 steps, so seven are counted. Rounding to the nearest would give 300 ms
        // here, and 0 s in the text.
        QTest::newRow("a part of a step counts as a whole step")
            << QList<QueueItem>{{internal_delay_cmd, 0.301, u"Hovering"_s}} << qint64(350) << u"≈ 1 s"_s;
    }

    void whole_list() {
        QFETCH(QList<QueueItem>, items);
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(estimate_run_ms(items), ms);
        QCOMPARE(format_estimate(estimate_run_ms(items), language_table()[u"EN"_s]), text);
    }

    // Waits no file can hold any more, and lists no window can build: the figures stop at the largest
    // qint64 and never turn negative.
    void never_wraps_data() {
        QTest::addColumn<QList<QueueItem>>("items");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");

        // The largest qint64, 9223372036854775807 ms, rounds up to 9223372036854776 s, which is
        // 153722867280912 minutes and 56 s. Adding 999 before dividing by 1000 would overflow at
        // this value.
        const QString longest_text = u"≈ 153722867280912 min 56 s"_s;
        constexpr qint64 longest = std::numeric_limits<qint64>::max();
        const double infinity = std::numeric_limits<double>::infinity();
        const QueueItem endless{u"takeoff"_s, infinity, u"Takeoff"_s};
        QTest::newRow("an infinite wait") << QList<QueueItem>{endless} << longest << longest_text;
        QTest::newRow("an infinite pause")
            << QList<QueueItem>{{internal_delay_cmd, infinity, u"H"_s}} << longest << longest_text;
        QTest::newRow("1e16 s") << QList<QueueItem>{{u"takeoff"_s, 1e16, u"T"_s}} << longest << longest_text;
        // 9.2e18 ms still lies below the maximum of about 9.223e18, so the exact figure must come
        // out, not the limit.
        QTest::newRow("the last whole step before the top")
            << QList<QueueItem>{{internal_delay_cmd, 9.2e15, u"H"_s}} << qint64(9'200'000'000'000'000'000)
            << u"≈ 153333333333333 min 20 s"_s;
        // Either wait fits alone at 5e18 ms, but the sum of 1e19 does not: the addition has to
        // saturate, not just the conversion from seconds.
        QTest::newRow("two long waits added")
            << QList<QueueItem>{{internal_delay_cmd, 5e15, u"H"_s}, {internal_delay_cmd, 5e15, u"H"_s}} << longest
            << longest_text;
        // The first item already fills the total, so whatever follows, settling pauses included,
        // must leave it unchanged.
        QTest::newRow("an endless wait and then more")
            << QList<QueueItem>{endless, endless, {u"land"_s, 1.5, u"L"_s}} << longest << longest_text;
        // Converting NaN to an integer is undefined in C++, so it has to be caught before the
        // conversion; a negative wait must not shorten the total.
        QTest::newRow("negative and undefined waits count nothing")
            << QList<QueueItem>{{internal_delay_cmd, -infinity, u"H"_s},
                                {internal_delay_cmd, std::numeric_limits<double>::quiet_NaN(), u"H"_s}}
            << qint64(0) << u"≈ 0 s"_s;
    }

    void never_wraps() {
        QFETCH(QList<QueueItem>, items);
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(estimate_run_ms(items), ms);
        QCOMPARE(format_estimate(ms, language_table()[u"EN"_s]), text);
    }

    void in_each_language_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("minutes");
        QTest::newRow("KO") << u"KO"_s << u"≈ 45초"_s << u"≈ 1분 12초"_s;
        QTest::newRow("EN") << u"EN"_s << u"≈ 45 s"_s << u"≈ 1 min 12 s"_s;
        QTest::newRow("ZH") << u"ZH"_s << u"≈ 45秒"_s << u"≈ 1分12秒"_s;
        QTest::newRow("JA") << u"JA"_s << u"≈ 45秒"_s << u"≈ 1分12秒"_s;
        QTest::newRow("VI") << u"VI"_s << u"≈ 45 giây"_s << u"≈ 1 phút 12 giây"_s;
    }

    void in_each_language() {
        QFETCH(QString, lang);
        QFETCH(QString, seconds);
        QFETCH(QString, minutes);
        const TextTable& d = language_table()[lang];
        // One millisecond past 44 s already reads as 45, which shows the rounding up in each
        // language.
        QCOMPARE(format_estimate(44001, d), seconds);
        QCOMPARE(format_estimate(72000, d), minutes);
    }
};

QTEST_GUILESS_MAIN(TestRunEstimate)
#include "test_run_estimate.moc"
