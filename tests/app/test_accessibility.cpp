#include "tests/support/controller_harness.h"

#include "commands/countdown.h"
#include "i18n/language_table.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every interface under root, depth first, as a screen reader walks the window.
void walk(QAccessibleInterface* face, QList<QAccessibleInterface*>& found) {
    found.append(face);
    for (int i = 0; i < face->childCount(); ++i) {
        if (QAccessibleInterface* child = face->child(i))
            walk(child, found);
    }
}

bool is_control(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QLabel*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget);
}

bool has_a_letter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// What a screen reader is told, as Qt hands it on: every name change and alert of a widget, with what the widget
// then says (its name, or for an alert its description), and every showing of the window's news line (a
// notification), with what it says. Qt hands its accessibility events to an installed
// update handler, in place of the desktop's bus, while accessibility is on: as a screen reader turns it on.
struct Heard {
    QString widget;
    QAccessible::Event type;
    QString said;
};

QList<Heard> heard;

const char* const skip_why = "Qt passes on accessibility events only while a screen reader listens; "
                             "test_announcements runs this on the desktop's accessibility bus";

const QString news_line = u"news_line"_s;

void hear(QAccessibleEvent* event) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    if (!widget)
        return;
    const bool news = event->type() == QAccessible::ObjectShow && widget->objectName() == news_line;
    if (!news && event->type() != QAccessible::NameChanged && event->type() != QAccessible::Alert)
        return;
    const QString said =
        event->type() == QAccessible::Alert ? widget->accessibleDescription() : widget->accessibleName();
    heard.append({widget->objectName(), event->type(), said});
}

// Listens from its making to its end.
class Listener {
public:
    Listener() : previous(QAccessible::installUpdateHandler(hear)), was_active(QAccessible::isActive()) {
        heard.clear();
        QAccessible::setActive(true);
    }
    // Qt hands events on only while a screen reader listens (through the desktop's accessibility bus).
    // Headless there is no desktop bus to listen on.
    static bool can_hear() { return QGuiApplication::platformName() != u"offscreen"_s; }
    // On the bus, accessibility is on as soon as the program has asked the bus whether a reader listens.
    static bool reader_listens() {
        return QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000);
    }
    ~Listener() {
        QAccessible::setActive(was_active);
        QAccessible::installUpdateHandler(previous);
    }

    // What the widget said by events of the type, in order.
    static QStringList said(const QString& widget, QAccessible::Event type) {
        constexpr double takeoff_wait = 7.0;
        QStringList said;
        for (const Heard& one : std::as_const(heard)) {
            if (one.widget == widget && one.type == type)
                said.append(one.said);
        }
        return said;
    }
    static void forget() { heard.clear(); }

private:
    QAccessible::UpdateHandler previous;
    bool was_active;
};

} // namespace

// What a screen reader finds in the window, in the languages of the classroom.
class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    // Every control of the window is reached from the window's accessible root and has a name with words in
    // it, in every language; the main controls say exactly what they do, and follow the Language menu.
    void every_control_is_reached_and_named_data() {
        QTest::addColumn<QString>("code");
        for (const QString& code : language_codes())
            QTest::newRow(qPrintable(code)) << code;
    }
    void every_control_is_reached_and_named() {
        QFETCH(QString, code);
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        h.controller->change_lang(code);
        h.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));

        QList<QAccessibleInterface*> tree;
        walk(QAccessible::queryAccessibleInterface(h.window.get()), tree);
        QSet<QObject*> reached;
        for (QAccessibleInterface* face : std::as_const(tree))
            reached.insert(face->object());
        int controls = 0;
        for (QWidget* widget : h.window->findChildren<QWidget*>()) {
            // A view's own scroll bars are told by their role.
            if (!is_control(widget) || !widget->isVisible() || widget->objectName().startsWith(u"qt_"_s) ||
                qobject_cast<QScrollBar*>(widget))
                continue;
            ++controls;
            const QString what = widget->objectName() + u' ' + widget->metaObject()->className();
            QVERIFY2(reached.contains(widget), qPrintable(what));
            // Qt on Linux gives a combo box its current text as its name (Windows gives its accessible name), so
            // the name it is given is checked instead.
            const auto* combo = qobject_cast<QComboBox*>(widget);
            const QString name = combo ? combo->accessibleName()
                                       : QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
            QVERIFY2(has_a_letter(name), qPrintable(what + u" says \""_s + name + u'"'));
        }
        QVERIFY2(controls > 30, qPrintable(QString::number(controls)));
    }

    void main_controls_say_what_they_do_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("name");
        const QList<std::array<QString, 3>> rows = {
            {u"EN"_s, u"up_btn"_s, u"Up, key W"_s},
            {u"EN"_s, u"forward_btn"_s, u"Forward, key Up arrow"_s},
            {u"EN"_s, u"left_btn"_s, u"Left, key Left arrow"_s},
            {u"EN"_s, u"ccw_btn"_s, u"CCW, key A"_s},
            {u"EN"_s, u"takeoff_btn"_s, u"Takeoff, key T"_s},
            {u"EN"_s, u"hover_btn"_s, u"Hovering, key H"_s},
            {u"EN"_s, u"start_btn"_s, u"Start"_s},
            {u"EN"_s, u"speed_btn"_s, u"Speed, step 1 of 3; press to change"_s},
            {u"EN"_s, u"emergency_btn"_s, u"Emergency stop, key Space"_s},
            {u"EN"_s, u"power_slider"_s, u"Lever value, 20 to 500"_s},
            {u"EN"_s, u"time_entry"_s, u"Move time in milliseconds, 100 to 10000"_s},
            {u"EN"_s, u"port_entry"_s, u"Serial port"_s},
            {u"EN"_s, u"status_text_label"_s, u"Connection status: Waiting"_s},
            {u"EN"_s, u"run_que_btn"_s, u"Run the command list"_s},
            {u"EN"_s, u"mode_inst_btn"_s, u"RC Mode, in use"_s},
            {u"EN"_s, u"mode_que_btn"_s, u"Coding Mode"_s},
            {u"EN"_s, u"que_listbox"_s, u"Command list"_s},
            {u"EN"_s, u"log_display"_s, u"Log"_s},
            {u"KO"_s, u"up_btn"_s, u"상승, 단축키 W"_s},
            {u"KO"_s, u"back_btn"_s, u"후진, 단축키 아래쪽 화살표"_s},
            {u"KO"_s, u"emergency_btn"_s, u"비상정지, 단축키 스페이스바"_s},
            {u"KO"_s, u"speed_btn"_s, u"속도 1단 (3단 중), 누르면 바뀝니다"_s},
            {u"KO"_s, u"time_slider"_s, u"이동 시간(밀리초), 100에서 10000까지"_s},
            {u"KO"_s, u"status_text_label"_s, u"연결 상태: 연결대기"_s},
            {u"KO"_s, u"run_que_btn"_s, u"코딩 실행"_s},
            {u"KO"_s, u"que_listbox"_s, u"명령 목록"_s},
            {u"JA"_s, u"cw_btn"_s, u"右旋回、キー D"_s},
            {u"ZH"_s, u"right_btn"_s, u"向右移动，快捷键 右箭头"_s},
            {u"VI"_s, u"land_btn"_s, u"Hạ cánh, phím L"_s},
        };
        for (const auto& [code, widget, name] : rows)
            QTest::addRow("%s %s", qPrintable(code), qPrintable(widget)) << code << widget << name;
    }
    // Switched to the language from another, so the names are those of the relabelling.
    void main_controls_say_what_they_do() {
        QFETCH(QString, code);
        QFETCH(QString, widget);
        QFETCH(QString, name);
        ControllerHarness h;
        h.controller->change_lang(code == u"KO"_s ? u"EN"_s : u"KO"_s);
        h.controller->change_lang(code);
        QWidget* control = h.widget(widget);
        QVERIFY(control);
        if (auto* combo = qobject_cast<QComboBox*>(control))
            control = combo->lineEdit(); // an editable list's name is its text; its entry says what it is
        QCOMPARE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name), name);
    }

    // Connecting and disconnecting are heard as the connection status, on the news line; nothing else of the
    // window is said.
    void the_connection_status_is_announced() {
        ControllerHarness h;
        h.controller->change_lang(u"EN"_s);
        Listener listener;
        if (!Listener::can_hear())
            QSKIP(skip_why);
        QVERIFY2(Listener::reader_listens(), "accessibility stayed off on the accessibility bus");
        QVERIFY(h.connect_sim());
        QTRY_COMPARE(Listener::said(u"status_text_label"_s, QAccessible::NameChanged),
                     QStringList{u"Connection status: Connected"_s});
        QTRY_COMPARE(Listener::said(news_line, QAccessible::ObjectShow),
                     QStringList{u"Connection status: Connected"_s});
        h.click(u"conn_btn"_s);
        QTRY_COMPARE(Listener::said(u"status_text_label"_s, QAccessible::NameChanged),
                     (QStringList{u"Connection status: Connected"_s, u"Connection status: Waiting"_s}));
        QTRY_COMPARE(Listener::said(news_line, QAccessible::ObjectShow),
                     (QStringList{u"Connection status: Connected"_s, u"Connection status: Waiting"_s}));
        QVERIFY(Listener::said(u"log_display"_s, QAccessible::Alert).isEmpty());
    }

    // A take-off in RC mode: the timer ticks every 50 ms through its 7 s, but is heard only at the whole seconds a
    // listener can bear (the start, every fifth, the last three), then the mode again; the news line tells that
    // the command went out, those seconds and how it ended. In Korean too, from the language in use.
    void the_countdown_is_heard_by_whole_seconds_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("one_second");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("answered");
        QTest::newRow("EN") << u"EN"_s << u"%1 seconds"_s << u"1 second"_s << u"RC MODE"_s << u"Takeoff sent"_s
                            << u"Takeoff: answered"_s;
        QTest::newRow("KO") << u"KO"_s << u"%1초"_s << u"1초"_s << u"조종기 모드"_s << u"이륙 보냄"_s
                            << u"이륙: 응답함"_s;
    }
    void the_countdown_is_heard_by_whole_seconds() {
        QFETCH(QString, code);
        QFETCH(QString, seconds);
        QFETCH(QString, one_second);
        QFETCH(QString, mode);
        QFETCH(QString, sent);
        QFETCH(QString, answered);
        QStringList said;
        for (const qint64 left : {7, 5, 3, 2, 1})
            said.append(left == 1 ? one_second : seconds.arg(left));
        QStringList news = said;
        news.first() = sent + u". "_s + news.first();
        news.append(answered);
        said.append(mode);
        ControllerHarness h;
        h.controller->change_lang(code);
        Listener listener;
        if (!Listener::can_hear())
            QSKIP(skip_why);
        QVERIFY2(Listener::reader_listens(), "accessibility stayed off on the accessibility bus");
        QVERIFY(h.connect_sim());
        QVERIFY(h.wait_until_idle());
        // The connection status is told a moment after connecting: heard before the take-off, as by a student.
        QTRY_COMPARE(Listener::said(news_line, QAccessible::ObjectShow).size(), 1);
        const qsizetype timer_before = Listener::said(u"timer_label"_s, QAccessible::NameChanged).size();
        h.click(u"takeoff_btn"_s);
        QVERIFY(h.wait_until_idle());
        QCOMPARE(Listener::said(u"timer_label"_s, QAccessible::NameChanged).mid(timer_before).join(u" | "_s),
                 said.join(u" | "_s));
        QTRY_COMPARE(Listener::said(news_line, QAccessible::ObjectShow).mid(1).join(u" | "_s), news.join(u" | "_s));
    }

    // The button pressed keeps the focus while its command flies: held, it looks off and a press does nothing,
    // where a disabled one would pass the focus to a neighbour. Then it is on again, the focus still there.
    void the_pressed_button_keeps_the_focus() {
        ControllerHarness h;
        h.controller->change_lang(u"EN"_s);
        QVERIFY(h.connect_sim());
        QVERIFY(h.wait_until_idle());
        QPushButton* takeoff = h.button(u"takeoff_btn"_s);
        takeoff->setFocus();
        QCOMPARE(takeoff->window()->focusWidget(), takeoff);
        const qsizetype before = h.received().size();
        takeoff->click();
        QVERIFY(!h.button(u"land_btn"_s)->isEnabled());
        QCOMPARE(takeoff->window()->focusWidget(), takeoff);
        QCOMPARE(takeoff->property("held").toBool(), true);
        QVERIFY(h.wait_for_received(before + 1));
        takeoff->click();
        QTest::keyClick(takeoff->window(), Qt::Key_T);
        QVERIFY(h.wait_until_idle());
        QCOMPARE(h.received().mid(before), QStringList{u"takeoff"_s});
        QCOMPARE(takeoff->window()->focusWidget(), takeoff);
        QCOMPARE(takeoff->property("held").toBool(), false);
        QVERIFY(h.button(u"land_btn"_s)->isEnabled());
    }

    // A run of a list: each line is announced as it starts, and the timer's phases are heard in their order.
    void a_run_announces_its_lines_and_phases() {
        ControllerHarness h;
        h.controller->change_lang(u"EN"_s);
        QVERIFY(h.connect_sim());
        h.click(u"mode_que_btn"_s);
        h.click(u"takeoff_btn"_s);
        h.click(u"up_btn"_s);
        QCOMPARE(h.list_lines().size(), 2);
        Listener listener;
        if (!Listener::can_hear())
            QSKIP(skip_why);
        QVERIFY2(Listener::reader_listens(), "accessibility stayed off on the accessibility bus");
        h.click(u"run_que_btn"_s);
        QVERIFY(h.wait_until_idle());
        QCOMPARE(Listener::said(u"que_listbox"_s, QAccessible::Alert),
                 (QStringList{u"Running: "_s + h.list_lines()[0], u"Running: "_s + h.list_lines()[1]}));
        QTRY_VERIFY(Listener::said(news_line, QAccessible::ObjectShow).contains(u"DONE"_s));
        const QString news = Listener::said(news_line, QAccessible::ObjectShow).join(u" | "_s);
        qsizetype told = 0;
        for (const QString& heard : {u"Running: "_s + h.list_lines()[0], u"WAIT RX"_s, u"STABLE"_s,
                                     u"Running: "_s + h.list_lines()[1], u"DONE"_s}) {
            told = news.indexOf(heard, told);
            QVERIFY2(told >= 0, qPrintable(heard + u" in "_s + news));
        }
        const QStringList timer = Listener::said(u"timer_label"_s, QAccessible::NameChanged);
        qsizetype at = 0;
        for (const QString& phase :
             {u"7 seconds"_s, u"WAIT RX"_s, u"STABLE"_s, u"1 second"_s, u"WAIT RX"_s, u"STABLE"_s, u"DONE"_s}) {
            at = timer.indexOf(phase, at);
            QVERIFY2(at >= 0, qPrintable(phase + u" in "_s + timer.join(u" | "_s)));
        }
    }

    // The emergency stop is announced where it was pressed, and its log line as an error; unconnected it
    // sends nothing and says nothing. A failed connection is heard as its error line.
    void the_emergency_stop_and_errors_are_announced() {
        ControllerHarness h;
        h.controller->change_lang(u"EN"_s);
        Listener listener;
        if (!Listener::can_hear())
            QSKIP(skip_why);
        QVERIFY2(Listener::reader_listens(), "accessibility stayed off on the accessibility bus");
        h.click(u"emergency_btn"_s);
        h.settle();
        QVERIFY(heard.isEmpty());

        QVERIFY(!h.connect_to(u"/dev/no-such-keldro-port"_s));
        const QStringList errors = Listener::said(u"log_display"_s, QAccessible::Alert);
        QCOMPARE(errors, QStringList{h.log_messages().constLast()});
        QVERIFY2(errors[0].contains(u"/dev/no-such-keldro-port"_s), qPrintable(errors[0]));
        QTRY_COMPARE(Listener::said(news_line, QAccessible::ObjectShow), errors);

        QVERIFY(h.connect_sim());
        QTRY_COMPARE(Listener::said(news_line, QAccessible::ObjectShow).constLast(), u"Connection status: Connected"_s);
        Listener::forget();
        h.click(u"emergency_btn"_s);
        QTRY_COMPARE(Listener::said(u"log_display"_s, QAccessible::Alert), QStringList{u"EMERGENCY (Space)"_s});
        QCOMPARE(Listener::said(u"emergency_btn"_s, QAccessible::Alert), QStringList{u"Emergency stop sent"_s});
        QTRY_COMPARE(Listener::said(news_line, QAccessible::ObjectShow),
                     QStringList{u"EMERGENCY (Space). Emergency stop sent"_s});
    }

    // The emergency button says what it does, beyond its name.
    void the_emergency_button_is_described() {
        ControllerHarness h;
        h.controller->change_lang(u"EN"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(h.button(u"emergency_btn"_s))->text(QAccessible::Description),
                 u"Stops the drone's motors at once"_s);
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
