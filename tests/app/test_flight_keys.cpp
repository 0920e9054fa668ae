#include "tests/support/controller_harness.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/window_keys.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

using namespace Qt::StringLiterals;

namespace {

// A key event as the window system hands it to the window, with its time stamp.
void deliver(QWidget* window, QEvent::Type type, Qt::Key key, quint64 timestamp, bool auto_repeat) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), auto_repeat);
    event.setTimestamp(timestamp);
    QCoreApplication::sendEvent(window->windowHandle(), &event);
}

// Clicks into a text entry, selects what it holds and types text over it.
void type_into(QWidget* window, QWidget* entry, const QString& text) {
    QTest::mouseClick(entry, Qt::LeftButton);
    press(window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

QStringList sent_lines(const ControllerHarness& h) {
    QStringList sent;
    for (const QString& message : h.log_messages()) {
        if (message.startsWith(u"TX: "_s))
            sent.append(message.mid(4));
    }
    return sent;
}

// The flight buttons and the keys their tooltips name.
const QList<QPair<QString, QString>> button_keys = {
    {u"forward_btn"_s, u"↑"_s}, {u"back_btn"_s, u"↓"_s}, {u"left_btn"_s, u"←"_s},  {u"right_btn"_s, u"→"_s},
    {u"up_btn"_s, u"W"_s},      {u"down_btn"_s, u"S"_s}, {u"ccw_btn"_s, u"A"_s},   {u"cw_btn"_s, u"D"_s},
    {u"takeoff_btn"_s, u"T"_s}, {u"land_btn"_s, u"L"_s}, {u"hover_btn"_s, u"H"_s},
};

// The Help box as the operator reads it: its paragraphs, and each row of its table of keys with the two cells
// three blanks apart ("↑   Forward"); columns gets the table's number of columns.
QStringList read_as_lines(const QString& rich_text, int* columns) {
    QTextDocument document;
    document.setHtml(rich_text);
    QStringList lines;
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) {
            *columns = table->columns();
            for (int row = 0; row < table->rows(); ++row) {
                QStringList cells;
                for (int column = 0; column < table->columns(); ++column) {
                    const QTextTableCell cell = table->cellAt(row, column);
                    QTextCursor cursor = cell.firstCursorPosition();
                    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    cells.append(cursor.selectedText());
                }
                lines.append(cells.join(u"   "_s));
            }
        } else if (it.currentBlock().isValid()) {
            lines.append(it.currentBlock().text());
        }
    }
    return lines;
}

} // namespace

// Flying from the keyboard in RC mode: each flight key does what a press of its button does, and only where
// a key press means nothing else.
class TestFlightKeys : public QObject {
    Q_OBJECT

private slots:
    void each_key_flies_its_command_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("focused"); // the widget with the keyboard focus
        QTest::addColumn<QString>("sent");    // the log's TX line
        QTest::addColumn<bool>("on_wire");    // a hover pause writes nothing
        QTest::newRow("↑ forward") << Qt::Key_Up << u"conn_btn"_s << u"forward 200 1000"_s << true;
        QTest::newRow("↓ back") << Qt::Key_Down << u"conn_btn"_s << u"back 200 1000"_s << true;
        QTest::newRow("← left") << Qt::Key_Left << u"conn_btn"_s << u"left 200 1000"_s << true;
        QTest::newRow("→ right") << Qt::Key_Right << u"conn_btn"_s << u"right 200 1000"_s << true;
        QTest::newRow("W up") << Qt::Key_W << u"conn_btn"_s << u"up 120 1000"_s << true;
        QTest::newRow("S down") << Qt::Key_S << u"conn_btn"_s << u"down 200 1000"_s << true;
        QTest::newRow("A counter-clockwise") << Qt::Key_A << u"conn_btn"_s << u"ccw 200 1000"_s << true;
        QTest::newRow("D clockwise") << Qt::Key_D << u"conn_btn"_s << u"cw 200 1000"_s << true;
        QTest::newRow("T takeoff") << Qt::Key_T << u"conn_btn"_s << u"takeoff"_s << true;
        QTest::newRow("L land") << Qt::Key_L << u"conn_btn"_s << u"land"_s << true;
        QTest::newRow("H hover") << Qt::Key_H << u"conn_btn"_s << u"INTERNAL_DELAY"_s << false;
        // Where the arrows would otherwise move the selection; letters on a slider.
        QTest::newRow("↑ on the list box") << Qt::Key_Up << u"que_listbox"_s << u"forward 200 1000"_s << true;
        QTest::newRow("T on the lever slider") << Qt::Key_T << u"power_slider"_s << u"takeoff"_s << true;
        QTest::newRow("T on the emergency button") << Qt::Key_T << u"emergency_btn"_s << u"takeoff"_s << true;
        // The log is read-only: the arrows have nothing to type there.
        QTest::newRow("↓ on the log") << Qt::Key_Down << u"log_display"_s << u"back 200 1000"_s << true;
    }
    void each_key_flies_its_command() {
        QFETCH(Qt::Key, key);
        QFETCH(QString, focused);
        QFETCH(QString, sent);
        QFETCH(bool, on_wire);
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        QWidget* target = h.widget(focused);
        const int power_before = h.power_value();
        focus(h.window.get(), target);

        press(h.window.get(), key);
        QVERIFY(h.controller->session().command_in_flight());
        QVERIFY(h.wait_until_idle());
        QCOMPARE(sent_lines(h), QStringList{sent});
        QCOMPARE(h.wire_so_far(), on_wire ? QStringList{sent} : QStringList{});
        QCOMPARE(h.power_value(), power_before);
        QVERIFY(h.dialogs->boxes.isEmpty());
    }

    // The keys fly nothing in Coding mode (nor add to the list), in a text field, with a modifier, in a dialog,
    // or while a command is in flight; the arrows fly nothing from a slider.
    void keys_that_do_not_fly_data() {
        QTest::addColumn<QString>("setting"); // "rc", "coding", "in flight" (W with 10000 ms first) or "dialog"
        QTest::addColumn<QString>("focused");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QStringList>("wire");
        const QStringList none;
        QTest::newRow("Coding mode, T") << u"coding"_s << u"conn_btn"_s << Qt::Key_T << Qt::KeyboardModifiers() << none;
        QTest::newRow("Coding mode, ↑") << u"coding"_s << u"takeoff_btn"_s << Qt::Key_Up << Qt::KeyboardModifiers()
                                        << none;
        QTest::newRow("lever entry, W") << u"rc"_s << u"power_entry"_s << Qt::Key_W << Qt::KeyboardModifiers() << none;
        QTest::newRow("time entry, ↑") << u"rc"_s << u"time_entry"_s << Qt::Key_Up << Qt::KeyboardModifiers() << none;
        // The arrows set the value of a slider with the focus.
        QTest::newRow("time slider, →") << u"rc"_s << u"time_slider"_s << Qt::Key_Right << Qt::KeyboardModifiers()
                                        << none;
        QTest::newRow("Ctrl+W") << u"rc"_s << u"conn_btn"_s << Qt::Key_W << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << none; // Ctrl+S is Save
        QTest::newRow("Shift+T") << u"rc"_s << u"conn_btn"_s << Qt::Key_T << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                 << none;
        QTest::newRow("Alt+L") << u"rc"_s << u"conn_btn"_s << Qt::Key_L << Qt::KeyboardModifiers(Qt::AltModifier)
                               << none;
        QTest::newRow("Ctrl+↑") << u"rc"_s << u"conn_btn"_s << Qt::Key_Up << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << none;
        QTest::newRow("a box is open, T")
            << u"dialog"_s << u"conn_btn"_s << Qt::Key_T << Qt::KeyboardModifiers() << none;
        QTest::newRow("a command in flight, L") << u"in flight"_s << u"conn_btn"_s << Qt::Key_L
                                                << Qt::KeyboardModifiers() << QStringList{u"up 120 10000"_s};
        QTest::newRow("a command in flight, W") << u"in flight"_s << u"conn_btn"_s << Qt::Key_W
                                                << Qt::KeyboardModifiers() << QStringList{u"up 120 10000"_s};
    }
    void keys_that_do_not_fly() {
        QFETCH(QString, setting);
        QFETCH(QString, focused);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QStringList, wire);
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        if (setting == u"coding")
            h.click(u"mode_que_btn"_s);
        focus(h.window.get(), h.widget(focused));
        if (setting == u"in flight") {
            h.enter(u"time_entry"_s, u"10000"_s); // 200 countdown steps: the command outlasts the next press
            focus(h.window.get(), h.widget(focused));
            press(h.window.get(), Qt::Key_W);
            QVERIFY(h.controller->session().command_in_flight());
        }

        if (setting == u"dialog") {
            bool shown = false;
            ModalAnswerer answer({[&](QWidget* modal) {
                auto* ok = modal->findChild<QAbstractButton*>();
                QVERIFY(ok);
                focus(modal, ok);
                shown = true;
                press(modal, key, modifiers);
                QVERIFY(!h.controller->session().command_in_flight());
            }});
            QMessageBox::information(h.window.get(), u"Information"_s, u"A box over the window"_s);
            QVERIFY(shown);
        } else {
            press(h.window.get(), key, modifiers);
        }

        QCOMPARE(h.wire_so_far(), wire);
        QVERIFY(h.wait_until_idle());
        QCOMPARE(h.controller->command_list().size(), 0);
        QVERIFY(h.dialogs->boxes.isEmpty());
    }

    // A held key repeats its press until it is let go: it flies once, even when the repeats come after its
    // command has ended and another press would be taken. Some window systems mark the repeats; some X servers
    // send each as a release and a press with the same time stamp.
    void a_held_key_flies_once_data() {
        QTest::addColumn<bool>("marked"); // the repeats are marked as such, with time stamps of their own
        QTest::newRow("repeats marked") << true;
        QTest::newRow("release and press with one time stamp") << false;
    }
    void a_held_key_flies_once() {
        QFETCH(bool, marked);
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        QWidget* window = h.window.get();
        focus(window, h.button(u"conn_btn"_s));
        quint64 time = 1000;
        const auto repeat_held = [&](Qt::Key key) {
            time += 30;
            deliver(window, QEvent::KeyRelease, key, time, marked);
            deliver(window, QEvent::KeyPress, key, marked ? time + 1 : time, marked);
        };

        QElapsedTimer since_press;
        since_press.start();
        deliver(window, QEvent::KeyPress, Qt::Key_T, time, false);
        QVERIFY(h.controller->session().command_in_flight());
        repeat_held(Qt::Key_T);
        QVERIFY(h.wait_until_idle());
        QTRY_VERIFY(since_press.elapsed() > 250); // past the 0.2 s between presses
        QVERIFY(h.button(u"takeoff_btn"_s)->isEnabled());
        for (int i = 0; i < 3; ++i) {
            repeat_held(Qt::Key_T);
            QVERIFY(!h.controller->session().command_in_flight());
        }
        deliver(window, QEvent::KeyRelease, Qt::Key_T, time += 30, false);

        deliver(window, QEvent::KeyPress, Qt::Key_L, time += 100, false); // a new press flies
        deliver(window, QEvent::KeyRelease, Qt::Key_L, time += 100, false);
        QVERIFY(h.wait_until_idle());
        QCOMPARE(h.wire_so_far(), (QStringList{u"takeoff"_s, u"land"_s}));
    }

    // Whatever the operator did last on the window with the mouse or the keyboard, the flight keys fly: a
    // button disabled under the focus leaves it to the window, which hands it back once the button is enabled
    // again, and the log takes no keys. The key goes to whatever widget has the focus then.
    void keys_fly_after_what_the_operator_did_data() {
        QTest::addColumn<QStringList>("steps"); // "click NAME", "return NAME" (Return on a button), "enter" (the
                                                // port entry's Return connects), "type NAME TEXT" (and Return)
        QTest::addColumn<QStringList>("flown"); // what the steps sent
        QTest::addColumn<QString>("focused");   // the focus once all is done; "" for the window itself
        const QStringList none;
        QTest::newRow("Connect clicked") << none << none << u"conn_btn"_s;
        QTest::newRow("Return in the port entry") << QStringList{u"enter"_s} << none << QString();
        QTest::newRow("Start and Takeoff clicked") << QStringList{u"click start_btn"_s, u"click takeoff_btn"_s}
                                                   << QStringList{u"start"_s, u"takeoff"_s} << u"takeoff_btn"_s;
        QTest::newRow("Binding clicked, last before the log")
            << QStringList{u"click bind_btn"_s} << QStringList{u"mapping_start"_s} << u"bind_btn"_s;
        QTest::newRow("Speed clicked") << QStringList{u"click speed_btn"_s} << QStringList{u"speed 2"_s}
                                       << u"speed_btn"_s;
        QTest::newRow("Hovering clicked") << QStringList{u"click hover_btn"_s} << none << u"hover_btn"_s;
        QTest::newRow("Return on Takeoff")
            << QStringList{u"return takeoff_btn"_s} << QStringList{u"takeoff"_s} << u"takeoff_btn"_s;
        QTest::newRow("modes switched and back")
            << QStringList{u"click mode_que_btn"_s, u"click mode_inst_btn"_s} << none << u"mode_inst_btn"_s;
        QTest::newRow("a run, then RC mode") << QStringList{u"click mode_que_btn"_s, u"click takeoff_btn"_s,
                                                            u"click run_que_btn"_s, u"click mode_inst_btn"_s}
                                             << QStringList{u"takeoff"_s} << u"mode_inst_btn"_s;
        QTest::newRow("lever typed") << QStringList{u"type power_entry 200"_s} << none << QString();
    }
    void keys_fly_after_what_the_operator_did() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, flown);
        QFETCH(QString, focused);
        ControllerHarness h;
        QWidget* window = h.window.get();
        focus(window, h.port_entry());
        type_into(window, h.port_entry()->lineEdit(), h.sim_port_name());
        if (steps.value(0) == u"enter"_s)
            press(window, Qt::Key_Return);
        else
            QTest::mouseClick(h.button(u"conn_btn"_s), Qt::LeftButton);
        QVERIFY(h.controller->is_connected());
        QElapsedTimer since_step;
        since_step.start();
        for (const QString& step : steps) {
            QTRY_VERIFY(since_step.elapsed() > 250); // past the 0.2 s between presses
            const QStringList words = step.split(u' ');
            if (words[0] == u"click"_s) {
                QTest::mouseClick(h.button(words[1]), Qt::LeftButton);
            } else if (words[0] == u"return"_s) {
                focus(window, h.button(words[1]));
                press(window, Qt::Key_Return);
            } else if (words[0] == u"type"_s) {
                type_into(window, h.widget(words[1]), words[2]);
                press(window, Qt::Key_Return);
            }
            since_step.restart();
            QVERIFY(h.wait_until_idle());
        }
        QTRY_VERIFY(since_step.elapsed() > 250);
        QWidget* focus_then = QApplication::focusWidget();
        QVERIFY(focus_then);

        QTest::keyClick(focus_then, Qt::Key_Up);
        QVERIFY(h.controller->session().command_in_flight());
        QVERIFY(h.wait_until_idle());
        QCOMPARE(h.wire_so_far(), flown + QStringList{u"forward 200 1000"_s});
        QVERIFY(h.dialogs->boxes.isEmpty());
        QCOMPARE(focus_then, focused.isEmpty() ? window : h.widget(focused));
    }

    // A key whose button is disabled does nothing: the buttons are disabled while not connected.
    void keys_fly_nothing_while_not_connected() {
        ControllerHarness h;
        focus(h.window.get(), h.button(u"conn_btn"_s));
        for (const Qt::Key key : {Qt::Key_T, Qt::Key_Up, Qt::Key_H})
            press(h.window.get(), key);
        QVERIFY(!h.controller->session().command_in_flight());
        QVERIFY(sent_lines(h).isEmpty());
        QVERIFY(h.connect_sim());
        QCOMPARE(h.wire_so_far(), QStringList{});
    }

    // Each flight button's tooltip names its key, and Help lists the keys, in the language in use.
    void tooltips_and_help_name_the_keys_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("forward_tip");
        QTest::addColumn<QString>("help_title");
        QTest::addColumn<QStringList>("help_lines"); // lines the key list holds
        QTest::newRow("English") << u"EN"_s << u"Key: ↑"_s << u"Keyboard Keys"_s
                                 << QStringList{u"↑   Forward"_s, u"W   Up"_s, u"A   CCW"_s, u"H   Hovering"_s,
                                                u"Space: emergency stop, at any time while connected"_s};
        QTest::newRow("Korean") << u"KO"_s << u"단축키: ↑"_s << u"키보드 조작"_s
                                << QStringList{u"↑   전진"_s, u"S   하강"_s, u"T   이륙"_s, u"L   착륙"_s};
        QTest::newRow("Chinese") << u"ZH"_s << u"快捷键：↑"_s << u"键盘操作"_s
                                 << QStringList{u"←   向左移动"_s, u"D   右旋转"_s};
        QTest::newRow("Japanese") << u"JA"_s << u"キー: ↑"_s << u"キーボード操作"_s
                                  << QStringList{u"↓   後退"_s, u"H   ホバリング"_s};
        QTest::newRow("Vietnamese") << u"VI"_s << u"Phím: ↑"_s << u"Phím điều khiển"_s
                                    << QStringList{u"→   Phải"_s, u"T   Cất cánh"_s};
    }
    void tooltips_and_help_name_the_keys() {
        QFETCH(QString, code);
        QFETCH(QString, forward_tip);
        QFETCH(QString, help_title);
        QFETCH(QStringList, help_lines);
        ControllerHarness h;
        h.widget<QAction>(u"lang_"_s + code.toLower())->trigger();

        QCOMPARE(h.button(u"forward_btn"_s)->toolTip(), forward_tip);
        const QString tip_before_key = forward_tip.chopped(1);
        for (const auto& [button, key] : button_keys)
            QCOMPARE(h.button(button)->toolTip(), tip_before_key + key);
        QVERIFY(h.button(u"speed_btn"_s)->toolTip().isEmpty());
        QVERIFY(h.button(u"start_btn"_s)->toolTip().isEmpty());

        auto* keys_action = h.widget<QAction>(u"keys_action"_s);
        QCOMPARE(keys_action->text(), help_title);
        keys_action->trigger();
        QCOMPARE(h.dialogs->boxes.size(), 1);
        QCOMPARE(h.dialogs->boxes[0].kind, u"information"_s);
        QCOMPARE(h.dialogs->boxes[0].title, help_title);
        // The keys and the buttons' names stand in the two columns of a table, so that they line up.
        QVERIFY(Qt::mightBeRichText(h.dialogs->boxes[0].text));
        int columns = 0;
        const QStringList shown = read_as_lines(h.dialogs->boxes[0].text, &columns);
        QCOMPARE(columns, 2);
        for (const QString& line : help_lines)
            QVERIFY2(shown.contains(line), qPrintable(line));
        for (const auto& [button, key] : button_keys)
            QCOMPARE(shown.count(key + u"   "_s + h.button(button)->text()), 1);
    }
};

QTEST_MAIN(TestFlightKeys)
#include "test_flight_keys.moc"
