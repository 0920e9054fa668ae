/*
 * Checks the command queue model and the free functions that turn a queue item into display text.
 * The text tests build a QueueItem from a data row, pass it to que_line_text, is_movement_like or
 * rewrite_description, and compare the result with the last column. The editing tests fill a fresh
 * CommandList with one-letter items, change it by row number and read the order back as a string.
 * Expected descriptions come from the real language table, so changing a translation there can
 * fail a row here.
 */
#include "coding/command_list.h"
#include "i18n/language_table.h"

#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;

// Qt Test runs the private slots as tests and pairs each with the slot of the same name plus
// _data, which it calls first to fill the rows. A new test must therefore be a private slot, and
// its data slot must match its name exactly.
class TestCommandList : public QObject {
    Q_OBJECT

private slots:
    void line_text_data();
    void line_text();
    void movement_like_data();
    void movement_like();
    void rewrite_data();
    void rewrite();
    void rewrite_without_a_text_keeps_the_command_or_description();
    void rewrite_ignores_the_editor_texts();
    void moving_rows_data();
    void moving_rows();
    void editing_rows();
};

namespace {

// A list of takeoff-like items named by letters, so that an order reads at a glance ("abcd").
QList<QueueItem> lettered(const QString& letters) {
    QList<QueueItem> items;
    for (const QChar letter : letters)
        items.append({QString(letter), 1.5, QString(letter).toUpper()});
    return items;
}

// Joins the cmd fields in list order, the reverse of lettered. The result maps back to row numbers
// only while each cmd is a single letter.
QString letters_of(const QList<QueueItem>& items) {
    QString letters;
    for (const QueueItem& item : items)
        letters += item.cmd;
    return letters;
}

} // namespace

void TestCommandList::rewrite_ignores_the_editor_texts() {
    // Only the panels' texts name a command: a hand-made command that starts like an editor key keeps its text.
    const TextTable& d = language_table()[u"EN"_s];
    // Without this check the next comparison could pass merely because the key is absent from the
    // table, and would prove nothing about editor texts being skipped.
    QVERIFY(d.contains(u"m_undo"_s));
    QCOMPARE(rewrite_description({u"m_undo 1 2"_s, 1.5, u"mine"_s}, d), u"mine"_s);
    QCOMPARE(rewrite_description({u"m_file 1 2"_s, 1.5, u"mine"_s}, d), u"File"_s);
}

void TestCommandList::moving_rows_data() {
    QTest::addColumn<QList<qsizetype>>("rows");
    // before_row counts in the list as it was before the move, while first_row is where the moved
    // block starts afterwards. The two differ when picked rows lie above the target.
    QTest::addColumn<qsizetype>("before_row");
    QTest::addColumn<QString>("order");
    QTest::addColumn<qsizetype>("first_row");

    // The casts matter: Qt Test checks each streamed value against its column's declared type, and
    // a plain int is not a qsizetype on 64-bit builds.
    QTest::newRow("one line up") << QList<qsizetype>{2} << qsizetype(1) << u"acbde"_s << qsizetype(1);
    // Moving b before row 3 leaves a and c ahead of it, so it lands on row 2, not 3.
    QTest::newRow("one line down") << QList<qsizetype>{1} << qsizetype(3) << u"acbde"_s << qsizetype(2);
    QTest::newRow("first line to the end") << QList<qsizetype>{0} << qsizetype(5) << u"bcdea"_s << qsizetype(4);
    QTest::newRow("last line to the top") << QList<qsizetype>{4} << qsizetype(0) << u"eabcd"_s << qsizetype(0);
    QTest::newRow("onto its own place") << QList<qsizetype>{2} << qsizetype(2) << u"abcde"_s << qsizetype(2);
    QTest::newRow("just after itself") << QList<qsizetype>{2} << qsizetype(3) << u"abcde"_s << qsizetype(2);
    // The picked rows keep their list order, not the order given: 4, 0, 2 gathers as a, c, e. Of
    // the rows before row 2 only b is not picked, so the block starts at row 1 and d follows it.
    QTest::newRow("scattered lines gather, in order")
        << QList<qsizetype>{4, 0, 2} << qsizetype(2) << u"baced"_s << qsizetype(1);
    QTest::newRow("block down") << QList<qsizetype>{0, 1} << qsizetype(4) << u"cdabe"_s << qsizetype(2);
    QTest::newRow("beyond the end goes to the end")
        << QList<qsizetype>{1} << qsizetype(99) << u"acdeb"_s << qsizetype(4);
    // Rows -1 and 7 do not exist in a list of five and are dropped, so only d moves.
    QTest::newRow("rows outside the list are left out")
        << QList<qsizetype>{-1, 7, 3} << qsizetype(0) << u"dabce"_s << qsizetype(0);
}

void TestCommandList::moving_rows() {
    QFETCH(QList<qsizetype>, rows);
    QFETCH(qsizetype, before_row);
    QFETCH(QString, order);
    QFETCH(qsizetype, first_row);

    CommandList list;
    list.replace(lettered(u"abcde"_s));
    // The spy is attached after the list is filled, so that only signals from the move are
    // counted.
    QSignalSpy resets(&list, &CommandList::reset);
    QCOMPARE(list.move_rows(rows, before_row), first_row);
    QCOMPARE(letters_of(list.items()), order);
    // The single reset is also expected in the rows where the order stays the same.
    QCOMPARE(resets.count(), 1); // the list box draws every line again: the numbers follow
}

void TestCommandList::editing_rows() {
    CommandList list;
    list.replace(lettered(u"abcd"_s));
    // The repeated 3 must remove only one line, and both numbers refer to the list before removal:
    // d and a go, b and c stay.
    list.remove_rows({3, 0, 3});
    QCOMPARE(letters_of(list.items()), u"bc"_s);
    list.insert_items(1, lettered(u"xy"_s));
    QCOMPARE(letters_of(list.items()), u"bxyc"_s);
    // An insert position past the end appends.
    list.insert_items(99, lettered(u"z"_s));
    QCOMPARE(letters_of(list.items()), u"bxycz"_s);
    list.set_item(2, {u"up 120 1000"_s, 1.0, u"Up"_s});
    QCOMPARE(list.items().at(2), (QueueItem{u"up 120 1000"_s, 1.0, u"Up"_s}));
    // Replacing a row that does not exist must neither change the size nor append; the list stays
    // at five items.
    list.set_item(9, {u"land"_s, 1.5, u"Land"_s});
    QCOMPARE(list.size(), 5);
}

void TestCommandList::line_text_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<double>("wait");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("line");

    QTest::newRow("plain command") << 1 << u"takeoff"_s << 7.0 << u"Takeoff"_s << u"1. Takeoff"_s;
    QTest::newRow("off") << 5 << u"off"_s << 1.5 << u"OFF"_s << u"5. OFF"_s;
    QTest::newRow("movement") << 2 << u"up 120 1000"_s << 1.0 << u"Up"_s << u"2. Up (120, 1000ms)"_s;
    QTest::newRow("ccw") << 3 << u"ccw 55 2500"_s << 2.5 << u"CCW"_s << u"3. CCW (55, 2500ms)"_s;
    QTest::newRow("pause") << 3 << u"INTERNAL_DELAY"_s << 2.0 << u"Hovering"_s << u"3. Hovering (2000ms)"_s;
    QTest::newRow("pause 0.3 s") << 4 << u"INTERNAL_DELAY"_s << 0.3 << u"Hovering"_s << u"4. Hovering (300ms)"_s;
    // Rounding to the nearest millisecond would give 1001, so this row pins the lower value.
    QTest::newRow("pause of 1001 ms reads 1000")
        << 1 << u"INTERNAL_DELAY"_s << 1.001 << u"Chờ"_s << u"1. Chờ (1000ms)"_s;
    // Converting a double outside the integer's range is undefined in C++, so the length has to be
    // limited before the conversion. The expected number is the largest signed 64-bit value, and
    // infinity gives the same.
    QTest::newRow("pause too long for 64 bits")
        << 1 << u"INTERNAL_DELAY"_s << 1e300 << u"Hovering"_s << u"1. Hovering (9223372036854775807ms)"_s;
    QTest::newRow("pause of infinite length") << 1 << u"INTERNAL_DELAY"_s << std::numeric_limits<double>::infinity()
                                              << u"Hovering"_s << u"1. Hovering (9223372036854775807ms)"_s;
    // NaN has no length to show, so the brackets are left out altogether.
    QTest::newRow("undefined pause") << 1 << u"INTERNAL_DELAY"_s << std::numeric_limits<double>::quiet_NaN()
                                     << u"Hovering"_s << u"1. Hovering"_s;
    QTest::newRow("speed shows its description only") << 4 << u"speed 2"_s << 0.5 << u"SPEED 2"_s << u"4. SPEED 2"_s;
    QTest::newRow("speed after a rewrite") << 4 << u"speed 2"_s << 0.5 << u"Speed"_s << u"4. Speed"_s;
    QTest::newRow("white space runs") << 6 << u"  forward \t 80   1500 "_s << 1.5 << u"Forward"_s
                                      << u"6. Forward (80, 1500ms)"_s;
    QTest::newRow("extra fields ignored") << 7 << u"left 20 100 9"_s << 0.1 << u"Left"_s << u"7. Left (20, 100ms)"_s;
    // A movement shows its brackets only when the command has at least three fields; with two, the
    // description stands alone.
    QTest::newRow("two-field movement") << 8 << u"up 120"_s << 1.0 << u"Up"_s << u"8. Up"_s;
    QTest::newRow("one-field movement") << 9 << u"back"_s << 1.0 << u"Back"_s << u"9. Back"_s;
    QTest::newRow("two digits") << 12 << u"land"_s << 1.5 << u"Land"_s << u"12. Land"_s;
}

void TestCommandList::line_text() {
    QFETCH(int, number);
    QFETCH(QString, cmd);
    QFETCH(double, wait);
    QFETCH(QString, desc);
    // QTEST compares the result with the named column of the current row, so that column needs no
    // QFETCH.
    QTEST(que_line_text(number, QueueItem{cmd, wait, desc}), "line");
}

void TestCommandList::movement_like_data() {
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<bool>("movement");

    for (const QString& word : {u"up"_s, u"down"_s, u"forward"_s, u"back"_s, u"left"_s, u"right"_s, u"ccw"_s, u"cw"_s})
        QTest::newRow(qPrintable(word)) << word + u" 100 1000"_s << true;
    // The movement words also match as part of a longer word, so a true result does not prove that
    // the command is a known movement.
    QTest::newRow("inside a word") << u"backflip"_s << true;
    for (const QString& cmd : {u"takeoff"_s, u"land"_s, u"start"_s, u"off"_s, u"headless"_s, u"battery?"_s, u"funled"_s,
                               u"gyroreset"_s, u"mapping_start"_s, u"speed 2"_s, u"INTERNAL_DELAY"_s})
        QTest::newRow(qPrintable(cmd)) << cmd << false;
}

void TestCommandList::movement_like() {
    QFETCH(QString, cmd);
    QTEST(is_movement_like(cmd), "movement");
}

void TestCommandList::rewrite_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("rewritten");

    QTest::newRow("pause") << u"KO"_s << u"INTERNAL_DELAY"_s << u"Hovering"_s << u"호버링"_s;
    // The step number is lost from the description: "SPEED 2" becomes "Speed", while cmd still
    // holds the 2.
    QTest::newRow("speed drops its step") << u"EN"_s << u"speed 2"_s << u"SPEED 2"_s << u"Speed"_s;
    QTest::newRow("speed in Japanese") << u"JA"_s << u"speed 3"_s << u"SPEED 3"_s << u"速度"_s;
    QTest::newRow("bind") << u"EN"_s << u"mapping_start"_s << u"MAPPING_START"_s << u"Binding"_s;
    QTest::newRow("led") << u"EN"_s << u"funled"_s << u"FUNLED"_s << u"LED"_s;
    QTest::newRow("led in Korean") << u"KO"_s << u"funled"_s << u"FUNLED"_s << u"LED변경"_s;
    QTest::newRow("gyro") << u"EN"_s << u"gyroreset"_s << u"GYRORESET"_s << u"Gyro Reset"_s;
    QTest::newRow("battery") << u"VI"_s << u"battery?"_s << u"BATTERY?"_s << u"Pin"_s;
    QTest::newRow("emergency") << u"EN"_s << u"emergency"_s << u"x"_s << u"EMERGENCY"_s;
    QTest::newRow("takeoff") << u"ZH"_s << u"takeoff"_s << u"Takeoff"_s << u"起飞"_s;
    QTest::newRow("land") << u"JA"_s << u"land"_s << u"Land"_s << u"着陸"_s;
    // The old description may be in another language, since the new text is looked up from the
    // command and not from the old text.
    QTest::newRow("start") << u"EN"_s << u"start"_s << u"시동"_s << u"Start"_s;
    QTest::newRow("stop") << u"KO"_s << u"stop"_s << u"Stop"_s << u"정지"_s;
    QTest::newRow("headless") << u"JA"_s << u"headless"_s << u"Headless"_s << u"ヘッドレス"_s;
    QTest::newRow("off keeps OFF") << u"EN"_s << u"off"_s << u"OFF"_s << u"OFF"_s;
    QTest::newRow("off keeps OFF in Korean") << u"KO"_s << u"off"_s << u"OFF"_s << u"OFF"_s;
    QTest::newRow("movement by first field") << u"KO"_s << u"up 120 1000"_s << u"Up"_s << u"상승"_s;
    QTest::newRow("ccw by first field") << u"EN"_s << u"ccw 200 1000"_s << u"좌회전"_s << u"CCW"_s;
    QTest::newRow("ccw in Vietnamese") << u"VI"_s << u"ccw 200 1000"_s << u"CCW"_s << u"Xoay trái"_s;
    QTest::newRow("cw") << u"EN"_s << u"cw 200 1000"_s << u"우회전"_s << u"CW"_s;
    QTest::newRow("leading white space") << u"EN"_s << u"  back 20 100"_s << u"BACK"_s << u"Back"_s;
    QTest::newRow("key no widget shows") << u"EN"_s << u"wait"_s << u"WAIT"_s << u"Ready"_s;
    QTest::newRow("unknown command") << u"EN"_s << u"flip 1 2"_s << u"FLIP"_s << u"FLIP"_s;
    // Looking like a movement is not enough: the first field, "upside", must itself have a text,
    // or the old description stays.
    QTest::newRow("movement-like but no key") << u"EN"_s << u"upside 1 2"_s << u"UPSIDE"_s << u"UPSIDE"_s;
    QTest::newRow("empty command") << u"EN"_s << QString() << u"Kept"_s << u"Kept"_s;
    QTest::newRow("blank command") << u"EN"_s << u" \t "_s << u"Kept"_s << u"Kept"_s;
}

void TestCommandList::rewrite() {
    QFETCH(QString, code);
    QFETCH(QString, cmd);
    QFETCH(QString, desc);
    QTEST(rewrite_description(QueueItem{cmd, 1.0, desc}, language_table()[code]), "rewritten");
}

void TestCommandList::rewrite_without_a_text_keeps_the_command_or_description() {
    // With an empty table the fallback depends on the command: takeoff falls back to its command
    // word, whereas funled and the movement keep their old description.
    const TextTable empty;
    QCOMPARE(rewrite_description(QueueItem{u"takeoff"_s, 7.0, u"Takeoff"_s}, empty), u"takeoff"_s);
    QCOMPARE(rewrite_description(QueueItem{u"funled"_s, 1.0, u"FUNLED"_s}, empty), u"FUNLED"_s);
    QCOMPARE(rewrite_description(QueueItem{u"up 120 1000"_s, 1.0, u"Up"_s}, empty), u"Up"_s);
}

// Runs the tests without creating an application object. The moc include below is needed because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_APPLESS_MAIN(TestCommandList)
#include "test_command_list.moc"
