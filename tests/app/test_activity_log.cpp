/*
 * Checks the activity log: the format of a line, the style of a tag, the number of lines the view
 * keeps, and what the keyboard can do to it. The format and tag tests compare free functions with
 * table rows. The others fill an ActivityLogView through log() and read back the plain text of its
 * display, which logged_text() has to agree with. The two keyboard tests put the view in a window
 * of its own and compare its text with a copy taken before the first key.
 */
#include "tests/support/window_keys.h"
#include "window/activity_log_view.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestActivityLog : public QObject {
    Q_OBJECT

private slots:
    void line_format_data();
    void line_format();
    void tag_style_data();
    void tag_style();
    void keeps_the_newest_lines_data();
    void keeps_the_newest_lines();
    void tab_leaves_the_log();
    void the_operator_reads_and_copies_but_changes_nothing();
};

void TestActivityLog::line_format_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");

    QTest::newRow("two-digit fields") << QTime(9, 5, 3) << u"Stop"_s << u"[09:05:03] Stop"_s;
    QTest::newRow("afternoon stays 24 h") << QTime(13, 7, 8) << u"TX: up 120 1000"_s << u"[13:07:08] TX: up 120 1000"_s;
    QTest::newRow("midnight") << QTime(0, 0, 0) << u"x"_s << u"[00:00:00] x"_s;
    // The 999 ms are cut off, not rounded up, so the line still reads 23:59:59 and does not roll
    // over to midnight.
    QTest::newRow("last second of the day") << QTime(23, 59, 59, 999) << u"y"_s << u"[23:59:59] y"_s;
    QTest::newRow("message kept as it is") << QTime(10, 0, 0) << u"RX: 수신 [ok]"_s << u"[10:00:00] RX: 수신 [ok]"_s;
}

void TestActivityLog::line_format() {
    QFETCH(QTime, time);
    QFETCH(QString, message);
    QFETCH(QString, line);
    QCOMPARE(format_log_line(time, message), line);
}

void TestActivityLog::tag_style_data() {
    QTest::addColumn<LogTag>("tag");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("bold");

    QTest::newRow("send") << LogTag::send << QColor(0x61, 0xaf, 0xef) << false;
    QTest::newRow("ok") << LogTag::ok << QColor(0x98, 0xc3, 0x79) << false;
    QTest::newRow("error") << LogTag::error << QColor(0xe0, 0x6c, 0x75) << false;
    QTest::newRow("welcome") << LogTag::welcome << QColor(0xff, 0xd7, 0x00) << true;
    QTest::newRow("system") << LogTag::system << QColor(0xd4, 0xd4, 0xd4) << false;
}

void TestActivityLog::tag_style() {
    QFETCH(LogTag, tag);
    QFETCH(QColor, color);
    QFETCH(bool, bold);
    QCOMPARE(log_tag_color(tag), color);
    QCOMPARE(log_tag_is_bold(tag), bold);
}

void TestActivityLog::keeps_the_newest_lines_data() {
    QTest::addColumn<int>("logged");

    QTest::newRow("a lesson's worth") << 10;
    QTest::newRow("exactly the limit") << activity_log_line_limit;
    // Twice the limit and 123 more: the limit is passed well inside a run, and the oldest line
    // left must be number limit + 123.
    QTest::newRow("hours of flying") << activity_log_line_limit * 2 + 123;
}

void TestActivityLog::keeps_the_newest_lines() {
    QFETCH(int, logged);
    ActivityLogView view{QFont()};
    for (int i = 0; i < logged; ++i)
        view.log(u"line %1"_s.arg(i), i % 2 ? LogTag::ok : LogTag::send);

    const QStringList lines = view.display()->toPlainText().split(u'\n');
    const int kept = std::min(logged, activity_log_line_limit);
    QCOMPARE(lines.size(), kept);
    // Lines are numbered from 0, so the first one kept has the number logged - kept: 0 in the rows
    // up to the limit. log() is given no time, so only the text after the stamp's bracket is
    // compared.
    QVERIFY(lines.first().endsWith(u"] line %1"_s.arg(logged - kept)));
    QVERIFY(lines.last().endsWith(u"] line %1"_s.arg(logged - 1)));
    // Nothing keeps the dropped lines behind the view's back; a saved log holds what the view holds.
    QVERIFY(!view.display()->document()->isUndoRedoEnabled());
    // The saved text ends its last line with a newline too, which toPlainText() does not.
    QCOMPARE(view.logged_text(), lines.join(u'\n') + u'\n');
}

void TestActivityLog::tab_leaves_the_log() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new ActivityLogView(QFont());
    auto* next = new QPushButton(u"next"_s);
    // Adding a widget to the layout makes the window its parent, so the window deletes it at the
    // end of the test.
    layout->addWidget(view);
    layout->addWidget(next);
    view->log(u"connected"_s, LogTag::ok);
    const QString before = view->display()->toPlainText();

    focus(&window, view->display());
    press(&window, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), next);
    // Tab moved the focus without leaving a tab character in the log.
    QCOMPARE(view->display()->toPlainText(), before);
}

void TestActivityLog::the_operator_reads_and_copies_but_changes_nothing() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new ActivityLogView(QFont());
    layout->addWidget(view);
    view->log(u"TX: takeoff"_s, LogTag::send);
    view->log(u"RX: instruction good!"_s, LogTag::ok);
    const QString before = view->display()->toPlainText();
    // Without text on the clipboard, Ctrl+V would change nothing even in an editable view. It also
    // differs from the log, so the last check shows that Ctrl+C really copied.
    QApplication::clipboard()->setText(u"pasted"_s);

    focus(&window, view->display());
    // A text edit gets its mouse events through the viewport, so the click goes there.
    QTest::mouseClick(view->display()->viewport(), Qt::LeftButton);
    for (const Qt::Key key : {Qt::Key_W, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Up})
        press(&window, key);
    press(&window, Qt::Key_V, Qt::ControlModifier);
    // With the whole text selected, Ctrl+X would empty an editable log.
    press(&window, Qt::Key_A, Qt::ControlModifier);
    press(&window, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(view->display()->toPlainText(), before);
    QCOMPARE(view->logged_text(), before + u'\n');

    // The selection from Ctrl+A still stands, so the copy is the whole log.
    press(&window, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), before);
}

QTEST_MAIN(TestActivityLog)
#include "test_activity_log.moc"
