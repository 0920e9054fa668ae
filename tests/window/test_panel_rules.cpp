/*
 * Checks the rules behind the panel's entries and buttons: reading a whole number from text,
 * clamping a number for power and for time, and deciding which controls are enabled. Each data
 * function fills a table, and Qt Test runs the function of the same name once per row. The control
 * state tests cover three situations: at rest the connection, mode and list decide, while busy run
 * and clear keep their earlier state, and a rehearsal overrides both.
 */
#include "commands/entry_number.h"
#include "window/control_states.h"

#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 max_number = std::numeric_limits<qint64>::max();
constexpr qint64 min_number = std::numeric_limits<qint64>::min();

} // namespace

// Qt Test finds its tests among the private slots and pairs a test with its table by the _data
// suffix, so both names must change together. The rehearsal test has no table and loops over its
// cases itself.
class TestPanelRules : public QObject {
    Q_OBJECT

private slots:
    void parse_whole_number_data();
    void parse_whole_number();
    void clamping_data();
    void clamping();
    void control_states_when_idle_data();
    void control_states_when_idle();
    void control_states_keep_run_and_clear_while_busy_data();
    void control_states_keep_run_and_clear_while_busy();
    void control_states_while_rehearsing();
};

void TestPanelRules::parse_whole_number_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("value");

    QTest::newRow("plain") << u"200"_s << true << qint64(200);
    QTest::newRow("white space around") << u" 42 "_s << true << qint64(42);
    // White space is dropped only at the two ends; inside the number or after the sign it makes
    // the text invalid, as the rows "1 000" and "- 3" show.
    QTest::newRow("tabs and line feed") << u"\t600\n"_s << true << qint64(600);
    QTest::newRow("plus") << u"+7"_s << true << qint64(7);
    QTest::newRow("minus") << u"-3"_s << true << qint64(-3);
    QTest::newRow("leading zeros") << u"007"_s << true << qint64(7);
    QTest::newRow("zero") << u"0"_s << true << qint64(0);
    // An underscore is allowed only singly and between two digits. The refused rows cover it
    // doubled, leading, trailing and straight after a sign.
    QTest::newRow("underscore") << u"1_000"_s << true << qint64(1000);
    QTest::newRow("several underscores") << u"1_0_0"_s << true << qint64(100);
    QTest::newRow("full-width") << u"２１"_s << true << qint64(21);
    QTest::newRow("Arabic-Indic") << u"٤٢"_s << true << qint64(42);
    QTest::newRow("Devanagari") << u"१२३"_s << true << qint64(123);
    // Each digit is read by its own decimal value, so ASCII 1, full-width 2 and Arabic-Indic 3
    // together give 123.
    QTest::newRow("scripts mixed") << u"1２_٣"_s << true << qint64(123);
    // These digits lie above U+FFFF and take two UTF-16 units each in a QString. Reading one QChar
    // at a time would meet surrogates instead of digits.
    QTest::newRow("outside the basic plane") << u"𝟏𝟐"_s << true << qint64(12);
    QTest::newRow("ideographic space around") << u"\u3000５\u3000"_s << true << qint64(5);
    QTest::newRow("largest") << u"9223372036854775807"_s << true << max_number;
    QTest::newRow("too long saturates") << u"99999999999999999999999"_s << true << max_number;
    // The expected value is -max_number, one above min_number, so overflow is symmetrical and the
    // result can be negated without overflowing.
    QTest::newRow("too long negative saturates") << u"-99999999999999999999999"_s << true << -max_number;

    // From here on the text is refused. The zero only fills the value column and is not compared.
    QTest::newRow("decimal point") << u"150.0"_s << false << qint64(0);
    QTest::newRow("trailing letter") << u"200x"_s << false << qint64(0);
    QTest::newRow("letters") << u"abc"_s << false << qint64(0);
    // Empty text gives no value instead of 0, so a caller can tell it from a typed zero.
    QTest::newRow("empty") << QString() << false << qint64(0);
    QTest::newRow("blank") << u"   "_s << false << qint64(0);
    QTest::newRow("double underscore") << u"1__0"_s << false << qint64(0);
    QTest::newRow("leading underscore") << u"_1"_s << false << qint64(0);
    QTest::newRow("trailing underscore") << u"1_"_s << false << qint64(0);
    QTest::newRow("underscore after sign") << u"-_1"_s << false << qint64(0);
    QTest::newRow("sign only") << u"+"_s << false << qint64(0);
    QTest::newRow("two signs") << u"+-1"_s << false << qint64(0);
    QTest::newRow("blank after sign") << u"- 3"_s << false << qint64(0);
    QTest::newRow("blank inside") << u"1 000"_s << false << qint64(0);
    // This sign and the Roman numeral below have a numeric value in Unicode but are not decimal
    // digits, so having such a value is not enough to be accepted.
    QTest::newRow("superscript") << u"²"_s << false << qint64(0);
    QTest::newRow("roman numeral") << u"Ⅻ"_s << false << qint64(0);
    QTest::newRow("exponent") << u"1e3"_s << false << qint64(0);
    QTest::newRow("hexadecimal") << u"0x10"_s << false << qint64(0);
}

void TestPanelRules::parse_whole_number() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(qint64, value);

    // The leading :: selects the global function; without it the name would mean this test's own
    // member, which takes no argument.
    const std::optional<qint64> parsed = ::parse_whole_number(text);
    QCOMPARE(parsed.has_value(), accepted);
    // An empty optional must not be dereferenced. QCOMPARE above leaves the function on a
    // mismatch, so an accepted row that gets here holds a value.
    if (accepted)
        QCOMPARE(*parsed, value);
}

void TestPanelRules::clamping_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("time");

    // Each value goes through both clamps: power stays within 20 to 500 and time within 100 to
    // 10000, ends included. So 600 becomes 500 as power but stays 600 as time.
    QTest::newRow("inside both") << qint64(200) << 200 << 200;
    QTest::newRow("below both") << qint64(5) << 20 << 100;
    QTest::newRow("power bounds") << qint64(20) << 20 << 100;
    QTest::newRow("above power") << qint64(600) << 500 << 600;
    // Clamping does not round: 150 stays 150 for both.
    QTest::newRow("not a step of 100") << qint64(150) << 150 << 150;
    QTest::newRow("time bounds") << qint64(10000) << 500 << 10000;
    QTest::newRow("above time") << qint64(20000) << 500 << 10000;
    QTest::newRow("negative") << qint64(-3) << 20 << 100;
    // The clamp has to work on the full 64 bits. Narrowed to int first, max_number would typically
    // become -1 and end at the lower bounds.
    QTest::newRow("largest") << max_number << 500 << 10000;
    QTest::newRow("smallest") << min_number << 20 << 100;
}

void TestPanelRules::clamping() {
    QFETCH(qint64, value);
    // QTEST compares the result with the named column, whose type must match exactly, so both
    // clamps have to return int.
    QTEST(clamp_power(value), "power");
    QTEST(clamp_time(value), "time");
}

// The situations at rest: run and clear follow the connection and the mode, whatever they showed before.
void TestPanelRules::control_states_when_idle_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("coding_mode");
    QTest::addColumn<bool>("lines"); // the list holds commands
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<bool>("rehearse");

    // At rest, run needs a connection, Coding mode and a filled list; rehearse needs Coding mode
    // and a filled list; clear needs Coding mode alone.
    QTest::newRow("start") << false << false << false << true << false << false << false;
    QTest::newRow("connected, RC mode") << true << true << false << true << false << false << false;
    QTest::newRow("connected, Coding mode") << true << true << true << true << true << true << true;
    QTest::newRow("connected, Coding mode, empty list") << true << true << true << false << false << true << false;
    QTest::newRow("not connected, Coding mode") << false << false << true << true << false << true << true;
    QTest::newRow("not connected, RC mode") << false << false << false << true << false << false << false;
    // The enabled input is still true here without a connection. It reaches only command_controls,
    // so run stays off.
    QTest::newRow("command ended after a disconnect") << true << false << true << true << false << true << true;
}

void TestPanelRules::control_states_when_idle() {
    QFETCH(bool, enabled);
    QFETCH(bool, connected);
    QFETCH(bool, coding_mode);
    QFETCH(bool, lines);

    // Each row runs with the earlier run and clear states both off and then both on. The same
    // result is expected, which shows that they are ignored at rest.
    for (const bool before : {false, true}) {
        const ControlStates states = control_states({.enabled = enabled,
                                                     .connected = connected,
                                                     .coding_mode = coding_mode,
                                                     .has_lines = lines,
                                                     .idle = true,
                                                     .run_enabled = before,
                                                     .clear_enabled = before});
        QCOMPARE(states.command_controls, enabled);
        QVERIFY(states.emergency);
        QVERIFY(states.connection);
        QTEST(states.run, "run");
        QTEST(states.clear, "clear");
        QTEST(states.rehearse, "rehearse");
    }
}

void TestPanelRules::control_states_keep_run_and_clear_while_busy_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("coding_mode");
    QTest::addColumn<bool>("run_before");
    QTest::addColumn<bool>("clear_before");

    QTest::newRow("RC command in flight") << false << true << false << false << false;
    // At rest, Coding mode would turn clear on; during the command it stays off as before.
    QTest::newRow("RC command, Coding mode chosen meanwhile") << false << true << true << false << false;
    QTest::newRow("RC command, switched back to RC mode") << false << true << false << true << true;
    // Run on with clear off cannot come from the rules at rest, where run implies clear, so this
    // pair must have been carried over.
    QTest::newRow("run in progress") << false << true << true << true << false;
    QTest::newRow("run, switched to RC mode") << false << true << false << true << false;
    QTest::newRow("run, disconnected") << false << false << true << true << false;
    // Being busy does not switch command_controls off by itself: it follows the enabled input here
    // too.
    QTest::newRow("run, connected again") << true << true << true << true << false;
}

void TestPanelRules::control_states_keep_run_and_clear_while_busy() {
    QFETCH(bool, enabled);
    QFETCH(bool, connected);
    QFETCH(bool, coding_mode);
    QFETCH(bool, run_before);
    QFETCH(bool, clear_before);

    const ControlStates states = control_states({.enabled = enabled,
                                                 .connected = connected,
                                                 .coding_mode = coding_mode,
                                                 .has_lines = false, // nor does the list matter
                                                 .idle = false,
                                                 .run_enabled = run_before,
                                                 .clear_enabled = clear_before});
    QCOMPARE(states.command_controls, enabled);
    QVERIFY(states.emergency);
    QCOMPARE(states.connection, !connected); // Disconnect waits; Connect does not
    QCOMPARE(states.run, run_before);
    QCOMPARE(states.clear, clear_before);
    QVERIFY(!states.rehearse); // the drone is busy: a rehearsal would overlap it
}

// While a rehearsal flies the list, only its stop and the emergency stop can be pressed, whatever the caller
// asks and whatever the link and the mode.
void TestPanelRules::control_states_while_rehearsing() {
    // The loops cover all eight combinations. The other inputs are set so that, without the
    // rehearsal, connected Coding mode would turn run and clear on; only the rehearsing flag can
    // account for their being off.
    for (const bool enabled : {false, true}) {
        for (const bool connected : {false, true}) {
            for (const bool coding_mode : {false, true}) {
                const ControlStates states = control_states({.enabled = enabled,
                                                             .connected = connected,
                                                             .coding_mode = coding_mode,
                                                             .has_lines = true,
                                                             .idle = true,
                                                             .run_enabled = true,
                                                             .clear_enabled = true,
                                                             .rehearsing = true});
                // The expected value does not name connection, so it takes the default from
                // ControlStates, and changing that default affects this check. The extra
                // parentheses keep the commas inside the braces from splitting the macro's
                // arguments.
                QCOMPARE(
                    states,
                    (ControlStates{
                        .command_controls = false, .emergency = true, .run = false, .clear = false, .rehearse = true}));
            }
        }
    }
}

// No application object is created, so the rules tested here must not come to need widgets or an
// event loop.
QTEST_APPLESS_MAIN(TestPanelRules)
#include "test_panel_rules.moc"
