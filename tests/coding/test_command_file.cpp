/*
 * Checks the reader and writer of the XML command list, together with the number text they use for
 * waits. Small helpers build documents as raw bytes, and most tests are a table slot plus a slot
 * that runs once per row, calling write_command_file, read_command_file, format_wait or
 * parse_wait. Successful reads are compared item by item with waits matched by bit pattern, while
 * failed reads are matched against a pattern for the whole error text. Random texts and numbers
 * from fixed seeds then go out and back, and stored fuzz files are read from disk through
 * read_command_file_at. The tests share constants and helpers only, so no test depends on another
 * having run.
 */
#include "coding/command_file.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// A NaN never equals itself under ==, so rows holding this value have to be compared through
// same_wait.
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

const QByteArray declaration = "<?xml version='1.0' encoding='utf-8'?>\r\n";

// Compares the bits rather than the values, so 0.0 and -0.0 count as different although == calls
// them equal. Any two NaNs count as the same whatever their payload bits. A round trip that loses
// the sign of zero or the last digit therefore fails.
bool same_wait(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Order matters: item i of one list is compared with item i of the other. The size check has to
// come first, because the loop runs over a and indexes b with the same i.
bool same_items(const QList<QueueItem>& a, const QList<QueueItem>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].cmd != b[i].cmd || a[i].desc != b[i].desc || !same_wait(a[i].wait, b[i].wait)) {
            return false;
        }
    }
    return true;
}

// Builds the text shown when a comparison fails. Commands and descriptions are cut to 60
// characters, so an item with a very long text still gives a readable message, and waits go
// through format_wait, which keeps -0.0 distinguishable from 0.0.
QByteArray describe(const QList<QueueItem>& items) {
    QStringList lines;
    for (const QueueItem& item : items) {
        lines << QStringLiteral("{%1 | %2 | %3}").arg(item.cmd.left(60), format_wait(item.wait), item.desc.left(60));
    }
    return lines.join(u", ").toUtf8();
}

// A file holding the given command elements inside a drone_commands root.
QByteArray file_of(const QByteArray& commands) {
    return declaration + "<drone_commands>" + commands + "</drone_commands>";
}

// The three texts are inserted as they are, without escaping. That lets a row pass entities,
// CDATA, child elements or broken markup, and it means a row that wants a literal & or < has to
// write the reference itself.
QByteArray command(const QByteArray& cmd, const QByteArray& wait, const QByteArray& desc) {
    return "<command><cmd>" + cmd + "</cmd><wait>" + wait + "</wait><desc>" + desc + "</desc></command>";
}

// Nested entities that would expand to 10^10 copies of "lol".
QByteArray billion_laughs() {
    // Each level names the one below it ten times: lol1 is 10 copies, lol2 is 100, and lol10 is
    // 10^10. The document itself stays around a kilobyte, far below the reader's size limit, so it
    // is the entity declaration that must cause the refusal.
    QByteArray doc = "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol0 'lol'>";
    for (int level = 1; level <= 10; ++level) {
        doc += "<!ENTITY lol" + QByteArray::number(level) + " '";
        for (int i = 0; i < 10; ++i) {
            doc += "&lol" + QByteArray::number(level - 1) + ';';
        }
        doc += "'>";
    }
    return doc + "]><lolz>" + command("&lol10;", "1.0", "x") + "</lolz>";
}

// One entity just under the reader's per-entity limit, referenced many times: each expansion is allowed, their sum
// is not small.
QByteArray wide_laughs() {
    // 20,000 references of 3 bytes plus a value of 4,000 bytes make about 64 KB, which is under
    // the 256 KiB limit, yet they would expand to 80,000,000 characters. The size check therefore
    // cannot hide the refusal this document is expected to get.
    QByteArray doc = "<!DOCTYPE r [<!ENTITY a '" + QByteArray(4000, 'a') + "'>]><r><command><cmd>";
    for (int i = 0; i < 20000; ++i) {
        doc += "&a;";
    }
    return doc + "</cmd><wait>1</wait><desc>x</desc></command></r>";
}

// A start tag with count attributes named a0, a1, ...
QByteArray command_with_attributes(int count, const QByteArray& value = "") {
    // The tag has to begin with exactly "<command": a refusal row cuts off those 8 characters with
    // mid(8) to put another element name in front. The value is set between single quotes, so it
    // may hold = and > and double quotes but no single quote.
    QByteArray tag = "<command";
    for (int i = 0; i < count; ++i) {
        tag += " a" + QByteArray::number(i) + "='" + value + "'";
    }
    return tag + "><cmd>takeoff</cmd><wait>7</wait><desc>Takeoff</desc></command>";
}

// Writes the mark FF FE and then each UTF-16 unit with its low byte first: 이, U+C774, becomes 74
// C7. A character above U+FFFF is two units in a QString and comes out as its two surrogates in
// order, as UTF-16 requires.
QByteArray utf16le_with_mark(const QString& text) {
    QByteArray bytes = "\xFF\xFE";
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xff);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// A random text of up to max_length characters drawn from alphabet.
QString random_text(QRandomGenerator& random, const QStringList& alphabet, int max_length) {
    // The upper bound of bounded is exclusive, hence the + 1 that makes max_length itself
    // possible; a length of 0 gives an empty text. Length counts alphabet entries, and an entry
    // may be two QChars long, so the QString can be longer than max_length.
    QString text;
    const int length = int(random.bounded(max_length + 1));
    for (int i = 0; i < length; ++i) {
        text += alphabet[qsizetype(random.bounded(int(alphabet.size())))];
    }
    return text;
}

// The fuzz target's seeds and the inputs that once made it fail, each with what the reader makes of it: the
// number of commands it reads, or the pattern of its refusal.
struct FuzzInput {
    QString path; // under tests/fuzz
    // Compared only when refusal is empty. Rows that expect a refusal leave it at 0.
    int commands = 0;
    // A regular expression for the whole error text, so characters such as + need a backslash.
    // Empty means that the file must be read successfully.
    QString refusal;
};

// The table is built on the first call and then shared by reference. The test class has a slot of
// the same name, which hides this function inside its methods, so they have to call it as
// ::fuzz_inputs().
const QList<FuzzInput>& fuzz_inputs() {
    static const QList<FuzzInput> inputs{
        {QStringLiteral("corpus/command_file/empty_list.kdr"), 0, {}},
        {QStringLiteral("corpus/command_file/escapes.kdr"), 2, {}},
        {QStringLiteral("corpus/command_file/latin1.kdr"), 1, {}},
        {QStringLiteral("corpus/command_file/short_flight.kdr"), 7, {}},
        {QStringLiteral("corpus/command_file/tolerant.kdr"), 1, {}},
        {QStringLiteral("corpus/command_file/utf16.kdr"), 1, {}},
        {QStringLiteral("corpus/command_file/waits.kdr"), 0,
         QStringLiteral(R"(command 2: wait 1e\+16 is not between 0 and 3600 seconds)")},
        {QStringLiteral("corpus/command_file/waits_in_range.kdr"), 6, {}},
        {QStringLiteral("regressions/command_file/carriage_return_in_cmd.kdr"), 0,
         QStringLiteral(R"(command 1: cmd "off\\r" holds the control character U\+000D)")},
        {QStringLiteral("regressions/command_file/next_line_in_cmd.kdr"), 0,
         QStringLiteral(R"(command 1: cmd "start\\u0085takeoff" holds the control character U\+0085)")},
    };
    return inputs;
}

// The macro has to expand to a string literal, since it is joined to the next literal at compile
// time. The path leads into the source tree, so the fuzz files must be present there when the test
// runs.
const QString fuzz_dir = QStringLiteral(KELDRO_SOURCE_DIR "/tests/fuzz");

// Splits by code point, not by QChar. U+1F681 is a surrogate pair in a QString; splitting it in
// two would let random_text emit half a pair, which is no valid character and could not survive
// the trip through XML. Repeated characters stay repeated, which makes them more likely to be
// drawn.
QStringList characters_of(const QString& text) {
    QStringList characters;
    for (const uint code_point : text.toUcs4()) {
        characters << QString::fromUcs4(reinterpret_cast<const char32_t*>(&code_point), 1);
    }
    return characters;
}

} // namespace

// Lets lists of QueueItem be used as test data columns. The macro must stand at global scope,
// outside the unnamed namespace, and before the first use of the type as a column.
Q_DECLARE_METATYPE(QueueItem)

class TestCommandFile : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs these slots in the order they are declared. A slot ending in _data is not a test
    // itself: it fills the table for the slot of the same name without the ending, so both names
    // of a pair must be changed together.
    void write_data();
    void write();
    void format_wait_layout_data();
    void format_wait_layout();
    void format_wait_round_trips();
    void parse_wait_forms_data();
    void parse_wait_forms();
    void round_trip_data();
    void round_trip();
    void random_texts_round_trip();
    void tolerant_reading_data();
    void tolerant_reading();
    void refusals_data();
    void refusals();
    void external_entities_are_never_read();
    void fuzz_inputs_data();
    void fuzz_inputs();
    void every_fuzz_input_is_in_the_table();
};

// The expected bytes are exact, including the line end after the declaration and the absence of
// any white space between elements. Any change to the written layout has to be made here as well.
void TestCommandFile::write_data() {
    QTest::addColumn<QList<QueueItem>>("items");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("two items") << QList<QueueItem>{{"takeoff", 7.0, "Takeoff"}, {"up 120 1000", 1.0, "Up"}}
                               << declaration +
                                      "<drone_commands><command><cmd>takeoff</cmd><wait>7.0</wait><desc>Takeoff</desc>"
                                      "</command><command><cmd>up 120 1000</cmd><wait>1.0</wait><desc>Up</desc>"
                                      "</command></drone_commands>";
    QTest::newRow("empty list") << QList<QueueItem>{} << declaration + "<drone_commands></drone_commands>";
    // In element text only &, < and > are replaced, while both kinds of quotes stay. The single LF
    // becomes the two bytes CR LF, which a reader turns back into one LF, and 이륙 is written as its
    // six UTF-8 bytes.
    QTest::newRow("only &, < and > escaped; LF as CR LF; UTF-8")
        << QList<QueueItem>{{"off", 0.3, "a&b <c> \"d\" 'e'\nf 이륙"}}
        << file_of(command("off", "0.3", "a&amp;b &lt;c&gt; \"d\" 'e'\r\nf \xEC\x9D\xB4\xEB\xA5\x99"));
    // XML readers turn a raw CR, alone or before LF, into LF, so a real CR survives only as &#13;.
    // In "b\r\nc" the CR becomes the reference and the LF becomes CR LF, giving b&#13;\r\nc. The
    // final "\n\r" gives \r\n&#13;.
    QTest::newRow("CR as a reference, tab as it is") << QList<QueueItem>{{"off", 0.5, "a\rb\r\nc\td\n\r"}}
                                                     << file_of(command("off", "0.5", "a&#13;b&#13;\r\nc\td\r\n&#13;"));
}

void TestCommandFile::write() {
    QFETCH(QList<QueueItem>, items);
    QFETCH(QByteArray, bytes);
    QCOMPARE(write_command_file(items), bytes);
}

// The rows mark out two layouts. Sizes from 0.0001 up to but not including 1e16 are written in
// full with at least one digit after the point; smaller ones except zero, and larger ones, get an
// exponent of at least two digits. The digits are the fewest that still give back the same double.
void TestCommandFile::format_wait_layout_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("300 ms") << 0.3 << "0.3";
    QTest::newRow("2500 ms") << 2.5 << "2.5";
    QTest::newRow("whole seconds keep .0") << 7.0 << "7.0";
    QTest::newRow("1001 ms") << 1001 / 1000.0 << "1.001";
    QTest::newRow("zero") << 0.0 << "0.0";
    // The sign of zero is kept, which the bitwise comparison in the round-trip tests depends on.
    QTest::newRow("negative zero") << -0.0 << "-0.0";
    QTest::newRow("last fixed below one") << 0.0001 << "0.0001";
    QTest::newRow("below 0.0001") << 1e-05 << "1e-05";
    QTest::newRow("negative below 0.0001") << -1e-05 << "-1e-05";
    QTest::newRow("exponent mantissa with point") << 1.5e-07 << "1.5e-07";
    QTest::newRow("smallest subnormal") << 5e-324 << "5e-324";
    QTest::newRow("fraction digits") << 123456.789 << "123456.789";
    QTest::newRow("last fixed magnitude") << 1e15 << "1000000000000000.0";
    // Above 2^53, about 9.007e15, neighbouring doubles are 2 apart, so this is the last value
    // before the layout switches to the exponent form in the next row.
    QTest::newRow("largest double below 1e16") << 9999999999999998.0 << "9999999999999998.0";
    QTest::newRow("1e16") << 1e16 << "1e+16";
    QTest::newRow("large with digits") << 1.2345e20 << "1.2345e+20";
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
    QTest::newRow("inf") << infinity << "inf";
    QTest::newRow("-inf") << -infinity << "-inf";
    QTest::newRow("nan") << not_a_number << "nan";
}

void TestCommandFile::format_wait_layout() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(format_wait(seconds), text);
}

void TestCommandFile::format_wait_round_trips() {
    // Accepts either digits on both sides of a point, or an exponent form whose first digit is not
    // 0 and whose fraction does not end in 0. So 7.0 and 1.5e-07 match, while 7, 1.50e-07 and 1e-5
    // do not.
    static const QRegularExpression layout(QStringLiteral(R"(^-?(\d+\.\d+|[1-9](\.\d*[1-9])?e[+-]\d\d\d?)$)"));
    // The fixed seed gives the same numbers on each run, so a failure comes back when the test is
    // repeated.
    QRandomGenerator random(20240501);
    for (int i = 0; i < 200000; ++i) {
        // Random bit patterns cover every exponent; random milliseconds cover the waits the buttons make.
        const double x = i % 2 ? std::bit_cast<double>(random.generate64()) : random.bounded(10'000'000) / 1000.0;
        // Random bits give an infinity or a NaN whenever all 11 exponent bits are set, about once
        // in 2048 draws. Their texts, inf and nan, do not fit the layout pattern and are covered
        // by rows of their own. The millisecond values, 0 to 9999.999, are always finite.
        if (!std::isfinite(x)) {
            continue;
        }
        const QString text = format_wait(x);
        QVERIFY2(layout.match(text).hasMatch(), qPrintable(text));
        const auto back = parse_wait(text);
        // The wait must come back with the same bits, not merely close. Testing back first keeps
        // the dereference from touching an empty optional.
        QVERIFY2(back && same_wait(*back, x), qPrintable(text));
    }
}

// For rows that must be rejected the third column is only a filler: parse_wait_forms looks at
// seconds just when accepted is true.
void TestCommandFile::parse_wait_forms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("seconds");

    QTest::newRow("integer") << "2" << true << 2.0;
    QTest::newRow("white space around") << " \t2\n " << true << 2.0;
    QTest::newRow("plus sign") << "+1.5" << true << 1.5;
    QTest::newRow("minus sign") << "-0.25" << true << -0.25;
    QTest::newRow("no integer part") << ".5" << true << 0.5;
    QTest::newRow("no fraction digits") << "3." << true << 3.0;
    QTest::newRow("exponent") << "1e-05" << true << 1e-05;
    QTest::newRow("exponent with plus and capital") << "2.5E+3" << true << 2500.0;
    // An underscore is allowed only between two digits, in the integer, fraction or exponent part.
    // The rejected rows below show the other places: doubled, leading, trailing, or next to the
    // point.
    QTest::newRow("underscores") << "1_000.000_5" << true << 1000.0005;
    QTest::newRow("underscore in exponent") << "1e1_0" << true << 1e10;
    // A number beyond the range of a double is still a number here and becomes infinite. Refusing
    // it is left to the range check of the file reader, which then reports "wait inf" for the same
    // text, 1e400.
    QTest::newRow("too large is infinite") << "1e400" << true << infinity;
    QTest::newRow("too large by digits") << "1" + QString(400, u'0') << true << infinity;
    QTest::newRow("negative too large") << "-1e400" << true << -infinity;
    QTest::newRow("too small is zero") << "1e-400" << true << 0.0;
    QTest::newRow("too small by digits") << "0." + QString(400, u'0') + "1" << true << 0.0;
    // The exponent has 20 digits and exceeds even an unsigned 64-bit integer, so it cannot be held
    // in one. The result must still be infinity or, with a minus, zero; in the row with mantissa 0
    // the zero wins over the exponent.
    QTest::newRow("huge exponent") << "1e99999999999999999999" << true << infinity;
    QTest::newRow("huge negative exponent") << "1e-99999999999999999999" << true << 0.0;
    QTest::newRow("zero with huge exponent") << "0e99999999999999999999" << true << 0.0;
    QTest::newRow("inf") << "inf" << true << infinity;
    QTest::newRow("Infinity") << "Infinity" << true << infinity;
    QTest::newRow("-INF") << "-INF" << true << -infinity;
    QTest::newRow("NaN") << " NaN " << true << not_a_number;

    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << "   " << false << 0.0;
    QTest::newRow("word") << "abc" << false << 0.0;
    QTest::newRow("double underscore") << "1__0" << false << 0.0;
    QTest::newRow("leading underscore") << "_1" << false << 0.0;
    QTest::newRow("trailing underscore") << "1_" << false << 0.0;
    QTest::newRow("underscore before point") << "1_.5" << false << 0.0;
    QTest::newRow("underscore after point") << "1._5" << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("exponent sign without digits") << "1e+" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    QTest::newRow("lone point") << "." << false << 0.0;
    QTest::newRow("two signs") << "+-1" << false << 0.0;
    QTest::newRow("space after sign") << "- 1" << false << 0.0;
    QTest::newRow("comma") << "1,5" << false << 0.0;
    QTest::newRow("two numbers") << "1 2" << false << 0.0;
    QTest::newRow("infinite spelled wrong") << "infinit" << false << 0.0;
    QTest::newRow("unit") << "2s" << false << 0.0;
    // U+FF12 is a digit by Unicode's classification but not an ASCII one, and must not be read as
    // 2.
    QTest::newRow("full-width digit") << QString(QChar(0xFF12)) << false << 0.0;
}

void TestCommandFile::parse_wait_forms() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(double, seconds);
    const auto result = parse_wait(text);
    // This comparison leaves the test on a mismatch, so by the time the value is dereferenced
    // below, an accepted text is known to have produced one.
    QCOMPARE(result.has_value(), accepted);
    if (accepted) {
        QVERIFY2(same_wait(*result, seconds), qPrintable(format_wait(*result)));
    }
}

void TestCommandFile::round_trip_data() {
    QTest::addColumn<QList<QueueItem>>("items");

    QTest::newRow("commands of the buttons") << QList<QueueItem>{
        {"takeoff", 7.0, "Takeoff"},           {"up 120 1000", 1.0, "Up"},  {"ccw 200 2500", 2.5, "CCW"},
        {"INTERNAL_DELAY", 1.001, "Hovering"}, {"speed 2", 0.5, "SPEED 2"}, {"off", 0.5, "OFF"},
        {"battery?", 1.5, "Battery"},          {"land", 3.0, "Land"}};
    // The description already contains "&amp;" as plain text. It must come back as those five
    // characters, not as a single &, which works only if the writer escapes the & once more. The
    // ]]> in the command needs its > escaped, because XML forbids that sequence in plain text.
    QTest::newRow("markup characters and quotes")
        << QList<QueueItem>{{"a&b<c>d \"e\" 'f' ]]>", 1.0, "&amp; <tag/> \"q\" 'a'"}};
    QTest::newRow("line feeds") << QList<QueueItem>{{"off", 1.0, "first\nsecond\n"}};
    // Mixes CR alone, CR LF, LF CR and CR CR LF, so that a writer or reader that treats
    // neighbouring line-end characters as one unit loses or adds a character.
    QTest::newRow("carriage returns") << QList<QueueItem>{{"off", 1.0, "\ra\rb\r\nc\n\rd\r\r\n\n"}};
    QTest::newRow("tabs in desc") << QList<QueueItem>{{"up 120 1000", 1.0, "\tUp\t"}};
    QTest::newRow("languages") << QList<QueueItem>{{"off", 0.5, "이륙 起飞 離陸 Cất cánh"}};
    QTest::newRow("white space kept") << QList<QueueItem>{{"  off  ", 0.5, " \t spaced \t "}};
    // These waits sit at the edges of what the reader takes: 3600.0 and 0.0 are both included,
    // -0.0 passes and keeps its sign, and the smallest positive double, 5e-324, is not rounded to
    // zero.
    QTest::newRow("waits of hand-made files")
        << QList<QueueItem>{{"takeoff", 1e-05, "a"}, {"land", -0.0, "b"},       {"start", 3600.0, "c"},
                            {"stop", 0.0, "d"},      {"off", 3599.999999, "e"}, {"INTERNAL_DELAY", 5e-324, "f"}};
}

void TestCommandFile::round_trip() {
    QFETCH(QList<QueueItem>, items);
    const auto contents = read_command_file(write_command_file(items));
    QVERIFY2(contents.ok, qPrintable(contents.error));
    QVERIFY2(same_items(contents.items, items), describe(contents.items).constData());
}

// Whatever the reader can give back, the writer writes so that it reads back the same: every character XML allows
// in a description, and every one but the control characters and white space other than the plain space in a
// command.
void TestCommandFile::random_texts_round_trip() {
    // U+E000 and U+FFFD are the two ends of a range XML allows, just after the surrogates and just
    // before the two excluded code points U+FFFE and U+FFFF. The characters &, #, x, 1, 3 and ;
    // can by chance line up as a reference such as &#x13;, which must come back as plain text.
    const QStringList command_alphabet = characters_of(QStringLiteral("&<>]]>\"' ;#x13aZ09 이륙起飞離陸Cất") +
                                                       QChar(0xFFFD) + QChar(0xE000) + QStringLiteral("\U0001F681"));
    // Adds what a description may hold and a command may not. CR stands in the list three times
    // and LF twice, so sequences of line ends turn up more often than with single entries.
    const QStringList description_alphabet =
        command_alphabet + characters_of(QStringLiteral("\r\n\r\n\r\t\u0085\u2028"));
    QRandomGenerator random(20240917);
    for (int i = 0; i < 3000; ++i) {
        // A command the rewrite leaves alone, so an empty description would be refused: it has at least "d".
        QueueItem item{QStringLiteral("off") + random_text(random, command_alphabet, 12), 0.5,
                       QStringLiteral("d") + random_text(random, description_alphabet, 24)};
        const QList<QueueItem> items{item};
        const auto contents = read_command_file(write_command_file(items));
        QVERIFY2(contents.ok, qPrintable(contents.error));
        QVERIFY2(same_items(contents.items, items), describe(contents.items).constData());
    }
}

// Each row pairs a document that is unusual but acceptable with the items it must give. Most of
// them vary only the form around the same takeoff command, so the expected list is shared.
void TestCommandFile::tolerant_reading_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QueueItem>>("items");

    const QList<QueueItem> takeoff{{"takeoff", 7.0, "Takeoff"}};
    QTest::newRow("no command") << file_of("") << QList<QueueItem>{};
    QTest::newRow("empty root") << QByteArray("<drone_commands/>") << QList<QueueItem>{};
    QTest::newRow("other root name") << QByteArray("<list>" + command("takeoff", "7", "Takeoff") + "</list>")
                                     << takeoff;
    QTest::newRow("no declaration, byte-order mark")
        << "\xEF\xBB\xBF<r>" + command("takeoff", "7", "Takeoff") + "</r>" << takeoff;
    QTest::newRow("other declaration and white space between elements")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<drone_commands>\n  <command>\n"
                      "    <cmd>takeoff</cmd>\n    <wait>7.0</wait>\n    <desc>Takeoff</desc>\n  </command>\n"
                      "</drone_commands>\n")
        << takeoff;
    QTest::newRow("DOCTYPE without entities")
        << QByteArray("<!DOCTYPE drone_commands SYSTEM 'commands.dtd'><drone_commands>" +
                      command("takeoff", "7", "Takeoff") + "</drone_commands>")
        << takeoff;
    // Only command elements directly under the root count, and within them only direct children
    // named cmd, wait and desc. The land inside extra and the whole command inside group are
    // therefore passed over without an error.
    QTest::newRow("other elements, attributes, comments and instructions are ignored")
        << file_of("<meta version='2'/><!-- note --><?pi x?><command id='1'><note>n</note><cmd lang='x'>takeoff</cmd>"
                   "<wait unit='s'>7</wait><desc>Takeoff</desc><extra><cmd>land</cmd></extra></command>"
                   "<group>" +
                   command("land", "3", "Land") + "</group>")
        << takeoff;
    QTest::newRow("children in another order")
        << file_of("<command><desc>Takeoff</desc><wait>7</wait><cmd>takeoff</cmd></command>") << takeoff;
    QTest::newRow("nested command not read")
        << file_of("<command><cmd>takeoff</cmd><command>" + command("land", "3", "Land") +
                   "</command><wait>7</wait><desc>Takeoff</desc></command>")
        << takeoff;
    // Later duplicates are not even checked: the second wait, x, is no number and the second desc
    // is empty, yet neither causes a refusal.
    QTest::newRow("first of duplicated children")
        << file_of("<command><cmd>takeoff</cmd><cmd>land</cmd><wait>7</wait><wait>x</wait><desc>Takeoff</desc>"
                   "<desc/></command>")
        << takeoff;
    // Text after the first child element is dropped, not joined: "7<b/>9" is the wait 7, not 79,
    // and "take<x>y</x>off<y/>z" is the command "take". Comments and instructions, in the next
    // row, do not end the text in this way.
    QTest::newRow("character data up to the first child element")
        << file_of(command("take<x>y</x>off<y/>z", "7<b/>9", "Take<i>n</i>off"))
        << QList<QueueItem>{{"take", 7.0, "Take"}};
    QTest::newRow("comments and instructions inside text")
        << file_of(command("take<!-- c -->off", " 7<?pi?> ", "Take<!---->off")) << takeoff;
    QTest::newRow("CDATA") << file_of(command("<![CDATA[a<b>&c]]>", "<![CDATA[1.5]]>", "x<![CDATA[]]>y"))
                           << QList<QueueItem>{{"a<b>&c", 1.5, "xy"}};
    // References are resolved before the wait is parsed, so &#50;, the digit 2, gives 2.0. Both
    // the hexadecimal &#xD55C; and the decimal &#44397; are taken, and &#x1F681; becomes a
    // surrogate pair.
    QTest::newRow("references resolved") << file_of(command("&amp;&lt;&gt;&quot;&apos;", "&#50;",
                                                            "&#xD55C;&#44397;&#x1F681;"))
                                         << QList<QueueItem>{{"&<>\"'", 2.0, QStringLiteral("한국\U0001F681")}};
    // Raw CR LF and lone CR each become one LF, so "x\r\r\n" ends up as x and two LFs. Spaces
    // around a description are kept; those around a wait are allowed by parse_wait.
    QTest::newRow("line ends normalised, nothing trimmed")
        << file_of(command("off", " \r\n 2 \t", "  Take\r\noff\rx\r\r\n  "))
        << QList<QueueItem>{{"off", 2.0, "  Take\noff\nx\n\n  "}};
    // A CR written as a reference is data and stays, whereas the raw CR inside CDATA becomes LF.
    // In "c&#13;\r\nd" the reference gives CR and the raw pair gives LF, which together read as CR
    // LF.
    QTest::newRow("line ends by reference kept")
        << file_of(command("off", "1", "a&#13;b&#xD;&#10;c&#13;\r\nd<![CDATA[\re]]>"))
        << QList<QueueItem>{{"off", 1.0, "a\rb\r\nc\r\nd\ne"}};
    // Exactly at the limit. The value holds =, > and a double quote, so neither counting equals
    // signs nor ending the tag at the first > would judge this document correctly.
    QTest::newRow("16 attributes, values with = and >")
        << file_of(command_with_attributes(16, "=>=\"=")) << QList<QueueItem>{{"takeoff", 7.0, "Takeoff"}};
    // The comment and the instruction each hold 17 things that look like attributes, one more than
    // a tag may have, and the text holds far more equals signs. Only attributes of real start tags
    // may count towards the limit.
    QTest::newRow("equals signs in text, comments, instructions and CDATA")
        << file_of("<!-- <x a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10 k=11 l=12 m=13 n=14 o=15 p=16 q=17> -->"
                   "<?pi a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10 k=11 l=12 m=13 n=14 o=15 p=16 q=17?>" +
                   command("off", "1",
                           QByteArray("=").repeated(40) + "<![CDATA[<x " + QByteArray("a=").repeated(40) + ">]]>"))
        << QList<QueueItem>{{"off", 1.0, QString(40, u'=') + "<x " + QByteArray("a=").repeated(40) + ">"}};
    // The quoted names contain [, ] and >, the comment holds an apostrophe and something that
    // looks like an entity declaration, and the instruction holds ]>. Taking any of these at face
    // value would end the DTD early or refuse a harmless file.
    QTest::newRow("DTD with declarations the reader ignores")
        << QByteArray("<!DOCTYPE r SYSTEM 'a[b]>c.dtd' [<!-- it's <!ENTITY a 'b'> -->"
                      "<!ELEMENT r ANY><!NOTATION n SYSTEM 'x]>'><?pi ]>?>]><r>" +
                      command("takeoff", "7", "Takeoff") + "</r>")
        << takeoff;
    QTest::newRow("UTF-16 with a byte-order mark")
        << utf16le_with_mark(QStringLiteral("<?xml version='1.0' encoding='UTF-16'?><r>") +
                             QString::fromUtf8(command("off", "1", "이륙")) + QStringLiteral("</r>"))
        << QList<QueueItem>{{"off", 1.0, QStringLiteral("이륙")}};
    // A description may be empty for these two commands, since the rewrite supplies one, and the
    // reader gives it back still empty. For other commands such as off an empty one is refused, as
    // a row of refusals_data shows.
    QTest::newRow("empty desc replaced by the rewrite")
        << file_of(command("takeoff", "7", "") + "<command><cmd>INTERNAL_DELAY</cmd><wait>2</wait><desc/></command>")
        << QList<QueueItem>{{"takeoff", 7.0, ""}, {"INTERNAL_DELAY", 2.0, ""}};
    QTest::newRow("blank cmd") << file_of(command(" ", "1", "x")) << QList<QueueItem>{{" ", 1.0, "x"}};
    QTest::newRow("movement with three fields")
        << file_of(command("up 120  1000", "1", "Up")) << QList<QueueItem>{{"up 120  1000", 1.0, "Up"}};
    // The name contains "up" and has only two fields, which would be too few for a movement. It is
    // accepted, unlike "backflip" among the refusals, because a speed command is exempt from the
    // field count.
    QTest::newRow("speed is not a movement")
        << file_of(command("speedup 2", "0.5", "S")) << QList<QueueItem>{{"speedup 2", 0.5, "S"}};
    // The range check works on the parsed value, not the text: 3.6e3 is 3600 and passes, 1e-400
    // has become 0 and passes, and -0 passes because it is not less than 0.
    QTest::newRow("waits at both ends of the range")
        << file_of(command("INTERNAL_DELAY", "3600", "H") + command("land", "-0", "L") +
                   command("takeoff", "3.6e3", "T") + command("off", "1e-400", "O"))
        << QList<QueueItem>{
               {"INTERNAL_DELAY", 3600.0, "H"}, {"land", -0.0, "L"}, {"takeoff", 3600.0, "T"}, {"off", 0.0, "O"}};
    QTest::newRow("other encoding declared")
        << QByteArray("<?xml version='1.0' encoding='iso-8859-1'?><r>" + command("off", "1", "caf\xE9") + "</r>")
        << QList<QueueItem>{{"off", 1.0, QStringLiteral("café")}};
}

void TestCommandFile::tolerant_reading() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QueueItem>, items);
    const auto contents = read_command_file(bytes);
    QVERIFY2(contents.ok, qPrintable(contents.error));
    QVERIFY2(same_items(contents.items, items), describe(contents.items).constData());
}

void TestCommandFile::refusals_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // a pattern the whole description matches

    const QByteArray good = command("takeoff", "7", "Takeoff");
    // Leaves position and wording open, because both come from the XML parser. The reader's own
    // refusals are spelled out in full instead.
    const QString xml_error = QStringLiteral(R"(line \d+, column \d+: .+)");
    QTest::newRow("empty file") << QByteArray() << xml_error;
    QTest::newRow("not XML") << QByteArray("takeoff 7 Takeoff") << xml_error;
    QTest::newRow("unclosed root") << QByteArray("<drone_commands>" + good) << xml_error;
    QTest::newRow("mismatched tags") << file_of("<command><cmd>takeoff</wait></command>") << xml_error;
    QTest::newRow("content after the root") << file_of(good) + "<more/>" << xml_error;
    // All commands have been read by the time the error appears, yet the list is refused: a
    // document has to be well formed to its very end before its items are handed out.
    QTest::newRow("malformed after the last command") << file_of(good) + "<" << xml_error;
    QTest::newRow("malformed inside an ignored element") << file_of(good + "<x><y></x>") << xml_error;
    QTest::newRow("undeclared entity") << file_of(command("&nbsp;", "1", "x")) << xml_error;
    QTest::newRow("bare ampersand") << file_of(command("a & b", "1", "x")) << xml_error;

    QTest::newRow("no cmd") << file_of("<command><wait>1</wait><desc>x</desc></command>") << "command 1 has no cmd";
    QTest::newRow("no wait") << file_of(good + "<command><cmd>land</cmd><desc>x</desc></command>")
                             << "command 2 has no wait";
    // The number counts commands directly under the root. The meta element and the command inside
    // x are skipped, so the two good ones are 1 and 2 and the faulty one is 3.
    QTest::newRow("no desc, numbered among commands only")
        << file_of("<meta/>" + good + "<x>" + good + "</x>" + good + "<command><cmd>land</cmd><wait>3</wait></command>")
        << "command 3 has no desc";
    QTest::newRow("desc only inside a child") << file_of("<command><cmd>land</cmd><wait>3</wait><x><desc>L</desc></x>"
                                                         "</command>")
                                              << "command 1 has no desc";
    QTest::newRow("wait not a number") << file_of(good + good + command("land", "abc", "x"))
                                       << "command 3: wait is not a number";
    QTest::newRow("empty wait") << file_of(command("land", "", "x")) << "command 1: wait is not a number";
    QTest::newRow("double underscore wait")
        << file_of(command("land", "1__0", "x")) << "command 1: wait is not a number";
    QTest::newRow("empty cmd element") << file_of(good + command("", "1", "x")) << "command 2 has an empty cmd";
    QTest::newRow("self-closed cmd") << file_of("<command><cmd/><wait>1</wait><desc>x</desc></command>")
                                     << "command 1 has an empty cmd";
    QTest::newRow("cmd with only a child element")
        << file_of(command("<b>off</b>", "1", "x")) << "command 1 has an empty cmd";
    QTest::newRow("empty desc the rewrite keeps")
        << file_of(good + command("off", "0.5", "")) << "command 2 has an empty desc";
    QTest::newRow("movement with two fields")
        << file_of(command("up 120", "1", "Up")) << R"(command 1: "up 120" has fewer than three fields)";
    QTest::newRow("movement by substring")
        << file_of(command("backflip", "1", "B")) << R"(command 1: "backflip" has fewer than three fields)";
    // A wait is counted down: it must end, and an hour is the longest a command or a pause may take.
    QTest::newRow("infinite pause") << file_of(good + command("INTERNAL_DELAY", "inf", "H"))
                                    << "command 2: wait inf is not between 0 and 3600 seconds";
    QTest::newRow("pause too long for a double")
        << file_of(command("INTERNAL_DELAY", "1e400", "H")) << "command 1: wait inf is not between 0 and 3600 seconds";
    QTest::newRow("undefined pause") << file_of(command("INTERNAL_DELAY", "nan", "H"))
                                     << "command 1: wait nan is not between 0 and 3600 seconds";
    QTest::newRow("infinite command") << file_of(good + good + command("takeoff", "Infinity", "T"))
                                      << "command 3: wait inf is not between 0 and 3600 seconds";
    QTest::newRow("undefined command") << file_of(command("land", "NAN", "L"))
                                       << "command 1: wait nan is not between 0 and 3600 seconds";
    // The wait in the message is formatted by format_wait, not copied from the file: 9e15 lies
    // below 1e16 and so appears written out with .0 at the end.
    QTest::newRow("9e15 s") << file_of(command("takeoff", "9e15", "T"))
                            << R"(command 1: wait 9000000000000000\.0 is not between 0 and 3600 seconds)";
    QTest::newRow("largest double") << file_of(command("INTERNAL_DELAY", "1.7976931348623157e308", "H"))
                                    << R"(command 1: wait 1.7976931348623157e\+308 is not between 0 and 3600 seconds)";
    QTest::newRow("just over an hour") << file_of(command("land", "3600.001", "L"))
                                       << R"(command 1: wait 3600\.001 is not between 0 and 3600 seconds)";
    QTest::newRow("negative pause") << file_of(command("INTERNAL_DELAY", "-2", "H"))
                                    << R"(command 1: wait -2\.0 is not between 0 and 3600 seconds)";
    QTest::newRow("negative and tiny") << file_of(command("off", "-1e-05", "O"))
                                       << "command 1: wait -1e-05 is not between 0 and 3600 seconds";
    QTest::newRow("minus infinity") << file_of(command("off", "-inf", "O"))
                                    << "command 1: wait -inf is not between 0 and 3600 seconds";

    // A command goes out as one line, its words separated by plain spaces: no control character and no other
    // white space, however it is written; the refusal shows the invisible characters as escapes.
    QTest::newRow("CR by reference in cmd") << file_of(command("takeoff&#13;land", "1", "x"))
                                            << R"(command 1: cmd "takeoff\\rland" holds the control character U\+000D)";
    QTest::newRow("CR by hexadecimal reference in cmd")
        << file_of(good + command("takeoff&#xd;", "1", "x"))
        << R"(command 2: cmd "takeoff\\r" holds the control character U\+000D)";
    QTest::newRow("raw line feed in cmd") << file_of(good + good + command("takeoff\nland", "1", "x"))
                                          << R"(command 3: cmd "takeoff\\nland" holds the control character U\+000A)";
    // Line ends are normalised before the command is checked, so a raw CR LF or a lone CR, even
    // inside CDATA, is reported as U+000A. Only a CR written as a reference is reported as U+000D.
    QTest::newRow("raw CR LF in cmd") << file_of(command("takeoff\r\nland", "1", "x"))
                                      << R"(command 1: cmd "takeoff\\nland" holds the control character U\+000A)";
    QTest::newRow("raw lone CR in cmd") << file_of(command("takeoff\rland", "1", "x"))
                                        << R"(command 1: cmd "takeoff\\nland" holds the control character U\+000A)";
    QTest::newRow("line feed reference at the end of cmd")
        << file_of(command("land&#10;", "1", "x")) << R"(command 1: cmd "land\\n" holds the control character U\+000A)";
    QTest::newRow("CR in CDATA of cmd") << file_of(command("land<![CDATA[\r]]>", "1", "x"))
                                        << R"(command 1: cmd "land\\n" holds the control character U\+000A)";
    // With several forbidden characters the first one is named: here CR comes before LF, and the
    // reference keeps it from being normalised.
    QTest::newRow("CR LF by reference before a movement's fields")
        << file_of(command("&#13;&#10;up 120 1000", "1", "Up"))
        << R"(command 1: cmd "\\r\\nup 120 1000" holds the control character U\+000D)";
    QTest::newRow("raw tab in cmd") << file_of(command("up\t120 1000", "1", "Up"))
                                    << R"(command 1: cmd "up\\t120 1000" holds the control character U\+0009)";
    QTest::newRow("tab by reference at the end of cmd")
        << file_of(command("off&#9;", "1", "x")) << R"(command 1: cmd "off\\t" holds the control character U\+0009)";
    QTest::newRow("DEL in cmd") << file_of(command("land&#127;", "1", "x"))
                                << R"(command 1: cmd "land\\u007F" holds the control character U\+007F)";
    QTest::newRow("U+0001 is not even XML") << file_of(command("land&#1;", "1", "x")) << xml_error;
    QTest::newRow("next line U+0085 in UTF-8 between two commands")
        << file_of(command("start\xC2\x85takeoff", "1", "x"))
        << R"(command 1: cmd "start\\u0085takeoff" holds the control character U\+0085)";
    QTest::newRow("C1 U+009B by reference") << file_of(command("land&#x9b;", "1", "x"))
                                            << R"(command 1: cmd "land\\u009B" holds the control character U\+009B)";
    QTest::newRow("line separator U+2028")
        << file_of(command("start\xE2\x80\xA8takeoff", "1", "x"))
        << R"(command 1: cmd "start\\u2028takeoff" holds the white space U\+2028; only a plain space may separate its words)";
    QTest::newRow("paragraph separator U+2029 by reference")
        << file_of(command("takeoff&#x2029;", "1", "x"))
        << R"(command 1: cmd "takeoff\\u2029" holds the white space U\+2029; only a plain space may separate its words)";
    QTest::newRow("no-break space between a movement's fields")
        << file_of(command("up&#xA0;120 1000", "1", "Up"))
        << R"(command 1: cmd "up\\u00A0120 1000" holds the white space U\+00A0; only a plain space may separate its words)";
    // The zero-width space and U+FEFF are shown as escapes but are not the reason for the refusal;
    // that is the tab after them. The pattern needs four backslashes to match the doubled one in
    // the message.
    QTest::newRow("invisible characters elsewhere in cmd escaped, a backslash doubled")
        << file_of(command("a\\b&#x200B;&#xFEFF;&#9;", "1", "x"))
        << R"(command 1: cmd "a\\\\b\\u200B\\uFEFF\\t" holds the control character U\+0009)";
    // The message shows 24 characters on each side of the offending one, with an ellipsis where
    // text is left out. This command has 500 + 1 + 500 = 1001 characters, over the length limit as
    // well, so the row also fixes the order: forbidden characters are reported before length.
    QTest::newRow("a long cmd shown around the character")
        << file_of(command(QByteArray(500, 'a') + "&#x85;" + QByteArray(500, 'b'), "1", "x"))
        << R"(command 1: cmd "…a{24}\\u0085b{24}…" holds the control character U\+0085)";
    QTest::newRow("escape by reference is not XML") << file_of(command("land&#27;", "1", "x")) << xml_error;
    QTest::newRow("raw escape is not XML") << file_of(command("land\x1b", "1", "x")) << xml_error;

    QTest::newRow("larger than the size limit")
        << file_of(good + "<!--" + QByteArray(command_file_size_limit, ' ') + "-->")
        << "the file is larger than 256 KiB, the limit for a command list";
    // One good command is 71 bytes, so 1001 of them take about 71 KB. That is well under 256 KiB,
    // which ensures that the count limit and not the size limit is what answers.
    QTest::newRow("more commands than the limit")
        << file_of(good.repeated(command_file_command_limit + 1))
        << "the file holds more than 1000 commands, the limit for a command list";
    // "off" and 998 spaces make 1001 characters, one more than allowed. The spaces are counted,
    // not trimmed.
    QTest::newRow("cmd too long to show")
        << file_of(command("off" + QByteArray(998, ' '), "1", "x")) << "command 1: cmd is longer than 1000 characters";
    QTest::newRow("desc too long to show") << file_of(good + command("off", "1", QByteArray(1001, 'x')))
                                           << "command 2: desc is longer than 1000 characters";
    QTest::newRow("17 attributes") << file_of(command_with_attributes(17))
                                   << "line 2: <command> has more than 16 attributes";
    QTest::newRow("20,000 attributes") << QByteArray("<drone_commands>\n<meta a='1'/>\n" +
                                                     command_with_attributes(20'000) + "</drone_commands>")
                                       << "line 3: <command> has more than 16 attributes";
    // mid(8) drops "<command", leaving the attributes behind the new name x. The end tag still
    // says command, so the expected text also shows that too many attributes are reported ahead of
    // the mismatched tags.
    QTest::newRow("attributes on an ignored element")
        << file_of(good + "<x" + command_with_attributes(17).mid(8)) << "line 2: <x> has more than 16 attributes";
    QTest::newRow("attributes in UTF-16")
        << utf16le_with_mark(QString::fromUtf8("<r>" + command_with_attributes(17) + "</r>"))
        << "line 1: <command> has more than 16 attributes";
    QTest::newRow("attribute defaults") << QByteArray("<!DOCTYPE r [<!ATTLIST command a CDATA 'x'>]><r>" + good +
                                                      "</r>")
                                        << "attribute-list declarations are not accepted";
    // The apostrophe in the comment must not be taken for the start of a quoted value, since that
    // would swallow the entity declaration behind it and let it pass unnoticed.
    QTest::newRow("entity after a comment with a quote")
        << QByteArray("<!DOCTYPE r [<!-- it's --><!ENTITY t 'takeoff'>]><r>" + good + "</r>")
        << "entity declarations are not accepted";
    // E9 opens a three-byte sequence in UTF-8, but a < follows. The same byte is accepted as é in
    // the tolerant rows, where the document declares iso-8859-1.
    QTest::newRow("not valid UTF-8") << file_of(command("off", "1", "caf\xE9")) << "the file is not valid UTF-8 text";
    QTest::newRow("not valid UTF-8, none declared")
        << QByteArray("<r>" + command("off", "1", "\xC3") + "</r>") << "the file is not valid UTF-8 text";
    QTest::newRow("unknown encoding") << QByteArray("<?xml version='1.0' encoding='x-no-such-encoding'?><r>" + good +
                                                    "</r>")
                                      << "the encoding x-no-such-encoding is not supported";

    QTest::newRow("billion laughs") << billion_laughs() << "entity declarations are not accepted";
    QTest::newRow("many references to a wide entity") << wide_laughs() << "entity declarations are not accepted";
    // Even a single short entity is refused: the reader does not weigh how far an entity would
    // expand, it takes no declaration at all.
    QTest::newRow("harmless entity") << QByteArray("<!DOCTYPE r [<!ENTITY t 'takeoff'>]><r>" +
                                                   command("&t;", "7", "T") + "</r>")
                                     << "entity declarations are not accepted";
}

void TestCommandFile::refusals() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const auto contents = read_command_file(bytes);
    QVERIFY2(!contents.ok, describe(contents.items).constData());
    // A refusal must leave no partial list behind, even when good commands came before the faulty
    // one.
    QVERIFY(contents.items.isEmpty());
    // Anchoring makes the pattern cover the whole message, so additional text before or after the
    // expected words fails the row.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(error));
    QVERIFY2(pattern.match(contents.error).hasMatch(), qPrintable(contents.error));
}

// Neither an external entity nor an external DTD is fetched: the secret in the files never reaches a list.
void TestCommandFile::external_entities_are_never_read() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString secret_path = dir.filePath(QStringLiteral("secret.txt"));
    const QString dtd_path = dir.filePath(QStringLiteral("commands.dtd"));
    QFile secret(secret_path);
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET");
    // Closing writes out the buffered bytes, so the file really holds the text when the reader is
    // called. The temporary directory and both files are removed when dir goes out of scope.
    secret.close();
    QFile dtd(dtd_path);
    QVERIFY(dtd.open(QIODevice::WriteOnly));
    dtd.write("<!ENTITY s 'SECRET'>");
    dtd.close();
    // The encoded form percent-escapes characters such as spaces, giving a valid file URL to place
    // between the quotes of the DOCTYPE on any platform.
    const QByteArray secret_url = QUrl::fromLocalFile(secret_path).toEncoded();
    const QByteArray dtd_url = QUrl::fromLocalFile(dtd_path).toEncoded();

    const auto by_entity = read_command_file("<!DOCTYPE r [<!ENTITY s SYSTEM '" + secret_url + "'>]><r>" +
                                             command("&s;", "1", "x") + "</r>");
    QVERIFY(!by_entity.ok);
    QCOMPARE(by_entity.error, QStringLiteral("entity declarations are not accepted"));

    const auto by_passwd = read_command_file("<!DOCTYPE r [<!ENTITY s SYSTEM 'file:///etc/passwd'>]><r>" +
                                             command("&s;", "1", "x") + "</r>");
    QVERIFY(!by_passwd.ok);
    // Checks only that nothing from the file shows up in the error, so the test also holds on
    // systems that have no such file.
    QVERIFY(!by_passwd.error.contains(u"root"));

    // Here the entity is declared only in the external DTD, so the refusal of inline declarations
    // does not apply. Had the DTD been loaded, &s; would have become SECRET; the expected error
    // says that the reference stayed unresolved.
    const auto by_dtd =
        read_command_file("<!DOCTYPE r SYSTEM '" + dtd_url + "'><r>" + command("&s;", "1", "x") + "</r>");
    QVERIFY(!by_dtd.ok);
    QCOMPARE(by_dtd.error, QStringLiteral("command 1: unresolved entity reference &s;"));
}

void TestCommandFile::fuzz_inputs_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("commands");
    QTest::addColumn<QString>("refusal");
    for (const FuzzInput& input : ::fuzz_inputs()) {
        QTest::newRow(qPrintable(input.path)) << input.path << input.commands << input.refusal;
    }
}

// Read from the file as the window and keldro-fly read it; what is read is written and read back the same.
void TestCommandFile::fuzz_inputs() {
    QFETCH(QString, path);
    QFETCH(int, commands);
    QFETCH(QString, refusal);
    const auto contents = read_command_file_at(fuzz_dir + u'/' + path);
    if (!refusal.isEmpty()) {
        QVERIFY2(!contents.ok, describe(contents.items).constData());
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(refusal));
        QVERIFY2(pattern.match(contents.error).hasMatch(), qPrintable(contents.error));
        // A refused file has no items to count or write back, so the rest of the test applies only
        // to files that were read.
        return;
    }
    QVERIFY2(contents.ok, qPrintable(contents.error));
    QCOMPARE(contents.items.size(), commands);
    const auto again = read_command_file(write_command_file(contents.items));
    QVERIFY2(again.ok && same_items(again.items, contents.items), qPrintable(again.error));
}

// Guards the opposite direction from fuzz_inputs: a listed file that is missing fails there when
// it is read, while a file added to either folder without a table row fails here.
void TestCommandFile::every_fuzz_input_is_in_the_table() {
    QStringList listed;
    for (const FuzzInput& input : ::fuzz_inputs()) {
        listed << input.path;
    }
    for (const QString folder : {QStringLiteral("corpus/command_file"), QStringLiteral("regressions/command_file")}) {
        const QStringList names = QDir(fuzz_dir + u'/' + folder).entryList(QDir::Files);
        // A missing folder also gives an empty list, and the loop below would then pass without
        // having checked anything.
        QVERIFY(!names.isEmpty());
        for (const QString& name : names) {
            QVERIFY2(listed.contains(folder + u'/' + name), qPrintable(folder + u'/' + name));
        }
    }
}

// Starts a QCoreApplication instead of a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TestCommandFile)
#include "test_command_file.moc"
