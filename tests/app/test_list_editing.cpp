/*
 * Drives the controller's window with simulated clicks, keys and drops, then checks the command
 * list, the undo steps, the window title, the saved file and the flight preview against expected
 * values. Each test builds its own harness through coding_harness(), so no list or undo history
 * passes from one to the next, and most start from the four lines of press_four(). Dialogs don't
 * wait for a person: a test puts the answer into h->dialogs before the action that asks, and reads
 * there afterwards what was asked. Functions ending in _data supply rows to the test of the same
 * name, which runs once per row with a fresh harness.
 */
#include "tests/support/controller_harness.h"

#include "coding/command_file.h"
#include "coding/run_estimate.h"
#include "flight/flight_path.h"
#include "i18n/language_table.h"
#include "window/flight_preview.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Edit = std::function<void(ControllerHarness&)>;

QListWidget* list_box(ControllerHarness& h) {
    // The lookup goes by object name and type, so renaming the widget breaks every helper that
    // works on the list.
    return h.widget<QListWidget>(u"que_listbox"_s);
}

QStringList commands_of(ControllerHarness& h) {
    QStringList commands;
    // Reads the controller's own items, not the text on screen; tests compare list_lines()
    // separately to see that both agree.
    for (const QueueItem& item : h.controller->command_list().items())
        commands.append(item.cmd);
    return commands;
}

// A key as the window system delivers it: into the window, which hands it to the focus or a shortcut.
void press(ControllerHarness& h, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // windowHandle() is null until the window has a native counterpart, so the window must have
    // been shown first, as coding_harness() does.
    QTest::keyClick(h.window->windowHandle(), key, modifiers);
}

void click_line(ControllerHarness& h, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QListWidget* list = list_box(h);
    // visualItemRect() answers in viewport coordinates, so the click goes to the viewport and not
    // to the list itself. Rows count from 0 while the displayed lines count from 1: row 1 is "2.
    // Up (120, 1000ms)".
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(list->item(row)).center());
}

void set_entry(ControllerHarness& h, const QString& name, int value) {
    auto* entry = h.widget<QLineEdit>(name);
    // setText() alone doesn't emit editingFinished or returnPressed; the Return key ends the entry
    // as an operator would.
    entry->setText(QString::number(value));
    QTest::keyClick(entry, Qt::Key_Return);
}

// Takeoff, Up (120, 1000ms), Hovering (2000ms), Land.
void press_four(ControllerHarness& h) {
    h.click(u"takeoff_btn"_s);
    h.click(u"up_btn"_s);
    // The pause takes its length from the time entry, so 2000 must be in place before the hover
    // button is clicked.
    set_entry(h, u"time_entry"_s, 2000);
    h.click(u"hover_btn"_s);
    // Puts the entry back to 1000, on which later presses in the tests rely, such as the expected
    // "cw 200 1000".
    set_entry(h, u"time_entry"_s, 1000);
    h.click(u"land_btn"_s);
}

QString undo_text(ControllerHarness& h) {
    return h.widget<QAction>(u"undo_action"_s)->text();
}

// Drops the selected lines at the given point of the list, as a drag within the list ends.
void drop_selection_at(ControllerHarness& h, const QPoint& at) {
    QListWidget* list = list_box(h);
    // mimeData() hands over ownership. The object must outlive the three events below, which hold
    // only a pointer to it; the unique_ptr frees it on return.
    std::unique_ptr<QMimeData> data(list->model()->mimeData(list->selectionModel()->selectedIndexes()));
    // The events come in the order a real drag delivers them, enter, move, drop, so that the view
    // has its drag state and drop position ready when the drop arrives.
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
}

QString path_in(const QTemporaryDir& dir, const QString& name) {
    return dir.filePath(name);
}

} // namespace

// Editing the command list beyond pressing buttons: moving, changing values, duplicating, deleting several
// lines, undoing any change, and keeping the program from being lost.
class TestListEditing : public QObject {
    Q_OBJECT

private:
    // A harness connected to the simulator, in Coding mode, its window active and the list focused.
    static std::unique_ptr<ControllerHarness> coding_harness() {
        // Failure is reported as a null pointer because the QVERIFY macros return without a value
        // and can't be used in a function that returns one. Callers must therefore check the
        // result with QVERIFY(h) before using it.
        auto h = std::make_unique<ControllerHarness>();
        h->window->show();
        h->window->activateWindow();
        // The window must be active before any key is sent, since shortcuts and focus depend on
        // it. The && and || stop at the first failure, so no connection is tried for a window that
        // never became active.
        if (!QTest::qWaitForWindowActive(h->window.get()) || !h->connect_sim())
            return nullptr;
        h->click(u"mode_que_btn"_s);
        return h;
    }

    static void focus_list(ControllerHarness& h) {
        list_box(h)->setFocus(Qt::OtherFocusReason);
        // Focus may arrive only after events have been processed, so the comparison is retried
        // until it holds or times out.
        QTRY_COMPARE(QApplication::focusWidget(), list_box(h));
    }

private slots:
    // A step's name that names nothing ("Clear List") must not ask for what it would name.
    void init() { QTest::failOnWarning(QRegularExpression(u"QString::arg"_s)); }

    void keys_move_the_selected_line() {
        auto h = coding_harness();
        QVERIFY(h);
        press_four(*h);
        focus_list(*h);
        click_line(*h, 1);

        // Row 1 trades places with the pause at row 2. The selection must travel with the line, or
        // the two Alt+Up presses below would move another one.
        press(*h, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(commands_of(*h), QStringList({u"takeoff"_s, u"INTERNAL_DELAY"_s, u"up 120 1000"_s, u"land"_s}));
        QCOMPARE(h->list_lines(),
                 QStringList({u"1. Takeoff"_s, u"2. Hovering (2000ms)"_s, u"3. Up (120, 1000ms)"_s, u"4. Land"_s}));
        QCOMPARE(list_box(*h)->selectedItems().constFirst()->text(), u"3. Up (120, 1000ms)"_s);

        press(*h, Qt::Key_Up, Qt::AltModifier);
        press(*h, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(commands_of(*h), QStringList({u"up 120 1000"_s, u"takeoff"_s, u"INTERNAL_DELAY"_s, u"land"_s}));
        // The count is taken before a move that can't happen, to show that a refused move leaves
        // no empty step to undo.
        const int steps = h->controller->list_steps().count();
        press(*h, Qt::Key_Up, Qt::AltModifier); // already the first line
        QCOMPARE(commands_of(*h), QStringList({u"up 120 1000"_s, u"takeoff"_s, u"INTERNAL_DELAY"_s, u"land"_s}));
        QCOMPARE(h->controller->list_steps().count(), steps);
        // A press still inserts after the selected line.
        h->click(u"cw_btn"_s);
        // The moved line is selected at row 0, so the new command lands at row 1 instead of at the
        // end.
        QCOMPARE(commands_of(*h).at(1), u"cw 200 1000"_s);
    }

    void a_drop_moves_the_dragged_lines() {
        auto h = coding_harness();
        QVERIFY(h);
        press_four(*h);
        QListWidget* list = list_box(*h);
        click_line(*h, 3);
        // Two pixels below the top edge of the first row counts as above that row, so the drop
        // inserts at position 0.
        drop_selection_at(*h, list->visualItemRect(list->item(0)).topLeft() + QPoint(5, 2));
        QCOMPARE(commands_of(*h), QStringList({u"land"_s, u"takeoff"_s, u"up 120 1000"_s, u"INTERNAL_DELAY"_s}));
        QCOMPARE(h->list_lines().constFirst(), u"1. Land"_s);

        // Two lines dragged below the last one.
        click_line(*h, 0);
        // Ctrl adds row 2 to the selection, which now holds land and up with takeoff between them.
        click_line(*h, 2, Qt::ControlModifier);
        // Subtracting (-5, 2) moves the point 5 pixels right and 2 up from the bottom left corner,
        // still inside the last row but at its lower edge, so the drop goes after it. The two
        // lines end up side by side in their old order, land before up.
        drop_selection_at(*h, list->visualItemRect(list->item(3)).bottomLeft() - QPoint(-5, 2));
        QCOMPARE(commands_of(*h), QStringList({u"takeoff"_s, u"INTERNAL_DELAY"_s, u"land"_s, u"up 120 1000"_s}));
        QCOMPARE(undo_text(*h), u"Undo Move 2 lines"_s);

        // Lines dragged from anywhere else are refused.
        QMimeData foreign;
        // The type is the list's own and only the content differs, so the drop has to be refused
        // for its content, not for its format.
        foreign.setData(CommandListView::line_mime_type, "12345/67890");
        QDropEvent drop(list->visualItemRect(list->item(0)).center(), Qt::MoveAction, &foreign, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &drop);
        QCOMPARE(commands_of(*h), QStringList({u"takeoff"_s, u"INTERNAL_DELAY"_s, u"land"_s, u"up 120 1000"_s}));
    }

    void the_editor_follows_the_panel_rules_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("shown");   // the editor's fields as they open
        QTest::addColumn<QStringList>("entered"); // what the operator types
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<double>("wait");

        // The editor shows and takes the value as typed in the panel, while the command holds 60 %
        // of it: 200 is stored as 120, and 300 becomes 300 * 0.6 = 180. The wait is the time in
        // seconds, 1500 ms giving 1.5.
        QTest::newRow("up sends 60 %") << u"up_btn"_s << QStringList{u"200"_s, u"1000"_s}
                                       << QStringList{u"300"_s, u"1500"_s} << u"up 180 1500"_s << 1.5;
        // Values above the range are brought to its upper end, not rejected: 9999 becomes 500 and
        // 20000 ms becomes 10000 ms, a wait of 10.0.
        QTest::newRow("clamped above") << u"forward_btn"_s << QStringList{u"200"_s, u"1000"_s}
                                       << QStringList{u"9999"_s, u"20000"_s} << u"forward 500 10000"_s << 10.0;
        // The lower ends are 20 and 100 ms, so -5 becomes 20 and 1 ms becomes 100 ms, a wait of
        // 0.1.
        QTest::newRow("clamped below") << u"back_btn"_s << QStringList{u"200"_s, u"1000"_s}
                                       << QStringList{u"-5"_s, u"1"_s} << u"back 20 100"_s << 0.1;
        // "12.5" is not a whole number, so that field stays at 200, yet the other field is still
        // applied. Surrounding spaces and the underscore in " 2_500 " are accepted, giving 2500.
        QTest::newRow("no number keeps the old value")
            << u"ccw_btn"_s << QStringList{u"200"_s, u"1000"_s} << QStringList{u"12.5"_s, u" 2_500 "_s}
            << u"ccw 200 2500"_s << 2.5;
        // A pause has a single field, the time. Its command text carries no number, so the edit
        // shows only in the wait.
        QTest::newRow("pause") << u"hover_btn"_s << QStringList{u"1000"_s} << QStringList{u"2500"_s}
                               << u"INTERNAL_DELAY"_s << 2.5;
        // The lower limit for time holds for a pause too: 40 ms becomes 100 ms, a wait of 0.1.
        QTest::newRow("pause clamped") << u"hover_btn"_s << QStringList{u"1000"_s} << QStringList{u"40"_s}
                                       << u"INTERNAL_DELAY"_s << 0.1;
    }

    void the_editor_follows_the_panel_rules() {
        QFETCH(QString, button);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, entered);
        QFETCH(QString, cmd);
        QFETCH(double, wait);

        auto h = coding_harness();
        QVERIFY(h);
        h->click(u"takeoff_btn"_s);
        h->click(button);
        h->click(u"land_btn"_s);
        // The description is kept from before the edit, because changing values must leave it as
        // it was.
        const QString desc = h->controller->command_list().items().at(1).desc;
        focus_list(*h);
        click_line(*h, 1);
        // The answer has to be set before F2 is pressed, since the editor asks while the key is
        // being handled.
        h->dialogs->next_values = entered;
        press(*h, Qt::Key_F2);

        QCOMPARE(h->dialogs->asked_values.size(), 1);
        QStringList texts;
        for (const Dialogs::ValueField& field : h->dialogs->asked_values.constFirst())
            texts.append(field.text);
        QCOMPARE(texts, shown);
        // Compares command, wait and description together, so an edit that updates the command but
        // forgets the wait fails here.
        QCOMPARE(h->controller->command_list().items().at(1), (QueueItem{cmd, wait, desc}));
        QCOMPARE(commands_of(*h).constLast(), u"land"_s);
        // The edited line stays current, so the next key press acts on the same line.
        QCOMPARE(list_box(*h)->currentRow(), 1);
    }

    void the_editor_leaves_other_lines_and_a_cancel_alone() {
        auto h = coding_harness();
        QVERIFY(h);
        press_four(*h);
        focus_list(*h);
        auto* edit_values = h->widget<QAction>(u"edit_line_action"_s);
        // Adding lines with the buttons selects none of them, so the action starts out disabled.
        QVERIFY(!edit_values->isEnabled()); // no line selected
        click_line(*h, 0);                  // takeoff has no values
        QVERIFY(!edit_values->isEnabled());
        // An answer is ready on purpose: if F2 opened the editor for takeoff after all, the
        // question would be recorded and the check below would fail.
        h->dialogs->next_values = QStringList{u"300"_s};
        press(*h, Qt::Key_F2);
        QVERIFY(h->dialogs->asked_values.isEmpty());

        click_line(*h, 1);
        QVERIFY(edit_values->isEnabled());
        h->dialogs->next_values.reset(); // cancel
        const int steps = h->controller->list_steps().count();
        edit_values->trigger();
        QCOMPARE(h->dialogs->asked_values.size(), 1);
        // The line stands in the editor itself, which shows it whole; the title only says what the editor is.
        QCOMPARE(h->dialogs->value_editors.constFirst().title, u"Edit Line"_s);
        QCOMPARE(h->dialogs->value_editors.constFirst().text, u"2. Up (120, 1000ms)"_s);
        QCOMPARE(commands_of(*h).at(1), u"up 120 1000"_s);
        // A cancelled edit must not add a step, or the next undo would appear to do nothing.
        QCOMPARE(h->controller->list_steps().count(), steps);
    }

    void every_change_is_undone_and_redone_data() {
        // Each row carries the change itself as a function, together with the full text the undo
        // action must show afterwards. The functions run on the four lines of press_four() with
        // the list focused and nothing selected.
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("undo");

        QTest::newRow("press appends") << Edit([](ControllerHarness& h) { h.click(u"cw_btn"_s); })
                                       << u"Undo Add 5. CW (200, 1000ms)"_s;
        QTest::newRow("press inserts") << Edit([](ControllerHarness& h) {
            click_line(h, 0);
            h.click(u"cw_btn"_s);
        }) << u"Undo Add 2. CW (200, 1000ms)"_s;
        QTest::newRow("delete key") << Edit([](ControllerHarness& h) {
            click_line(h, 3);
            press(h, Qt::Key_Delete);
        }) << u"Undo Delete 4. Land"_s;
        QTest::newRow("double-click") << Edit([](ControllerHarness& h) {
            QListWidget* list = list_box(h);
            const QPoint centre = list->visualItemRect(list->item(2)).center();
            // A real double-click starts with a single click, so that is sent first and selects
            // the line.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
        }) << u"Undo Delete 3. Hovering (2000ms)"_s;
        // Shift extends the selection from row 0 to row 2. Several lines are named by their
        // number, a single one by its text.
        QTest::newRow("delete several") << Edit([](ControllerHarness& h) {
            click_line(h, 0);
            click_line(h, 2, Qt::ShiftModifier);
            press(h, Qt::Key_Delete);
        }) << u"Undo Delete 3 lines"_s;
        QTest::newRow("clear") << Edit([](ControllerHarness& h) { h.click(u"clear_que_btn"_s); })
                               << u"Undo Clear List"_s;
        // The step names the line by its place before the move, 1, although it now stands at 2.
        QTest::newRow("move") << Edit([](ControllerHarness& h) {
            click_line(h, 0);
            press(h, Qt::Key_Down, Qt::AltModifier);
        }) << u"Undo Move 1. Takeoff"_s;
        // The step shows the values from before the edit, 120 and 1000 ms, not the new ones.
        QTest::newRow("edit") << Edit([](ControllerHarness& h) {
            click_line(h, 1);
            h.dialogs->next_values = QStringList{u"250"_s, u"700"_s};
            press(h, Qt::Key_F2);
        }) << u"Undo Edit 2. Up (120, 1000ms)"_s;
        QTest::newRow("duplicate") << Edit([](ControllerHarness& h) {
            click_line(h, 1);
            press(h, Qt::Key_D, Qt::ControlModifier);
        }) << u"Undo Duplicate 2. Up (120, 1000ms)"_s;
        QTest::newRow("load") << Edit([](ControllerHarness& h) {
            // The directory and its file are deleted when this function ends. The redo in the test
            // comes later, so it has to restore the loaded lines without reading the file again.
            QTemporaryDir dir;
            const QString path = path_in(dir, u"square.kdr"_s);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(write_command_file({{u"takeoff"_s, 7.0, u"Takeoff"_s}, {u"land"_s, 1.5, u"Land"_s}}));
            file.close();
            h.dialogs->next_open_path = path;
            h.widget<QAction>(u"load_action"_s)->trigger();
            QCOMPARE(h.list_lines(), QStringList({u"1. Takeoff"_s, u"2. Land"_s}));
        }) << u"Undo Load square.kdr"_s;
    }

    void every_change_is_undone_and_redone() {
        QFETCH(Edit, edit);
        QFETCH(QString, undo);

        auto h = coding_harness();
        QVERIFY(h);
        press_four(*h);
        focus_list(*h);
        // Both snapshots are copies and not references, so they keep the old state while the
        // controller's list changes.
        const QList<QueueItem> before = h->controller->command_list().items();
        const QStringList lines_before = h->list_lines();
        // The index is used because it moves with undo and redo. One user action must be exactly
        // one step, even when it touches several lines.
        const int steps = h->controller->list_steps().index();

        edit(*h);
        const QList<QueueItem> after = h->controller->command_list().items();
        QVERIFY(after != before);
        QCOMPARE(h->controller->list_steps().index(), steps + 1);
        QCOMPARE(undo_text(*h), undo);

        QTest::keySequence(h->window->windowHandle(), QKeySequence::Undo);
        QCOMPARE(h->controller->command_list().items(), before);
        QCOMPARE(h->list_lines(), lines_before);
        // mid(4) cuts off "Undo" and keeps the space after it, so "Undo Clear List" must turn into
        // "Redo Clear List".
        QCOMPARE(h->widget<QAction>(u"redo_action"_s)->text(), u"Redo"_s + undo.mid(4));

        QTest::keySequence(h->window->windowHandle(), QKeySequence::Redo);
        QCOMPARE(h->controller->command_list().items(), after);
        QCOMPARE(undo_text(*h), undo);
    }

    // After a delete the line that followed the deleted ones is selected (the last line when they were at the
    // end), so Delete can go on; undo and redo select as the change did.
    void delete_selects_the_next_line_data() {
        // The expected row is that of the line after the last deleted one, moved up by the number
        // of deleted lines. For "apart", rows 0 and 2 go, Land follows at row 3, and 3 - 2 = 1.
        // For "last", 4 - 1 = 3 lies past the three lines left, so the last row, 2, is taken.
        QTest::addColumn<QList<int>>("deleted");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("selected"); // -1: none
        QTest::newRow("first") << QList<int>{0} << QStringList{u"Up"_s, u"Hovering"_s, u"Land"_s} << 0;
        QTest::newRow("middle") << QList<int>{1} << QStringList{u"Takeoff"_s, u"Hovering"_s, u"Land"_s} << 1;
        QTest::newRow("last") << QList<int>{3} << QStringList{u"Takeoff"_s, u"Up"_s, u"Hovering"_s} << 2;
        QTest::newRow("two in the middle") << QList<int>{1, 2} << QStringList{u"Takeoff"_s, u"Land"_s} << 1;
        QTest::newRow("apart") << QList<int>{0, 2} << QStringList{u"Up"_s, u"Land"_s} << 1;
        QTest::newRow("all") << QList<int>{0, 1, 2, 3} << QStringList{} << -1;
    }
    void delete_selects_the_next_line() {
        QFETCH(QList<int>, deleted);
        QFETCH(QStringList, left);
        QFETCH(int, selected);
        auto h = coding_harness();
        QVERIFY(h);
        press_four(*h);
        focus_list(*h);
        // The plain click replaces any earlier selection; the Ctrl clicks that follow only add to
        // it.
        click_line(*h, deleted.constFirst());
        for (const int row : deleted.mid(1))
            click_line(*h, row, Qt::ControlModifier);

        press(*h, Qt::Key_Delete);

        QStringList descs;
        for (const QueueItem& item : h->controller->command_list().items())
            descs.append(item.desc);
        QCOMPARE(descs, left);
        const QList<int> expected = selected < 0 ? QList<int>{} : QList<int>{selected};
        QCOMPARE(h->list_view()->selected_rows(), expected);
        // The list must keep the focus, or a second Delete key would not reach it.
        QCOMPARE(QApplication::focusWidget(), list_box(*h));
        // Called on the controller directly; after the redo the selection must equal that of the
        // first deletion.
        h->controller->undo();
        h->controller->redo();
        QCOMPARE(h->list_view()->selected_rows(), expected);
    }

    // A line added at the end comes into view, however long the list has grown.
    void a_new_line_comes_into_view() {
        auto h = coding_harness();
        QVERIFY(h);
        QListWidget* list = list_box(*h);
        for (int i = 0; i < 60; ++i) {
            h->click(i % 2 ? u"up_btn"_s : u"down_btn"_s);
            const QRect shown = list->visualItemRect(list->item(list->count() - 1));
            // The whole row must lie inside the viewport, not just part of it. On failure the
            // message gives the number of the press.
            QVERIFY2(list->viewport()->rect().contains(shown), qPrintable(QString::number(i)));
        }
        // Proves that the list outgrew its viewport; without this, a window tall enough for 60
        // rows would pass the loop without any scrolling.
        QVERIFY(list->verticalScrollBar()->value() > 0);
    }

    void undo_goes_back_over_the_newest_steps_only() {
        auto h = coding_harness();
        QVERIFY(h);
        constexpr int beyond = 7;
        // One step per press, seven more than the history keeps, so the seven oldest steps must
        // drop out while their lines remain.
        for (int i = 0; i < list_undo_limit + beyond; ++i)
            h->click(u"takeoff_btn"_s);
        QCOMPARE(h->controller->command_list().items().size(), list_undo_limit + beyond);

        auto* undo_action = h->widget<QAction>(u"undo_action"_s);
        int undone = 0;
        // The second condition ends the loop one step past the limit. A history that kept too much
        // then fails the count below instead of running on.
        while (undo_action->isEnabled() && undone <= list_undo_limit) {
            undo_action->trigger();
            ++undone;
        }
        QCOMPARE(undone, list_undo_limit);
        // Only the presses still in the history are taken back, which leaves the first seven
        // lines.
        QCOMPARE(h->controller->command_list().items().size(), beyond);
    }

    void steps_are_named_in_the_language_in_use() {
        auto h = coding_harness();
        QVERIFY(h);
        h->click(u"takeoff_btn"_s);
        h->click(u"up_btn"_s);
        h->click(u"land_btn"_s);
        focus_list(*h);
        click_line(*h, 2);
        press(*h, Qt::Key_Delete);
        QCOMPARE(undo_text(*h), u"Undo Delete 3. Land"_s);
        h->widget<QAction>(u"lang_ko"_s)->trigger();
        // The step was made while English was in use, yet its name must now be fully Korean,
        // including the line it refers to. A text fixed when the step was made would fail here.
        QCOMPARE(undo_text(*h), u"실행 취소: 3. 착륙 삭제"_s);
        QCOMPARE(h->widget<QAction>(u"delete_action"_s)->text(), u"삭제"_s);
        // Undone after the change of language, the line comes back in it.
        h->widget<QAction>(u"undo_action"_s)->trigger();
        QCOMPARE(h->list_lines(), QStringList({u"1. 이륙"_s, u"2. 상승 (120, 1000ms)"_s, u"3. 착륙"_s}));
    }

    void nothing_changes_the_list_during_a_run() {
        auto h = coding_harness();
        QVERIFY(h);
        h->click(u"takeoff_btn"_s);
        // A ten-second pause is added to keep the run going while the checks below are made.
        set_entry(*h, u"time_entry"_s, 10000);
        h->click(u"hover_btn"_s);
        h->click(u"land_btn"_s);
        focus_list(*h);
        click_line(*h, 2);
        h->click(u"run_que_btn"_s);
        QVERIFY(h->controller->session().run_in_progress());
        const QList<QueueItem> items = h->controller->command_list().items();
        QVERIFY(!h->widget<QAction>(u"undo_action"_s)->isEnabled());

        click_line(*h, 1);
        h->dialogs->next_values = QStringList{u"500"_s};
        // These calls go straight to the controller, past the disabled actions, so each operation
        // must itself refuse to act during a run.
        h->controller->undo();
        h->controller->move_selected_lines(-1);
        h->controller->duplicate_selected_lines();
        h->controller->edit_selected_line();
        h->controller->delete_que_item();
        // Would put land first if it were carried out, so the comparison below would notice.
        h->controller->move_lines({2}, 0);
        QCOMPARE(h->controller->command_list().items(), items);
        QVERIFY(h->dialogs->asked_values.isEmpty());

        h->click(u"run_que_btn"_s); // stop
        QVERIFY(h->wait_until_idle());
        QVERIFY(h->widget<QAction>(u"undo_action"_s)->isEnabled());
        // The history survives the run: the newest step, adding land, is undone and two of the
        // three lines remain.
        h->controller->undo();
        QCOMPARE(h->controller->command_list().size(), 2);
    }

    void the_title_names_the_file_and_marks_changes() {
        auto h = coding_harness();
        QVERIFY(h);
        QCOMPARE(h->window->windowTitle(), u"KELDRO Drone Controller"_s);
        h->click(u"takeoff_btn"_s);
        // Without a file the title stays plain, even once the list has a line.
        QCOMPARE(h->window->windowTitle(), u"KELDRO Drone Controller"_s);

        QTemporaryDir dir;
        h->dialogs->next_save_path = path_in(dir, u"flight.kdr"_s);
        h->widget<QAction>(u"save_action"_s)->trigger();
        // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it unchanged; Qt
        // replaces it only on display, according to isWindowModified().
        QCOMPARE(h->window->windowTitle(), u"flight.kdr[*] — KELDRO Drone Controller"_s);
        QVERIFY(!h->window->isWindowModified());
        h->click(u"land_btn"_s);
        QVERIFY(h->window->isWindowModified());
        h->widget<QAction>(u"undo_action"_s)->trigger();
        QVERIFY(!h->window->isWindowModified()); // back to what the file holds
    }

    void unsaved_changes_are_asked_about_on_close_data() {
        // Only save and discard let the window close, and only save may leave a file behind.
        QTest::addColumn<Dialogs::UnsavedChoice>("choice");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("save") << Dialogs::UnsavedChoice::save << true << true;
        QTest::newRow("discard") << Dialogs::UnsavedChoice::discard << true << false;
        QTest::newRow("cancel") << Dialogs::UnsavedChoice::cancel << false << false;
    }

    void unsaved_changes_are_asked_about_on_close() {
        QFETCH(Dialogs::UnsavedChoice, choice);
        QFETCH(bool, closed);
        QFETCH(bool, saved);

        auto h = coding_harness();
        QVERIFY(h);
        press_four(*h);
        const QList<QueueItem> items = h->controller->command_list().items();
        QTemporaryDir dir;
        const QString path = path_in(dir, u"lesson.kdr"_s);
        h->dialogs->next_save_path = path;
        h->dialogs->next_unsaved_choice = choice;

        // close() returns false when the window refuses its close event, which is how a cancel
        // becomes visible here.
        QCOMPARE(h->window->close(), closed);
        QCOMPARE(h->dialogs->unsaved_questions.size(), 1);
        QCOMPARE(h->dialogs->unsaved_questions.constFirst().text, language_table()[u"EN"_s][u"ed_unsaved"_s]);
        QCOMPARE(h->dialogs->unsaved_answers.discard, u"Don't Save"_s);
        QCOMPARE(QFile::exists(path), saved);
        // No answer may alter the list, not even discard, which only gives up saving.
        QCOMPARE(h->controller->command_list().items(), items);
        QCOMPARE(h->window->isVisible(), !closed);
    }

    void a_cancelled_save_keeps_the_window_open() {
        auto h = coding_harness();
        QVERIFY(h);
        h->click(u"takeoff_btn"_s);
        h->dialogs->next_unsaved_choice = Dialogs::UnsavedChoice::save;
        h->dialogs->next_save_path.clear(); // the save dialog is cancelled
        // Choosing save but then giving no path saves nothing, so closing must stop as it does for
        // cancel.
        QVERIFY(!h->window->close());
        QVERIFY(h->window->isVisible());
    }

    void an_empty_or_saved_list_is_not_asked_about() {
        auto h = coding_harness();
        QVERIFY(h);
        // With cancel as the answer, a question asked by mistake would also stop the load, so the
        // size check below would fail as well.
        h->dialogs->next_unsaved_choice = Dialogs::UnsavedChoice::cancel;
        h->click(u"takeoff_btn"_s);
        h->click(u"clear_que_btn"_s); // empty again, though changed
        QTemporaryDir dir;
        const QString path = path_in(dir, u"two.kdr"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(write_command_file({{u"takeoff"_s, 7.0, u"Takeoff"_s}, {u"land"_s, 1.5, u"Land"_s}}));
        file.close();
        h->dialogs->next_open_path = path;
        h->widget<QAction>(u"load_action"_s)->trigger();
        QCOMPARE(h->controller->command_list().size(), 2);
        h->widget<QAction>(u"load_action"_s)->trigger(); // the loaded list is as saved
        QVERIFY(h->dialogs->unsaved_questions.isEmpty());

        // Changed since the load, a load over it is asked about; cancelled, nothing is opened.
        h->click(u"up_btn"_s);
        // Counts the file dialogs so far through their recorded filters. The same count after the
        // cancelled question shows that the question comes before the file dialog.
        const int opened = int(h->dialogs->file_filters.size());
        h->widget<QAction>(u"load_action"_s)->trigger();
        QCOMPARE(h->dialogs->unsaved_questions.size(), 1);
        QCOMPARE(h->dialogs->file_filters.size(), opened);
        QCOMPARE(h->controller->command_list().size(), 3);

        h->dialogs->next_save_path = path_in(dir, u"three.kdr"_s);
        h->widget<QAction>(u"save_action"_s)->trigger();
        QVERIFY(h->window->close());
        // Still the one question from the load: after the save, closing asks nothing.
        QCOMPARE(h->dialogs->unsaved_questions.size(), 1);
    }

    void a_list_saved_after_moves_and_edits_reads_back_byte_for_byte() {
        auto h = coding_harness();
        QVERIFY(h);
        press_four(*h);
        focus_list(*h);
        click_line(*h, 1);
        h->dialogs->next_values = QStringList{u"300"_s, u"1500"_s};
        // The steps run as follows: the edit makes up 180 1500, Alt+Up puts it before takeoff,
        // Ctrl+D doubles land at row 3, and Delete removes the pause, by then at row 2.
        press(*h, Qt::Key_F2);
        press(*h, Qt::Key_Up, Qt::AltModifier);
        click_line(*h, 3);
        press(*h, Qt::Key_D, Qt::ControlModifier);
        click_line(*h, 2);
        press(*h, Qt::Key_Delete);
        QCOMPARE(commands_of(*h), QStringList({u"up 180 1500"_s, u"takeoff"_s, u"land"_s, u"land"_s}));

        QTemporaryDir dir;
        const QString path = path_in(dir, u"edited.kdr"_s);
        h->dialogs->next_save_path = path;
        h->widget<QAction>(u"save_action"_s)->trigger();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Fixes the exact form of the file: single quotes and CRLF in the declaration line, no
        // line breaks between elements, and waits with a decimal, so 7 seconds is written 7.0.
        QCOMPARE(bytes, QByteArray("<?xml version='1.0' encoding='utf-8'?>\r\n<drone_commands>"
                                   "<command><cmd>up 180 1500</cmd><wait>1.5</wait><desc>Up</desc></command>"
                                   "<command><cmd>takeoff</cmd><wait>7.0</wait><desc>Takeoff</desc></command>"
                                   "<command><cmd>land</cmd><wait>1.5</wait><desc>Land</desc></command>"
                                   "<command><cmd>land</cmd><wait>1.5</wait><desc>Land</desc></command>"
                                   "</drone_commands>"));
        // Reading the file must give back equal items, which covers the reader along with the
        // writer.
        QCOMPARE(read_command_file_at(path).items, h->controller->command_list().items());
    }

    void the_preview_and_estimate_follow_the_list() {
        auto h = coding_harness();
        QVERIFY(h);
        auto* estimate = h->widget<QLabel>(u"run_estimate_label"_s);
        auto* preview = h->widget<FlightPreview>(u"flight_preview"_s);
        QVERIFY(estimate && preview);
        QCOMPARE(estimate->text(), u"≈ 0 s"_s);
        press_four(*h);
        const QList<QueueItem>& items = h->controller->command_list().items();
        // The first check ties the label to the estimating functions, the second pins the result,
        // so a change in those functions can't pass unnoticed.
        QCOMPARE(estimate->text(), format_estimate(estimate_run_ms(items), language_table()[u"EN"_s]));
        QCOMPARE(estimate->text(), u"≈ 21 s"_s);
        QCOMPARE(preview->path(), plan_flight_path(items));

        click_line(*h, 1);
        // The preview numbers lines from 1 as the list shows them, so row 1 is reported as 2.
        QCOMPARE(preview->selected_lines(), QList<int>{2});
        h->widget<QAction>(u"undo_action"_s)->trigger();
        QCOMPARE(estimate->text(), u"≈ 16 s"_s);
        QCOMPARE(preview->path(), plan_flight_path(h->controller->command_list().items()));
        h->controller->change_lang(u"KO"_s);
        // The estimate is only shown in another language here; the figure of 16 must not change.
        QCOMPARE(estimate->text(), u"≈ 16초"_s);
        h->controller->change_lang(u"EN"_s);

        h->click(u"run_que_btn"_s);
        // The running line is also counted from 1, which leaves 0 to mean that none is running, as
        // checked once the run is over.
        QTRY_COMPARE(preview->running_line(), 2);
        QVERIFY(h->wait_until_idle());
        QCOMPARE(preview->running_line(), 0);
    }
};

// Supplies main() with the application object that the widgets need. The class uses Q_OBJECT
// inside a source file, so the generated moc code has to be included below it.
QTEST_MAIN(TestListEditing)
#include "test_list_editing.moc"
