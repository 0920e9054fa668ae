/*
 * Builds and edits the command list with button presses and mouse events, then compares what the
 * operator sees with what the controller holds. Each test takes its own harness from
 * coding_harness(), already connected and in Coding mode, and most start from the three lines of
 * press_three(). The numbered texts come from the list widget and the commands from the
 * controller's command list, so a test that reads both catches the two drifting apart. List rows
 * count from 0, while the numbers shown in the lines count from 1.
 */
#include "tests/support/controller_harness.h"

#include "i18n/language_table.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTest>

using namespace Qt::StringLiterals;

// The command list as the operator builds it in Coding mode: numbered lines, insertion after the selected
// line, deletion by double-click, "Clear List" and the redraw of a relabelling pass.
class TestListBox : public QObject {
    Q_OBJECT

private:
    // A harness connected to the simulator, in Coding mode, with its window on screen for mouse clicks.
    static std::unique_ptr<ControllerHarness> coding_harness() {
        auto h = std::make_unique<ControllerHarness>();
        h->window->show();
        // The mouse helpers click at positions taken from the laid-out list, so the window has to
        // be exposed first. A failure here returns null, which the callers must check before they
        // use the harness.
        if (!QTest::qWaitForWindowExposed(h->window.get()) || !h->connect_sim())
            return nullptr;
        h->click(u"mode_que_btn"_s);
        return h;
    }

    static void set_time(ControllerHarness& h, int ms) {
        auto* entry = h.widget<QLineEdit>(u"time_entry"_s);
        entry->setText(QString::number(ms));
        // setText() alone emits neither returnPressed nor editingFinished; the Return key makes
        // the entry report its value as it does for an operator.
        QTest::keyClick(entry, Qt::Key_Return);
    }

    static QListWidget* list_box(ControllerHarness& h) { return h.widget<QListWidget>(u"que_listbox"_s); }

    static void select_line(ControllerHarness& h, int row) {
        QListWidget* list = list_box(h);
        // visualItemRect() gives viewport coordinates, so the click goes to the viewport and not
        // to the list widget itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }

    static void double_click_line(ControllerHarness& h, int row) {
        // What the window system delivers for a double-click: press, release, double-click, release.
        QListWidget* list = list_box(h);
        // The point is taken once, before any event: the double-click deletes the line, after
        // which the item at this row is another one or none, and the last release still needs a
        // position.
        const QPoint centre = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre);
    }

    static QList<int> selected_lines(ControllerHarness& h) {
        QList<int> rows;
        for (QListWidgetItem* item : list_box(h)->selectedItems())
            rows.append(list_box(h)->row(item));
        return rows;
    }

    // Reads the commands from the controller and not from the widget, to set beside list_lines().
    static QStringList queued_commands(ControllerHarness& h) {
        QStringList commands;
        for (const QueueItem& item : h.controller->command_list().items())
            commands.append(item.cmd);
        return commands;
    }

    // Takeoff, Up (200, 1000) and Hovering (2000).
    static void press_three(ControllerHarness& h) {
        h.click(u"takeoff_btn"_s);
        h.click(u"up_btn"_s);
        // The time changes only after Up is queued, so Up keeps 1000 ms and the pause gets 2000
        // ms. The entry stays at 2000, which later presses in the same test pick up.
        set_time(h, 2000);
        h.click(u"hover_btn"_s);
    }

    // Choosing a language redraws the list, even when the labels are in that language already; the
    // default of English relies on this.
    static void relabel(ControllerHarness& h, const QString& code = u"lang_en"_s) {
        h.widget<QAction>(code)->trigger();
    }

private slots:
    void each_press_adds_a_numbered_line() {
        auto h = coding_harness();
        QVERIFY(h);
        press_three(*h);
        QCOMPARE(h->list_lines(), (QStringList{u"1. Takeoff"_s, u"2. Up (120, 1000ms)"_s, u"3. Hovering (2000ms)"_s}));
        const QList<QueueItem> items = h->controller->command_list().items();
        QCOMPARE(items.size(), 3);
        // The second value is the wait in seconds: 1000 ms for Up gives 1.0 and the pause of 2000
        // ms gives 2.0, while Takeoff has a fixed 7.0.
        QCOMPARE(items[0], (QueueItem{u"takeoff"_s, 7.0, u"Takeoff"_s}));
        QCOMPARE(items[1], (QueueItem{u"up 120 1000"_s, 1.0, u"Up"_s}));
        QCOMPARE(items[2], (QueueItem{u"INTERNAL_DELAY"_s, 2.0, u"Hovering"_s}));
        // The count is the number the next line will get, one more than the lines present: 4 after
        // three lines, 1 for an empty list.
        QCOMPARE(h->que_count(), 4);
        QCOMPARE(h->timer_text(), u"CODING MODE"_s);
        QCOMPARE(h->timer_color(), u"#D32F2F"_s);

        // Building a list flies nothing.
        QVERIFY(!h->log_text().contains(u"TX:"_s));
        QCOMPARE(h->wire_so_far(), QStringList{});
    }

    void a_press_inserts_after_the_selected_line_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("after line 1") << 0
                                      << QStringList{u"1. Takeoff"_s, u"2. Land"_s, u"3. Up (120, 1000ms)"_s,
                                                     u"4. Hovering (2000ms)"_s}
                                      << QStringList{u"takeoff"_s, u"land"_s, u"up 120 1000"_s, u"INTERNAL_DELAY"_s};
        QTest::newRow("after the last line")
            << 2 << QStringList{u"1. Takeoff"_s, u"2. Up (120, 1000ms)"_s, u"3. Hovering (2000ms)"_s, u"4. Land"_s}
            << QStringList{u"takeoff"_s, u"up 120 1000"_s, u"INTERNAL_DELAY"_s, u"land"_s};
    }
    void a_press_inserts_after_the_selected_line() {
        QFETCH(int, selected);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, commands);
        auto h = coding_harness();
        QVERIFY(h);
        press_three(*h);
        select_line(*h, selected);
        // Makes sure the click did select the line; otherwise a failure below could come from the
        // mouse event and not from the insertion.
        QCOMPARE(selected_lines(*h), QList<int>{selected});

        h->click(u"land_btn"_s);
        QCOMPARE(h->list_lines(), lines);
        QCOMPARE(queued_commands(*h), commands);
        QCOMPARE(selected_lines(*h), QList<int>{selected + 1});
        QCOMPARE(h->que_count(), 5);

        // The next press goes after the new line, which is still selected.
        h->click(u"back_btn"_s);
        QCOMPARE(h->list_lines().at(selected + 2), QString::number(selected + 3) + u". Back (200, 2000ms)"_s);
        QCOMPARE(selected_lines(*h), QList<int>{selected + 2});
    }

    void double_click_deletes_the_line() {
        auto h = coding_harness();
        QVERIFY(h);
        press_three(*h);
        double_click_line(*h, 1);
        QCOMPARE(h->list_lines(), (QStringList{u"1. Takeoff"_s, u"2. Hovering (2000ms)"_s}));
        QCOMPARE(queued_commands(*h), (QStringList{u"takeoff"_s, u"INTERNAL_DELAY"_s}));
        QCOMPARE(h->que_count(), 3);

        // The line that followed is selected, so that deleting can go on; without a line after it the last one is.
        QCOMPARE(selected_lines(*h), QList<int>{1});
        // Called directly, this deletes the selected row 1, now the last line, so the selection
        // has to fall back to row 0.
        h->controller->delete_que_item();
        QCOMPARE(h->list_lines(), QStringList{u"1. Takeoff"_s});
        QCOMPARE(selected_lines(*h), QList<int>{0});

        // With nothing selected, a press adds its line at the end.
        h->list_view()->clearSelection();
        h->click(u"land_btn"_s);
        QCOMPARE(h->list_lines().last(), u"2. Land"_s);
    }

    void a_relabelling_pass_rewrites_the_descriptions_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("appended");
        QTest::addColumn<QString>("redrawn");
        // The text a press appends can differ from the one a redraw builds, so each row gives
        // both: here FUNLED when added and LED after the pass.
        QTest::newRow("LED") << u"led_btn"_s << u"lang_en"_s << u"2. FUNLED"_s << u"2. LED"_s;
        QTest::newRow("battery") << u"battery_btn"_s << u"lang_en"_s << u"2. BATTERY?"_s << u"2. Battery"_s;
        QTest::newRow("gyro") << u"gyro_btn"_s << u"lang_en"_s << u"2. GYRORESET"_s << u"2. Gyro Reset"_s;
        QTest::newRow("binding") << u"bind_btn"_s << u"lang_en"_s << u"2. MAPPING_START"_s << u"2. Binding"_s;
        QTest::newRow("speed") << u"speed_btn"_s << u"lang_en"_s << u"2. SPEED 2"_s << u"2. Speed"_s;
        QTest::newRow("stop keeps OFF") << u"stop_btn"_s << u"lang_ko"_s << u"2. OFF"_s << u"2. OFF"_s;
        QTest::newRow("movement in Korean") << u"cw_btn"_s << u"lang_ko"_s << u"2. CW (200, 1000ms)"_s
                                            << u"2. "_s + language_table()[u"KO"_s][u"cw"_s] + u" (200, 1000ms)"_s;
    }
    void a_relabelling_pass_rewrites_the_descriptions() {
        QFETCH(QString, button);
        QFETCH(QString, language);
        QFETCH(QString, appended);
        QFETCH(QString, redrawn);
        auto h = coding_harness();
        QVERIFY(h);
        // Takeoff comes first so that the line under test is number 2, which shows that the redraw
        // keeps the numbering.
        h->click(u"takeoff_btn"_s);
        h->click(button);
        QCOMPARE(h->list_lines().last(), appended);
        relabel(*h, language);
        QCOMPARE(h->list_lines().last(), redrawn);
        QCOMPARE(h->list_lines().size(), 2);
    }

    // The runner's gold line, the selected line and the list's own background as the operator sees them.
    void a_highlighted_line_shows_gold() {
        auto h = coding_harness();
        QVERIFY(h);
        press_three(*h);
        // The highlight is set directly on the view, so the colours can be checked without
        // starting a run.
        h->list_view()->highlight_que_item(1);
        QCOMPARE(h->highlighted_lines(), QList<int>{1});
        QListWidget* list = list_box(*h);
        const auto shown_colour = [list](int row) {
            const QRect rect = list->visualItemRect(list->item(row));
            // The sample lies two pixels in from the right edge, halfway down the line, away from
            // the text at the left. Each call grabs the viewport anew and so sees the current
            // state.
            return list->viewport()->grab().toImage().pixelColor(rect.right() - 2, rect.center().y());
        };
        QCOMPARE(shown_colour(1), QColor(u"#FFD700"_s));
        QCOMPARE(shown_colour(0), QColor(u"#f8f9fa"_s));

        h->list_view()->unhighlight_que_item(1);
        QVERIFY(h->highlighted_lines().isEmpty());
        QCOMPARE(shown_colour(1), QColor(u"#f8f9fa"_s));
        select_line(*h, 2);
        // A selected line has the same gold as a highlighted one, so the highlight had to be gone
        // and checked before this click.
        QCOMPARE(shown_colour(2), QColor(u"#FFD700"_s));
    }

    void a_redraw_shows_the_pause_from_its_wait() {
        auto h = coding_harness();
        QVERIFY(h);
        // The new line shows the time as entered, while the redraw works from the wait stored in
        // seconds. 1.001 has no exact binary form, and the redrawn line shows 1000.
        set_time(*h, 1001);
        h->click(u"hover_btn"_s);
        QCOMPARE(h->list_lines(), QStringList{u"1. Hovering (1001ms)"_s});
        relabel(*h);
        QCOMPARE(h->list_lines(), QStringList{u"1. Hovering (1000ms)"_s});
    }

    void clear_list_empties_it_and_numbering_restarts() {
        auto h = coding_harness();
        QVERIFY(h);
        press_three(*h);
        h->click(u"clear_que_btn"_s);
        QVERIFY(h->list_lines().isEmpty());
        QVERIFY(h->controller->command_list().items().isEmpty());
        QCOMPARE(h->que_count(), 1);
        QCOMPARE(h->timer_text(), u"CODING MODE"_s);

        h->click(u"land_btn"_s);
        QCOMPARE(h->list_lines(), QStringList{u"1. Land"_s});

        // In RC mode the list is cleared as well and the timer shows the mode name.
        h->click(u"mode_inst_btn"_s);
        // The clear is called on the controller, since this part is about the timer text in RC
        // mode and not about the button.
        h->controller->clear_queue();
        QVERIFY(h->list_lines().isEmpty());
        QCOMPARE(h->timer_text(), u"RC MODE"_s);
    }

    // The command buttons are enabled while not connected only after the emergency stop chosen on Disconnect
    // over a drone in the air; a press then adds nothing, while the speed button still advances its step.
    void nothing_is_added_while_not_connected() {
        auto h = coding_harness();
        QVERIFY(h);
        set_time(*h, 5000);
        h->click(u"hover_btn"_s);
        h->click(u"mode_inst_btn"_s);
        // In RC mode the press flies the drone; in Coding mode it would only add a line. The pause
        // queued before is the one line that must survive to the end.
        h->click(u"takeoff_btn"_s);
        QVERIFY(h->wait_until_idle());
        h->click(u"mode_que_btn"_s);
        // The choice must be in place before the click, because Disconnect asks for it while the
        // drone is in the air.
        h->dialogs->next_airborne_choice = Dialogs::AirborneChoice::emergency_stop;
        h->click(u"conn_btn"_s);
        QVERIFY(!h->controller->is_connected());
        QVERIFY(h->wait_until_idle());
        // The button may become enabled a little later than the session goes idle, so this waits
        // for it; a click on a disabled button would prove nothing.
        QTRY_VERIFY(h->button(u"takeoff_btn"_s)->isEnabled());

        h->click(u"takeoff_btn"_s);
        h->click(u"hover_btn"_s);
        h->click(u"speed_btn"_s);
        QCOMPARE(h->list_lines(), QStringList{u"1. Hovering (5000ms)"_s});
        QCOMPARE(h->controller->command_list().items().size(), 1);
        QCOMPARE(h->controller->speed_step(), 2);
        // The simulator saw just the takeoff and the stop, so the three presses after the
        // disconnect sent nothing either.
        QCOMPARE(h->received(), (QStringList{u"takeoff"_s, u"emergency"_s}));
    }
};

QTEST_MAIN(TestListBox)
#include "test_list_box.moc"
