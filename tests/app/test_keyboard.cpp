#include "tests/support/controller_harness.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/window_keys.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

void type(QWidget* window, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

// What reached the controller after the presses: a command sent after them marks the end, since the link
// keeps the order of its lines.
QStringList received_up_to_start(ControllerHarness& h) {
    h.click(u"start_btn"_s);
    if (!QTest::qWaitFor([&] { return h.received().contains(u"start"_s); }, 5000))
        return {u"start never arrived"_s};
    return h.received();
}

} // namespace

// The keyboard: the space key is the emergency stop, once per press, wherever the focus is; Return and Enter
// press the focused button; a dialog's text field takes a space as text.
class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

    void one_stop_per_space_press_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const QList<QPair<const char*, Qt::KeyboardModifiers>> modifiers = {{"no modifier", Qt::NoModifier},
                                                                            {"Shift", Qt::ShiftModifier},
                                                                            {"Ctrl", Qt::ControlModifier},
                                                                            {"Alt", Qt::AltModifier}};
        for (const char* target : {"time_entry", "power_entry", "log_display", "takeoff_btn", "que_listbox"}) {
            for (const auto& [name, modifier] : modifiers)
                QTest::addRow("%s, %s", target, name) << QString::fromLatin1(target) << modifier;
        }
    }
    void one_stop_per_space_press() {
        QFETCH(QString, target);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        focus(h.window.get(), h.widget(target));

        press(h.window.get(), Qt::Key_Space, modifiers);
        QCOMPARE(h.log_text().count(u"EMERGENCY (Space)"_s), 1);
        QCOMPARE(received_up_to_start(h), QStringList({u"emergency"_s, u"start"_s}));
        QVERIFY(h.wait_until_idle());
    }

    // A space held down repeats its press until it is let go: one stop all the same.
    void a_held_space_stops_once() {
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        focus(h.window.get(), h.button(u"takeoff_btn"_s));
        QWindow* window = h.window->windowHandle();
        qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s);
        for (int i = 0; i < 5; ++i) {
            qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, u" "_s, true);
            qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s, true);
        }
        qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, u" "_s);
        QCOMPARE(h.log_text().count(u"EMERGENCY (Space)"_s), 1);
        QCOMPARE(received_up_to_start(h), QStringList({u"emergency"_s, u"start"_s}));
        QVERIFY(h.wait_until_idle());
    }

    // Typing into a dialog's text field, the space is text; on the dialog's buttons it is the stop and presses
    // nothing, as everywhere else.
    void a_space_typed_into_a_dialog_is_text_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("field"); // the object name of the text field, or any line edit
        QTest::newRow("save dialog") << u"save"_s << u"fileNameEdit"_s;
        QTest::newRow("load dialog") << u"load"_s << u"fileNameEdit"_s;
        QTest::newRow("a text dialog") << u"text"_s << QString();
    }
    void a_space_typed_into_a_dialog_is_text() {
        QFETCH(QString, dialog);
        QFETCH(QString, field);
        ControllerOptions options = ControllerHarness::fast_options();
        options.dialogs = std::make_shared<Dialogs>();
        ControllerHarness h(options);
        QVERIFY(h.connect_sim());
        h.click(u"mode_que_btn"_s);
        if (dialog != u"load")
            h.click(u"takeoff_btn"_s); // a list to save; a load over it would first ask whether to save it
        h.click(u"mode_inst_btn"_s);
        focus(h.window.get(), h.button(u"mode_inst_btn"_s));

        QString typed;
        bool open_after_space_on_button = false;
        ModalAnswerer answer({[&](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>(field);
            QVERIFY(edit);
            focus(modal, edit);
            edit->clear();
            type(modal, u"my flight"_s);
            press(modal, Qt::Key_Space, Qt::ShiftModifier);
            press(modal, Qt::Key_Space, Qt::ControlModifier); // switches the input method, types nothing
            typed = edit->text();

            QAbstractButton* button = modal->findChild<QDialogButtonBox*>()->buttons().constFirst();
            button->setEnabled(true);
            focus(modal, button);
            press(modal, Qt::Key_Space);
            open_after_space_on_button = modal->isVisible();
        }});
        if (dialog == u"save")
            h.widget<QAction>(u"save_action"_s)->trigger();
        else if (dialog == u"load")
            h.widget<QAction>(u"load_action"_s)->trigger();
        else
            QInputDialog::getText(h.window.get(), u"Name"_s, u"Name of the flight:"_s);
        QCOMPARE(answer.answered, 1);
        QCOMPARE(typed, u"my flight "_s);
        QVERIFY(open_after_space_on_button);
        QCOMPARE(received_up_to_start(h), QStringList({u"emergency"_s, u"start"_s}));
        QVERIFY(h.wait_until_idle());
    }

    // With the file dialog's list of proposals open, a space still goes into the file name.
    void a_space_typed_while_proposals_show_is_text() {
        QTemporaryDir place;
        QVERIFY(place.isValid());
        for (const QString& name : {u"my first flight.kdr"_s, u"my second flight.kdr"_s}) {
            QFile file(place.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ControllerOptions options = ControllerHarness::fast_options();
        options.dialogs = std::make_shared<Dialogs>();
        ControllerHarness h(options);
        QVERIFY(h.connect_sim());
        focus(h.window.get(), h.button(u"mode_inst_btn"_s));

        QString typed;
        bool proposals_shown = false;
        ModalAnswerer answer({[&](QWidget* modal) {
            auto* file_dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(file_dialog);
            file_dialog->setDirectory(place.path());
            auto* edit = modal->findChild<QLineEdit*>(u"fileNameEdit"_s);
            focus(modal, edit);
            type(modal, u"m"_s);
            QTRY_VERIFY_WITH_TIMEOUT(edit->completer() && edit->completer()->completionCount() == 2, 10000);
            type(modal, u"y"_s);
            QTRY_VERIFY_WITH_TIMEOUT(edit->completer()->popup()->isVisible(), 10000);
            proposals_shown = true;
            type(modal, u" "_s);
            typed = edit->text();
        }});
        h.widget<QAction>(u"load_action"_s)->trigger();
        QCOMPARE(answer.answered, 1);
        QVERIFY(proposals_shown);
        QCOMPARE(typed, u"my "_s);
        QVERIFY(!h.log_text().contains(u"EMERGENCY"_s));
        QCOMPARE(received_up_to_start(h), QStringList({u"start"_s}));
        QVERIFY(h.wait_until_idle());
    }

    // The port entry is a text entry of the window: offline a space is only text there (it stops nothing while
    // nothing is connected), and it neither opens the list of ports nor is lost.
    void a_space_typed_into_the_port_entry_is_text() {
        ControllerHarness h;
        QComboBox* entry = h.port_entry();
        focus(h.window.get(), entry);
        entry->clearEditText();
        type(h.window.get(), u"my port"_s);
        QCOMPARE(h.port_entry_text(), u"my port"_s);
        QVERIFY(!entry->view()->isVisible());
        QVERIFY(h.log_text().isEmpty());
    }

    // Return and Enter press the focused button, as the space did before it became the stop.
    void return_and_enter_press_the_focused_button_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("setting"); // "rc": connected in RC mode; "coding": with a list; "offline"
        QTest::addColumn<Qt::Key>("key");
        const QList<QPair<const char*, const char*>> buttons = {
            {"emergency_btn", "rc"},     {"takeoff_btn", "rc"},     {"up_btn", "rc"},
            {"speed_btn", "rc"},         {"hover_btn", "rc"},       {"bind_btn", "rc"},
            {"conn_btn", "rc"},          {"mode_que_btn", "rc"},    {"refresh_btn", "offline"},
            {"mode_inst_btn", "coding"}, {"run_que_btn", "coding"}, {"clear_que_btn", "coding"}};
        for (const auto& [button, setting] : buttons) {
            QTest::addRow("%s, Return", button)
                << QString::fromLatin1(button) << QString::fromLatin1(setting) << Qt::Key_Return;
            QTest::addRow("%s, Enter", button)
                << QString::fromLatin1(button) << QString::fromLatin1(setting) << Qt::Key_Enter;
        }
    }
    void return_and_enter_press_the_focused_button() {
        QFETCH(QString, button);
        QFETCH(QString, setting);
        QFETCH(Qt::Key, key);
        ControllerHarness h;
        if (setting != u"offline")
            QVERIFY(h.connect_sim());
        if (setting == u"coding") {
            h.click(u"mode_que_btn"_s);
            h.click(u"land_btn"_s);
        }
        QPushButton* target = h.button(button);
        QVERIFY(target->isEnabled());
        focus(h.window.get(), target);
        QSignalSpy clicks(target, &QAbstractButton::clicked);

        press(h.window.get(), Qt::Key_Space);
        QCOMPARE(clicks.count(), 0); // the space stays the stop
        press(h.window.get(), key);
        QCOMPARE(clicks.count(), 1);
        QVERIFY(h.wait_until_idle());
    }

    void return_flies_the_focused_command() {
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        focus(h.window.get(), h.button(u"takeoff_btn"_s));
        press(h.window.get(), Qt::Key_Return);
        QVERIFY(h.wait_for_received(1));
        QCOMPARE(h.received(), QStringList{u"takeoff"_s});
        QVERIFY(h.wait_until_idle());
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
