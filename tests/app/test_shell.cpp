/*
 * Runs the controller window through a ControllerHarness and checks what it shows and what reaches
 * the simulated device. Each test builds its own harness, so no window state passes from one test
 * to the next. Conditions that must hold from the start go into a ControllerOptions before the
 * harness is built. Widgets are reached by string names, so a renamed widget shows up when the
 * tests run and not when they compile. Tests that expect commands connect first, then wait for a
 * number of received commands before comparing.
 */
#include "tests/support/controller_harness.h"

#include "i18n/language_table.h"
#include "link/port_discovery.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>
#include <QTextBlock>

#include <memory>

// Notes that a window has been painted.
class PaintWatcher : public QObject {
public:
    // The initializer moves from the parameter, which hides the field of the same name; the body
    // must not read painted, as it would see the emptied parameter. The window does not own the
    // watcher, and Qt drops an event filter when the filter object is destroyed.
    PaintWatcher(QWidget* window, std::shared_ptr<bool> painted) : painted(std::move(painted)) {
        window->installEventFilter(this);
    }

protected:
    // A filter sees the event before the window does, so the flag is already set while the first
    // paint is being handled.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            *painted = true;
        // False passes the event on. Returning true would swallow the window's events, painting
        // included.
        return false;
    }

private:
    // Shared with the port lister of the test, which reads it at the moment it is called.
    std::shared_ptr<bool> painted;
};

// The window as it starts, the relabelling pass in every language, connecting and the space bar.
class TestShell : public QObject {
    Q_OBJECT

private:
    // Judges the last line by its first run of text only, so a line in several colours counts as
    // the first of them. The line must not be empty: an empty block has no fragment to read a
    // colour from.
    static QColor last_log_color(ControllerHarness& h) {
        auto* log = h.widget<QPlainTextEdit>(QStringLiteral("log_display"));
        const QTextBlock block = log->document()->lastBlock();
        return block.begin().fragment().charFormat().foreground().color();
    }

private slots:
    void starts_in_rc_mode_with_controls_disabled() {
        ControllerHarness h;
        QCOMPARE(h.window->windowTitle(), QStringLiteral("KELDRO Drone Controller"));
        QCOMPARE(h.timer_text(), QStringLiteral("RC MODE"));
        QCOMPARE(h.timer_color(), QStringLiteral("#1976D2"));
        QCOMPARE(h.port_entry_text(), QStringLiteral("COM3"));
        // The name is also the failure message, which tells which button of the loop was enabled.
        for (const char* name :
             {"up_btn", "takeoff_btn", "speed_btn", "hover_btn", "bind_btn", "run_que_btn", "clear_que_btn"})
            QVERIFY2(!h.button(QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(!h.widget<QSlider>(QStringLiteral("power_slider"))->isEnabled());
        QVERIFY(!h.widget<QLineEdit>(QStringLiteral("time_entry"))->isEnabled());
        // Unlike the controls above, the emergency button is enabled without a connection.
        QVERIFY(h.button(QStringLiteral("emergency_btn"))->isEnabled());
        QCOMPARE(h.widget<QLabel>(QStringLiteral("status_text_label"))->text(), QStringLiteral("Waiting"));
    }

    // COM5 is neither the first port listed nor the COM3 shown at the default start, so keeping
    // the default or taking the first entry would both fail.
    void proposes_the_discovered_adapter() {
        ControllerOptions options = ControllerHarness::fast_options();
        options.port_lister = [] {
            return QList<PortDescription>{{QStringLiteral("COM1"), QStringLiteral("Communications Port")},
                                          {QStringLiteral("COM5"), QStringLiteral("USB-SERIAL CH340")}};
        };
        ControllerHarness h(options);
        QCOMPARE(h.port_entry_text(), QStringLiteral("COM5"));
    }

    // The ports are listed once, after the window's first frame, and the entry follows the same rule.
    void discovers_ports_after_the_first_frame() {
        // Both values are held by shared pointers because the lister captures copies: the test and
        // each copy of the lambda then see the same flag and the same list.
        auto painted = std::make_shared<bool>(false);
        // One entry per listing: the length counts the calls, and the value tells whether a paint
        // came before that call.
        auto painted_when_listed = std::make_shared<QList<bool>>();
        ControllerOptions options = ControllerHarness::fast_options();
        options.list_ports_while_building = false;
        options.port_lister = [painted, painted_when_listed] {
            painted_when_listed->append(*painted);
            return QList<PortDescription>{{QStringLiteral("COM1"), QStringLiteral("Communications Port")},
                                          {QStringLiteral("COM5"), QStringLiteral("USB-SERIAL CH340")}};
        };
        ControllerHarness h(options);
        // Installed before show(), or the first paint could pass unseen.
        PaintWatcher watcher(h.window.get(), painted);
        // Building the window must not have called the lister yet.
        QVERIFY(painted_when_listed->isEmpty());

        h.window->show();
        // The listing happens from the event loop, so the check is repeated while events run; a
        // plain compare here would come too early.
        QTRY_COMPARE(h.port_entry_text(), QStringLiteral("COM5"));
        // A listing before the paint would give {false}, and a second listing {true, true}.
        QCOMPARE(*painted_when_listed, QList<bool>{true});
    }

    void picks_the_language_of_the_locale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Korean") << "ko_KR" << QStringLiteral("파일");
        QTest::newRow("Taiwan") << "zh_TW" << QStringLiteral("文件");
        QTest::newRow("Japanese") << "ja_JP" << QStringLiteral("ファイル");
        // A locale without a language of its own in the menu, like the empty name below, falls
        // back to the English title.
        QTest::newRow("Brazil") << "pt_BR" << QStringLiteral("File");
        QTest::newRow("none") << "" << QStringLiteral("File");
    }
    void picks_the_language_of_the_locale() {
        QFETCH(QString, locale);
        QFETCH(QString, menu);
        ControllerOptions options = ControllerHarness::fast_options();
        // Set explicitly so that the result does not depend on the locale of the machine running
        // the test.
        options.locale_name = locale;
        ControllerHarness h(options);
        QCOMPARE(h.widget<QMenu>(QStringLiteral("file_menu"))->title(), menu);
    }

    void relabels_every_text_data() {
        QTest::addColumn<QString>("code");
        // The rows follow language_codes(), so a new language is tested without a new row, but
        // own_names in the test must then be extended too.
        for (const QString& code : language_codes())
            QTest::newRow(qPrintable(code)) << code;
    }
    void relabels_every_text() {
        QFETCH(QString, code);
        ControllerHarness h;
        // Switches away first, so that the labels checked come from the relabelling and not from
        // building the window. For EN the path is KO then EN; for any other code it is EN then
        // that code.
        h.controller->change_lang(code == QStringLiteral("EN") ? QStringLiteral("KO") : QStringLiteral("EN"));
        h.controller->change_lang(code);
        const TextTable& d = language_table()[code];

        // Pairs of widget name and key into the language's text table.
        const QList<QPair<QString, QString>> group_titles = {
            {"conn_frame", "port_cfg"},     {"param_frame", "param_cfg"}, {"log_frame", "status_title"},
            {"sys_group", "sys_ctrl"},      {"mode2_group", "mode2"},     {"left_group", "left_lever"},
            {"right_group", "right_lever"}, {"func_group", "func"},       {"right_que_frame", "que_title"}};
        for (const auto& [name, key] : group_titles)
            QCOMPARE(h.widget<QGroupBox>(name)->title(), d[key]);

        const QList<QPair<QString, QString>> button_texts = {{"conn_btn", "connect"},
                                                             {"refresh_btn", "refresh"},
                                                             {"mode_inst_btn", "mode_inst"},
                                                             {"mode_que_btn", "mode_que"},
                                                             {"run_que_btn", "run_que"},
                                                             {"clear_que_btn", "clear_que"},
                                                             {"emergency_btn", "emergency"},
                                                             {"start_btn", "start"},
                                                             {"stop_btn", "stop"},
                                                             {"takeoff_btn", "takeoff"},
                                                             {"land_btn", "land"},
                                                             {"up_btn", "up"},
                                                             {"down_btn", "down"},
                                                             {"ccw_btn", "ccw"},
                                                             {"cw_btn", "cw"},
                                                             {"forward_btn", "forward"},
                                                             {"back_btn", "back"},
                                                             {"left_btn", "left"},
                                                             {"right_btn", "right"},
                                                             {"hover_btn", "hover"},
                                                             {"headless_btn", "headless"},
                                                             {"battery_btn", "battery"},
                                                             {"led_btn", "led"},
                                                             {"gyro_btn", "gyro"},
                                                             {"bind_btn", "bind"}};
        for (const auto& [name, key] : button_texts)
            QCOMPARE(h.button(name)->text(), d[key]);
        // This button has two lines, the translated word and the speed level, so relabelling must
        // keep the level 1 below the word.
        QCOMPARE(h.button(QStringLiteral("speed_btn"))->text(), d["speed"] + QStringLiteral("\n1"));
        QCOMPARE(h.widget<QLabel>(QStringLiteral("p_label"))->text(), d["power"]);
        QCOMPARE(h.widget<QLabel>(QStringLiteral("t_label"))->text(), d["time"]);
        QCOMPARE(h.widget<QLabel>(QStringLiteral("status_text_label"))->text(), d["st_waiting"]);
        QCOMPARE(h.timer_text(), d["mode_label_inst"]);

        QCOMPARE(h.widget<QMenu>(QStringLiteral("file_menu"))->title(), d["m_file"]);
        QCOMPARE(h.widget<QMenu>(QStringLiteral("lang_menu"))->title(), d["m_lang"]);
        QCOMPARE(h.widget<QMenu>(QStringLiteral("help_menu"))->title(), d["m_help"]);
        // Each language is listed under its own name whatever language is active, so the expected
        // list is fixed and not taken from the table. The order counts as well.
        const QStringList own_names = {QStringLiteral("한국어"), QStringLiteral("English"), QStringLiteral("中文"),
                                       QStringLiteral("日本語"), QStringLiteral("Tiếng Việt")};
        QStringList entries;
        for (QAction* action : h.widget<QMenu>(QStringLiteral("lang_menu"))->actions())
            entries.append(action->text());
        QCOMPARE(entries, own_names);
    }

    void connects_and_disconnects() {
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        // The same label is read again after disconnecting, so the pointer is kept.
        auto* status = h.widget<QLabel>(QStringLiteral("status_text_label"));
        QCOMPARE(status->text(), QStringLiteral("Connected"));
        QCOMPARE(status->property("color").toString(), QStringLiteral("#2E7D32"));
        QCOMPARE(h.button(QStringLiteral("conn_btn"))->text(), QStringLiteral("Disconnect"));
        QCOMPARE(h.button(QStringLiteral("conn_btn"))->property("background").toString(), QStringLiteral("lightpink"));
        QVERIFY(!h.port_entry()->isEnabled());
        QVERIFY(!h.button(QStringLiteral("refresh_btn"))->isEnabled());
        QVERIFY(h.button(QStringLiteral("up_btn"))->isEnabled());
        // The practice controller says first that it is one.
        const QStringList lines = h.log_lines().mid(h.controller->session().is_practice() ? 1 : 0);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QStringLiteral("] KELDRO Corporation")));
        QCOMPARE(last_log_color(h), QColor(QStringLiteral("#FFD700")));

        // The same button disconnects now that its text is Disconnect.
        h.click(QStringLiteral("conn_btn"));
        QVERIFY(!h.controller->is_connected());
        QCOMPARE(status->text(), QStringLiteral("Waiting"));
        QCOMPARE(status->property("color").toString(), QStringLiteral("#D32F2F"));
        QCOMPARE(h.button(QStringLiteral("conn_btn"))->text(), QStringLiteral("Connect"));
        QCOMPARE(h.button(QStringLiteral("conn_btn"))->property("background").toString(), QStringLiteral("lightblue"));
        QVERIFY(h.port_entry()->isEnabled());
        QVERIFY(!h.button(QStringLiteral("up_btn"))->isEnabled());
        QVERIFY(h.connect_sim()); // the same device opens again
    }

    void a_missing_device_fails_to_connect() {
        ControllerHarness h;
        // The path is typed into the entry, as it is in no list of ports.
        h.port_entry()->setEditText(QStringLiteral("/dev/keldro-no-such-device"));
        h.click(QStringLiteral("conn_btn"));
        QVERIFY(!h.controller->is_connected());
        QCOMPARE(h.dialogs->boxes.size(), 1);
        QCOMPARE(h.dialogs->boxes[0].title, QStringLiteral("Error"));
        QCOMPARE(h.dialogs->boxes[0].text, QStringLiteral("Connect Failed"));
        QCOMPARE(h.widget<QLabel>(QStringLiteral("status_text_label"))->text(), QStringLiteral("Waiting"));
        QCOMPARE(h.button(QStringLiteral("conn_btn"))->text(), QStringLiteral("Connect"));
        QCOMPARE(h.log_messages().size(), 1);
        // Only the start is compared, as the reason in the brackets depends on the system.
        QVERIFY(h.log_messages().constFirst().startsWith(
            QStringLiteral("Could not connect to /dev/keldro-no-such-device. (")));
    }

    void refresh_keeps_the_entry_while_connected() {
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        // Called directly because the refresh button is disabled while connected. Proposing a port
        // again would replace the simulated port's name in the entry.
        h.controller->refresh_port();
        QCOMPARE(h.port_entry_text(), h.sim_port_name());
    }

    // The space key stops the drone wherever the focus is, and presses nothing else.
    void space_is_the_emergency_stop_everywhere() {
        ControllerHarness h;
        QVERIFY(h.connect_sim());

        // Space normally presses a focused button, so a received list holding nothing but the stop
        // shows that takeoff was not clicked.
        QTest::keyClick(h.button(QStringLiteral("takeoff_btn")), Qt::Key_Space);
        // The number is the total since the start of the test, which is why each later step waits
        // for one more.
        QVERIFY(h.wait_for_received(1));
        QCOMPARE(h.received(), QStringList{QStringLiteral("emergency")});
        QVERIFY(h.log_lines().last().endsWith(QStringLiteral("] EMERGENCY (Space)")));
        QCOMPARE(last_log_color(h), QColor(QStringLiteral("#e06c75")));
        QVERIFY(!h.log_text().contains(QStringLiteral("TX")));

        auto* entry = h.widget<QLineEdit>(QStringLiteral("power_entry"));
        entry->setFocus();
        QTest::keyClick(entry, Qt::Key_Space);
        QVERIFY(h.wait_for_received(2));
        QCOMPARE(entry->text(), QStringLiteral("200 ")); // a text entry still types the space

        // Opened with open(), which returns at once; exec() would block the test in its own event
        // loop.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("box"), QMessageBox::Ok,
                        h.window.get());
        box.open();
        QTest::keyClick(box.button(QMessageBox::Ok), Qt::Key_Space);
        QVERIFY(h.wait_for_received(3));
        QVERIFY(box.isVisible()); // the box is not pressed closed
        box.close();

        auto* menu = h.widget<QMenu>(QStringLiteral("file_menu"));
        menu->popup(QPoint(0, 0));
        // With an item active, Space could trigger it in styles where that key activates menu
        // items.
        menu->setActiveAction(menu->actions().first());
        QTest::keyClick(menu, Qt::Key_Space);
        QVERIFY(h.wait_for_received(4));
        QVERIFY(h.dialogs->boxes.isEmpty()); // Save was not triggered
        menu->close();
        // Four key presses, four stops: none was lost or sent twice.
        QCOMPARE(h.received().count(QStringLiteral("emergency")), 4);
    }

    void space_does_nothing_while_not_connected() {
        ControllerHarness h;
        // The emergency button is enabled even now, so Space could have pressed it as an ordinary
        // button.
        QTest::keyClick(h.button(QStringLiteral("emergency_btn")), Qt::Key_Space);
        // Lets queued work run first; otherwise the empty log and list could merely mean that
        // nothing had happened yet.
        QVERIFY(h.run_posted_tasks());
        QVERIFY(h.log_lines().isEmpty());
        QVERIFY(h.received().isEmpty());
    }
};

// Creates a QApplication, which widgets need. The moc include after it is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
