/*
 * Feeds argument lists to parse_sim_options and checks its answer: the outcome, then either the
 * options read or the error text. Two tests run from tables, one of command lines that must be
 * accepted and one of those that must be refused. A third covers help and version, where the place
 * among the other arguments decides the outcome, and checks the usage text against a list of
 * options.
 */
#include "tools/sim/sim_options.h"

#include <QTest>

// Makes the type known to Qt's meta-type system, through which the expected column is stored and
// fetched.
Q_DECLARE_METATYPE(SimOptions)

namespace {

// Starts from the default options, so a row states only what its arguments change. The defaults'
// own values are not checked: a changed default changes the expected side too.
SimOptions with(std::function<void(SimOptions&)> change) {
    SimOptions options;
    change(options);
    return options;
}

} // namespace

class TestSimOptions : public QObject {
    Q_OBJECT

private slots:
    void accepts_valid_command_lines_data();
    void accepts_valid_command_lines();
    void refuses_invalid_command_lines_data();
    void refuses_invalid_command_lines();
    void help_and_version_are_read_in_order_and_help_describes_every_option();
};

void TestSimOptions::accepts_valid_command_lines_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<SimOptions>("expected");
    QTest::newRow("nothing") << QStringList{} << SimOptions{};
    QTest::newRow("link and strict") << QStringList{"--link", "/tmp/keldro-drone", "--strict"}
                                     << with([](SimOptions& o) {
                                            o.link_path = "/tmp/keldro-drone";
                                            o.strict = true;
                                        });
    // 0 is a valid battery level, unlike the 0 refused below for --wrong-every and --unplug-after.
    QTest::newRow("value after =") << QStringList{"--delay=250", "--battery=0"} << with([](SimOptions& o) {
        o.delay_ms = 250;
        o.battery = 0;
    });
    QTest::newRow("every fault")
        << QStringList{"--silent", "--delay",        "40", "--wrong-every", "2", "--garbage", "--no-newline",
                       "--babble", "--unplug-after", "3",  "--battery",     "55"}
        << with([](SimOptions& o) {
               o.silent = o.garbage = o.no_newline = o.babble = true;
               o.delay_ms = 40;
               o.wrong_every = 2;
               o.unplug_after = 3;
               o.battery = 55;
           });
    // A repeated option is no error: 1 is read first, then 2 replaces it.
    QTest::newRow("the last value counts")
        << QStringList{"--delay", "1", "--delay", "2"} << with([](SimOptions& o) { o.delay_ms = 2; });
}

void TestSimOptions::accepts_valid_command_lines() {
    QFETCH(QStringList, arguments);
    QFETCH(SimOptions, expected);
    // The program's name goes first, as in argv. The parser must skip it, or it would be refused
    // as a stray word.
    const SimOptionsParse parse = parse_sim_options(QStringList{"keldro-controller-sim"} + arguments);
    QCOMPARE(parse.outcome, SimOptionsParse::Outcome::run);
    QVERIFY(parse.options == expected);
}

void TestSimOptions::refuses_invalid_command_lines_data() {
    QTest::addColumn<QStringList>("arguments");
    // The text the error must contain, so that the user learns which argument was wrong.
    QTest::addColumn<QString>("named");
    QTest::newRow("unknown option") << QStringList{"--fast"} << "--fast";
    QTest::newRow("stray word") << QStringList{"/dev/pts/3"} << "/dev/pts/3";
    QTest::newRow("missing value") << QStringList{"--delay"} << "--delay";
    // The message must name the option; quoting only the -5 would not pass.
    QTest::newRow("negative delay") << QStringList{"--delay", "-5"} << "--delay";
    QTest::newRow("word for a number") << QStringList{"--unplug-after", "two"} << "--unplug-after";
    QTest::newRow("wrong every 0") << QStringList{"--wrong-every", "0"} << "--wrong-every";
    QTest::newRow("unplug after 0") << QStringList{"--unplug-after=0"} << "--unplug-after";
    QTest::newRow("battery over 100") << QStringList{"--battery", "101"} << "--battery";
    QTest::newRow("empty link") << QStringList{"--link="} << "--link";
    QTest::newRow("value for a flag") << QStringList{"--strict=yes"} << "--strict";
}

void TestSimOptions::refuses_invalid_command_lines() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const SimOptionsParse parse = parse_sim_options(QStringList{"keldro-controller-sim"} + arguments);
    QCOMPARE(parse.outcome, SimOptionsParse::Outcome::error);
    QVERIFY2(parse.error.contains(named), qPrintable(parse.error));
}

void TestSimOptions::help_and_version_are_read_in_order_and_help_describes_every_option() {
    // Arguments are read from left to right and the first one that decides ends the reading: here
    // the unknown option comes before --help, so the outcome is an error.
    QCOMPARE(parse_sim_options({"sim", "--bogus-later-is-not-reached", "--help"}).outcome,
             SimOptionsParse::Outcome::error);
    // Here --help comes first, so the unknown option after it is not reported.
    QCOMPARE(parse_sim_options({"sim", "--strict", "--help", "--bogus"}).outcome, SimOptionsParse::Outcome::help);
    QCOMPARE(parse_sim_options({"sim", "-h"}).outcome, SimOptionsParse::Outcome::help);
    QCOMPARE(parse_sim_options({"sim", "--strict", "--version", "--bogus"}).outcome, SimOptionsParse::Outcome::version);
    QCOMPARE(parse_sim_options({"sim", "-V"}).outcome, SimOptionsParse::Outcome::version);
    const QString usage = sim_usage_text("sim");
    // This list is kept by hand: a new option must be added here, or its absence from the usage
    // text goes unnoticed.
    for (const char* option : {"--link", "--strict", "--battery", "--silent", "--delay", "--wrong-every", "--garbage",
                               "--no-newline", "--babble", "--unplug-after", "--help", "--version"})
        QVERIFY2(usage.contains(QLatin1String(option)), option);
}

QTEST_GUILESS_MAIN(TestSimOptions)
#include "test_sim_options.moc"
