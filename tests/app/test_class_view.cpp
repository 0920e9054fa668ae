/*
 * Checks the class view, a second window that shows the running line and the timer to the class.
 * The tests drive it through a ControllerHarness: they open it with F11 or through the controller,
 * then find its widgets by object name and compare them with the main window's. main describes two
 * offscreen screens before the application starts, so that a test can tell the laptop from the
 * projector. The test of the space bar also connects the simulated controller and checks what
 * reached it.
 */
#include "tests/support/controller_harness.h"
#include "tests/support/offscreen_screens.h"
#include "tests/support/window_keys.h"

#include "flight/rehearsal.h"
#include "window/class_view.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The operator's laptop and, beside it, the classroom's projector.
const QByteArray screens_config = R"({"screens": [
    {"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768},
    {"name": "projector", "x": 1366, "y": 0, "width": 1024, "height": 768}]})";

// Gives null when no screen has that name, so the result has to be checked before use.
QScreen* screen_named(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

QWidget* class_view(const ControllerHarness& h) {
    return h.widget<QWidget>(u"class_view"_s);
}

QAction* class_view_action(const ControllerHarness& h) {
    return h.window->findChild<QAction*>(u"class_view_action"_s);
}

// Opens the class view with F11 in the main window.
void open_by_key(ControllerHarness& h) {
    // The list gets the focus first; the projector test later checks that opening the view did not
    // take it away.
    focus(h.window.get(), h.list_view());
    press(h.window.get(), Qt::Key_F11);
    QTRY_VERIFY(class_view(h)->isVisible());
}

} // namespace

class TestClassView : public QObject {
    Q_OBJECT

private slots:
    void the_projector_gets_it_when_there_is_one();
    void opens_by_f11_and_closes_by_its_keys_data();
    void opens_by_f11_and_closes_by_its_keys();
    void space_in_it_stops_the_drone();
    void shows_the_running_line_and_the_timer();
};

void TestClassView::the_projector_gets_it_when_there_is_one() {
    QScreen* laptop = screen_named(u"laptop"_s);
    QScreen* projector = screen_named(u"projector"_s);
    QVERIFY(laptop && projector);
    // The choice by itself, without a window: a screen other than the operator's wins, whichever
    // of the two that is, and a single screen is used for want of another.
    QCOMPARE(class_view_screen({laptop, projector}, laptop), projector);
    QCOMPARE(class_view_screen({laptop, projector}, projector), laptop);
    QCOMPARE(class_view_screen({laptop}, laptop), laptop);

    ControllerHarness h;
    // The main window is placed on the laptop, so the view has to come up on the projector.
    h.window->setScreen(laptop);
    h.window->move(laptop->geometry().topLeft());
    open_by_key(h);
    QVERIFY(class_view(h)->isFullScreen());
    QCOMPARE(class_view(h)->screen(), projector);
    // The projector's area starts at x = 1366 and is 1024 by 768. The full-screen size can arrive
    // after the window shows, so the comparison is retried.
    QTRY_COMPARE(class_view(h)->geometry(), projector->geometry());
    // The operator's keys stay in the operator's window.
    QVERIFY(class_view(h)->testAttribute(Qt::WA_ShowWithoutActivating));
    QTRY_COMPARE(QApplication::activeWindow(), h.window.get());
    QCOMPARE(QApplication::focusWidget(), h.list_view());
    press(h.window.get(), Qt::Key_F11);
    QTRY_VERIFY(!class_view(h)->isVisible());
}

void TestClassView::opens_by_f11_and_closes_by_its_keys_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("F11") << Qt::Key_F11;
    QTest::newRow("Esc") << Qt::Key_Escape;
}

void TestClassView::opens_by_f11_and_closes_by_its_keys() {
    QFETCH(Qt::Key, key);
    ControllerHarness h;
    // The language changes before the view opens, so the title and the hint must come up in
    // Korean.
    h.controller->change_lang(u"KO"_s);
    open_by_key(h);
    QVERIFY(class_view_action(h)->isChecked());
    QCOMPARE(class_view(h)->windowTitle(), u"수업 화면"_s);
    QCOMPARE(h.widget<QLabel>(u"class_view_hint"_s)->text(), u"Esc 또는 F11: 닫기 · 스페이스바: 비상정지"_s);

    // The view does not take the activation when it shows, so it has to be activated before its
    // own keys can be tried.
    class_view(h)->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(class_view(h)));
    press(class_view(h), key);
    QTRY_VERIFY(!class_view(h)->isVisible());
    // The action's check mark follows the view even when a key pressed in the view closed it.
    // Otherwise the next F11 in the main window would start from the wrong state.
    QVERIFY(!class_view_action(h)->isChecked());
    QVERIFY(h.window->isVisible());
}

// The space bar is the emergency stop in the class view too, over a real serial line; the view stays open.
void TestClassView::space_in_it_stops_the_drone() {
    ControllerHarness h;
    QVERIFY(h.connect_sim());
    open_by_key(h);
    class_view(h)->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(class_view(h)));

    press(class_view(h), Qt::Key_Space);
    // The line travels over the serial link, so its arrival is waited for. The list must hold the
    // stop and nothing else.
    QTRY_COMPARE(h.received(), QStringList{u"emergency"_s});
    QVERIFY(h.log_messages().contains(u"EMERGENCY (Space)"_s));
    QVERIFY(class_view(h)->isVisible());

    // The class sees that the drone was stopped, in the language in use, until the next command starts.
    auto* timer = h.widget<QLabel>(u"class_timer"_s);
    auto* line = h.widget<QLabel>(u"class_running_line"_s);
    QCOMPARE(timer->text(), u"EMERGENCY STOP"_s);
    QVERIFY2(timer->styleSheet().contains(u"#D32F2F"_s), qPrintable(timer->styleSheet()));
    QCOMPARE(line->text(), u"The drone was stopped"_s);
    // Being idle again does not clear the notice, and a change of language only translates it.
    QVERIFY(h.wait_until_idle());
    QCOMPARE(timer->text(), u"EMERGENCY STOP"_s);
    h.controller->change_lang(u"KO"_s);
    QCOMPARE(timer->text(), u"비상정지"_s);
    QCOMPARE(line->text(), u"드론을 비상정지했습니다"_s);

    // A click that comes too early starts no command, so the button is clicked again until one is
    // in flight.
    QVERIFY(QTest::qWaitFor([&] {
        h.click(u"battery_btn"_s);
        return h.controller->session().command_in_flight();
    }));
    QTRY_COMPARE(timer->text(), h.timer_text());
    // The stop's background must be gone from the style along with its text.
    QVERIFY2(!timer->styleSheet().contains(u"background"_s), qPrintable(timer->styleSheet()));
    QCOMPARE(line->text(), QString());
}

void TestClassView::shows_the_running_line_and_the_timer() {
    ControllerHarness h;
    h.click(u"mode_que_btn"_s);
    h.controller->command_list().append({u"start"_s, 0.5, u"start"_s});
    // 600.0 against the first line's 0.5 keeps the rehearsal on this line while the texts are
    // compared.
    h.controller->command_list().append({internal_delay_cmd, 600.0, u"Hovering"_s});
    h.controller->set_class_view_open(true);
    auto* line = h.widget<QLabel>(u"class_running_line"_s);
    auto* timer = h.widget<QLabel>(u"class_timer"_s);
    QCOMPARE(timer->text(), h.timer_text());

    h.click(u"rehearse_btn"_s);
    // The index counts from 0, so 1 is the hovering line.
    QTRY_COMPARE(h.controller->rehearsal().running_index(), 1);
    QCOMPARE(line->text(), h.list_view()->item(1)->text());
    // Both texts are read anew on each try, so a countdown step between two reads does not fail
    // the test.
    QTRY_COMPARE(timer->text(), h.timer_text());
    // The same button ends the rehearsal: the line empties and the timer goes back to the mode's
    // name.
    h.click(u"rehearse_btn"_s);
    QCOMPARE(line->text(), QString());
    QCOMPARE(timer->text(), u"CODING MODE"_s);

    // The mode's name in the large letters fits its column, and the flight view keeps its share of the screen.
    QTRY_VERIFY(class_view(h)->isVisible());
    // 1024 is the projector's width. Waiting for it makes sure the layout is measured at full
    // size, where the flight view must be wider than 512.
    QTRY_COMPARE(class_view(h)->width(), 1024);
    QVERIFY(h.widget<QWidget>(u"class_flight_view"_s)->width() > class_view(h)->width() / 2);
    QVERIFY(QFontMetrics(timer->font()).horizontalAdvance(timer->text()) <= timer->contentsRect().width());
}

int main(int argc, char* argv[]) {
    // Declared before the application, so the screens are set up when it starts and are destroyed
    // after it.
    const OffscreenScreens screens(screens_config);
    if (!screens.ready)
        return 2;
    QApplication app(argc, argv);
    TestClassView test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_class_view.moc"
