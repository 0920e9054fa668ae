#include "tests/support/controller_harness.h"
#include "tests/support/modal_answerer.h"

#include <QAction>
#include <QCloseEvent>
#include <QWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Dialogs::AirborneChoice)

using Choice = Dialogs::AirborneChoice;

namespace {

// The drone took off and hovers between commands: it may be in the air.
bool take_off(ControllerHarness& h) {
    h.click(u"takeoff_btn"_s);
    return h.wait_until_idle() && h.controller->session().may_be_airborne();
}

// Something under way on the controller: "command" a 10 s climb in RC mode, "run" a list of one 10 s climb,
// "hovering" a drone that took off and flies no command; "nothing" leaves the drone idle on the floor.
void start(ControllerHarness& h, const QString& under_way) {
    h.enter(u"time_entry"_s, u"10000"_s);
    if (under_way == u"hovering"_s) {
        QVERIFY(take_off(h));
    } else if (under_way == u"run"_s) {
        h.click(u"mode_que_btn"_s);
        h.click(u"up_btn"_s);
        h.click(u"run_que_btn"_s);
        QTRY_COMPARE(h.sim->received(), QStringList{u"up 120 10000"_s}); // 200 countdown steps from here
        QVERIFY(h.controller->session().run_in_progress());
    } else if (under_way == u"command"_s) {
        h.click(u"up_btn"_s);
        QVERIFY(h.controller->session().command_in_flight());
    }
}

} // namespace

// Closing the window while a command or a run is under way asks first: stop the drone and close, or stay; while
// the drone may be in the air, Disconnect and closing ask to land it first, stop it, or stay. A program that ends
// without a chance to ask stops the drone before its port closes.
class TestClosing : public QObject {
    Q_OBJECT

private slots:
    void closing_under_way_asks_data() {
        QTest::addColumn<QString>("under_way");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("stop");  // the answer: stop and close, or stay
        QTest::addColumn<bool>("asked"); // whether the question came
        QTest::addColumn<QStringList>("wire");
        const QStringList climb{u"up 120 10000"_s};
        const QStringList stopped{u"up 120 10000"_s, u"emergency"_s};
        QTest::newRow("a command, stop and close") << u"command"_s << u"EN"_s << true << true << stopped;
        QTest::newRow("a command, stay") << u"command"_s << u"EN"_s << false << true << climb;
        QTest::newRow("a run, stop and close") << u"run"_s << u"EN"_s << true << true << stopped;
        QTest::newRow("a run, stay") << u"run"_s << u"EN"_s << false << true << climb;
        QTest::newRow("in Korean") << u"command"_s << u"KO"_s << true << true << stopped;
        QTest::newRow("in Vietnamese") << u"run"_s << u"VI"_s << false << true << climb;
        QTest::newRow("nothing under way") << u"nothing"_s << u"EN"_s << true << false << QStringList{};
    }
    void closing_under_way_asks() {
        QFETCH(QString, under_way);
        QFETCH(QString, code);
        QFETCH(bool, stop);
        QFETCH(bool, asked);
        QFETCH(QStringList, wire);
        ControllerHarness h;
        h.window->show();
        h.widget<QAction>(u"lang_"_s + code.toLower())->trigger();
        QVERIFY(h.connect_sim());
        start(h, under_way);
        h.dialogs->next_stop_and_close = stop;

        QCOMPARE(h.window->close(), stop);
        QCOMPARE(h.window->isVisible(), !stop);
        QCOMPARE(h.dialogs->stop_questions.size(), asked ? 1 : 0);
        if (asked) {
            const TextTable& d = language_table()[code];
            QCOMPARE(h.dialogs->stop_questions[0].title, u"Warning"_s);
            QCOMPARE(h.dialogs->stop_questions[0].text, d[u"cl_flying"_s]);
            QCOMPARE(h.dialogs->stop_answers, (QStringList{d[u"cl_stop_close"_s], d[u"ed_cancel"_s]}));
        }
        // Stopped, the drone is still before the window goes; staying, the climb goes on.
        QCOMPARE(h.controller->session().is_idle(), stop);
        // The stop's line may still be on its way to the controller: wait for it before the harness's own marker.
        if (stop && asked)
            QTRY_COMPARE(h.sim->received(), wire);
        QCOMPARE(h.wire_so_far(), wire);
        QVERIFY(h.wait_until_idle());
    }

    // Disconnect and closing the window while the drone hovers ask: land first (the link goes, or the window
    // closes, once the landing is confirmed), stop it, or stay. A landing refused or unanswered leaves nothing.
    void leaving_while_airborne_asks_data() {
        QTest::addColumn<QString>("leaving"); // "close" or "disconnect"
        QTest::addColumn<QString>("code");
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<QString>("landing"); // the controller's answer to the landing: "good", "error", "none"
        QTest::addColumn<bool>("left");
        QTest::addColumn<QStringList>("received");
        const QStringList landed{u"takeoff"_s, u"land"_s};
        const QStringList stopped{u"takeoff"_s, u"emergency"_s};
        const QStringList hovering{u"takeoff"_s};
        for (const QString& leaving : {u"close"_s, u"disconnect"_s}) {
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::addRow("%s, %s", qPrintable(leaving), name);
            };
            row("land first") << leaving << u"EN"_s << Choice::land_first << u"good"_s << true << landed;
            row("land first, refused") << leaving << u"EN"_s << Choice::land_first << u"error"_s << false << landed;
            row("land first, unanswered") << leaving << u"KO"_s << Choice::land_first << u"none"_s << false << landed;
            row("emergency stop") << leaving << u"EN"_s << Choice::emergency_stop << u"good"_s << true << stopped;
            row("cancel") << leaving << u"JA"_s << Choice::cancel << u"good"_s << false << hovering;
        }
        QTest::newRow("close in Korean, land first")
            << u"close"_s << u"KO"_s << Choice::land_first << u"good"_s << true << landed;
        QTest::newRow("disconnect in Vietnamese, emergency stop")
            << u"disconnect"_s << u"VI"_s << Choice::emergency_stop << u"good"_s << true << stopped;
        QTest::newRow("close in Chinese, cancel")
            << u"close"_s << u"ZH"_s << Choice::cancel << u"good"_s << false << hovering;
    }
    void leaving_while_airborne_asks() {
        QFETCH(QString, leaving);
        QFETCH(QString, code);
        QFETCH(Choice, choice);
        QFETCH(QString, landing);
        QFETCH(bool, left);
        QFETCH(QStringList, received);
        ControllerHarness h;
        h.window->show();
        h.widget<QAction>(u"lang_"_s + code.toLower())->trigger();
        QVERIFY(h.connect_sim());
        QVERIFY(take_off(h));
        if (landing == u"error"_s)
            h.sim->queue_reply(SimReply::line(u"instruction error!"_s));
        else if (landing == u"none"_s)
            h.sim->queue_reply(SimReply::none());
        h.dialogs->next_airborne_choice = choice;

        if (leaving == u"close"_s)
            QCOMPARE(h.window->close(), left && choice == Choice::emergency_stop);
        else
            h.click(u"conn_btn"_s);
        QVERIFY(h.wait_until_idle());

        const TextTable& d = language_table()[code];
        QCOMPARE(h.dialogs->airborne_questions.size(), 1);
        QCOMPARE(h.dialogs->airborne_questions[0].title, u"Warning"_s);
        QCOMPARE(h.dialogs->airborne_questions[0].text,
                 d[leaving == u"close"_s ? u"cl_airborne_close"_s : u"cl_airborne_disconnect"_s]);
        QCOMPARE(h.dialogs->airborne_answers.land_first, d[u"cl_land_first"_s]);
        QCOMPARE(h.dialogs->airborne_answers.emergency_stop, d[u"cl_emergency_stop"_s]);
        QCOMPARE(h.dialogs->airborne_answers.cancel, d[u"ed_cancel"_s]);
        QVERIFY(h.dialogs->stop_questions.isEmpty());
        QTRY_COMPARE(h.sim->received(), received);
        if (leaving == u"close"_s)
            QCOMPARE(h.window->isVisible(), !left);
        QCOMPARE(h.controller->is_connected(), !left || leaving == u"close"_s);
        const bool landing_failed = choice == Choice::land_first && landing != u"good"_s;
        QCOMPARE(h.log_messages().contains(d[u"cl_land_unconfirmed"_s]), landing_failed);
        QCOMPARE(h.controller->session().may_be_airborne(), !left);
        if (leaving == u"disconnect"_s && left && choice == Choice::land_first)
            QVERIFY(!h.button(u"takeoff_btn"_s)->isEnabled()); // not handed back by the landing's end
        if (!left)
            QCOMPARE(h.wire_so_far(), received); // nothing more went out: the drone is where the operator left it
    }

    // The space bar stops the drone while the question is up: landing first then has nothing to land, and the
    // link goes at once.
    void stopped_while_asked_leaves_at_once() {
        ControllerHarness h;
        h.window->show();
        QVERIFY(h.connect_sim());
        QVERIFY(take_off(h));
        h.dialogs->next_airborne_choice = Choice::land_first;
        h.dialogs->while_airborne_asked = [&] { QTest::keyClick(h.window.get(), Qt::Key_Space); };

        h.click(u"conn_btn"_s);
        QVERIFY(!h.controller->is_connected());
        QCOMPARE(h.dialogs->airborne_questions.size(), 1);
        QTRY_COMPARE(h.sim->received(), (QStringList{u"takeoff"_s, u"emergency"_s}));
    }

    // Once the landing is confirmed, nothing is asked: the link goes and the window closes at once.
    void leaving_after_the_landing_asks_nothing() {
        ControllerHarness h;
        h.window->show();
        QVERIFY(h.connect_sim());
        QVERIFY(take_off(h));
        h.click(u"land_btn"_s);
        QVERIFY(h.wait_until_idle());
        QVERIFY(!h.controller->session().may_be_airborne());

        h.click(u"conn_btn"_s);
        QVERIFY(!h.controller->is_connected());
        QVERIFY(h.connect_sim());
        QVERIFY(h.window->close());
        QVERIFY(h.dialogs->airborne_questions.isEmpty());
        QCOMPARE(h.sim->received(), (QStringList{u"takeoff"_s, u"land"_s}));
    }

    // The list that was run has changes that are not saved: once the drone is stopped, that question comes as
    // ever, and staying there keeps the window.
    void the_unsaved_list_is_asked_about_after_the_stop() {
        ControllerHarness h;
        h.window->show();
        QVERIFY(h.connect_sim());
        start(h, u"run"_s);
        h.dialogs->next_unsaved_choice = Dialogs::UnsavedChoice::cancel;

        QVERIFY(!h.window->close());
        QCOMPARE(h.dialogs->stop_questions.size(), 1);
        QCOMPARE(h.dialogs->unsaved_questions.size(), 1);
        QTRY_COMPARE(h.sim->received(), (QStringList{u"up 120 10000"_s, u"emergency"_s}));
        QCOMPARE(h.wire_so_far(), (QStringList{u"up 120 10000"_s, u"emergency"_s}));
        QVERIFY(h.wait_until_idle());
    }

    // The window manager's close (the close button, Alt+F4) reaches the window through its platform window, which
    // hands it on more than once as the program quits: the unsaved list is asked about once, and the answer holds.
    void a_close_from_the_window_manager_asks_once() {
        ControllerHarness h;
        h.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        QVERIFY(h.connect_sim());
        h.click(u"mode_que_btn"_s);
        h.click(u"start_btn"_s);
        QVERIFY(h.controller->has_unsaved_changes());
        h.dialogs->next_unsaved_choice = Dialogs::UnsavedChoice::discard;

        QVERIFY(h.window->windowHandle()->close());
        QTRY_VERIFY(!h.window->isVisible());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(h.dialogs->unsaved_questions.size(), 1);
        QCloseEvent again;
        QCoreApplication::sendEvent(h.window.get(), &again);
        QVERIFY(again.isAccepted());
        QCOMPARE(h.dialogs->unsaved_questions.size(), 1);
    }

    // The real question is a box whose two buttons name the choices; staying is what Enter and Escape do.
    void the_real_question_names_both_choices() {
        ControllerOptions options = ControllerHarness::fast_options();
        options.dialogs = std::make_shared<Dialogs>();
        ControllerHarness h(options);
        h.window->show();
        QVERIFY(h.connect_sim());
        start(h, u"command"_s);
        QString text, default_choice, escape_choice;
        ModalAnswerer answer({[&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            text = box->text();
            default_choice = box->defaultButton()->text();
            escape_choice = box->escapeButton()->text();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == u"Stop and Close"_s)
                    button->click();
            }
        }});
        QVERIFY(h.window->close());
        QCOMPARE(answer.answered, 1);
        QCOMPARE(text, language_table()[u"EN"_s][u"cl_flying"_s]);
        QCOMPARE(default_choice, u"Cancel"_s);
        QCOMPARE(escape_choice, u"Cancel"_s);
        QTRY_COMPARE(h.sim->received(), (QStringList{u"up 120 10000"_s, u"emergency"_s}));
        QCOMPARE(h.wire_so_far(), (QStringList{u"up 120 10000"_s, u"emergency"_s}));
        QVERIFY(h.wait_until_idle());
    }

    // The real question over a hovering drone: three buttons; landing is the default, Escape stays.
    void the_real_airborne_question_stays_on_escape() {
        ControllerOptions options = ControllerHarness::fast_options();
        options.dialogs = std::make_shared<Dialogs>();
        ControllerHarness h(options);
        h.window->show();
        QVERIFY(h.connect_sim());
        QVERIFY(take_off(h));
        QString text, default_choice, escape_choice;
        QStringList choices;
        ModalAnswerer answer({[&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            text = box->text();
            default_choice = box->defaultButton()->text();
            escape_choice = box->escapeButton()->text();
            for (QAbstractButton* button : box->buttons())
                choices.append(button->text());
            QTest::keyClick(box, Qt::Key_Escape);
        }});
        QVERIFY(!h.window->close());
        QCOMPARE(answer.answered, 1);
        QCOMPARE(text, language_table()[u"EN"_s][u"cl_airborne_close"_s]);
        choices.sort();
        QCOMPARE(choices, (QStringList{u"Cancel"_s, u"Emergency Stop"_s, u"Land First"_s}));
        QCOMPARE(default_choice, u"Land First"_s);
        QCOMPARE(escape_choice, u"Cancel"_s);
        QVERIFY(h.window->isVisible());
        QCOMPARE(h.wire_so_far(), QStringList{u"takeoff"_s});
    }

    // The window goes without a close to ask in (the desktop session ends): the stop reaches the controller
    // before the port closes, and nothing is asked.
    void ending_without_asking_stops_the_drone_data() {
        QTest::addColumn<QString>("under_way");
        QTest::addColumn<QStringList>("received");
        QTest::newRow("a command") << u"command"_s << QStringList{u"up 120 10000"_s, u"emergency"_s};
        QTest::newRow("a run") << u"run"_s << QStringList{u"up 120 10000"_s, u"emergency"_s};
        QTest::newRow("hovering") << u"hovering"_s << QStringList{u"takeoff"_s, u"emergency"_s};
        QTest::newRow("nothing under way") << u"nothing"_s << QStringList{};
    }
    void ending_without_asking_stops_the_drone() {
        QFETCH(QString, under_way);
        QFETCH(QStringList, received);
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        start(h, under_way);
        const std::shared_ptr<RecordingDialogs> dialogs = h.dialogs;

        h.window.reset(); // the controller, its link and the port with it
        QVERIFY(h.sim->wait_for_commands(received.size(), std::chrono::seconds(5)));
        QCOMPARE(h.sim->received(), received);
        QVERIFY(dialogs->stop_questions.isEmpty());
        QVERIFY(dialogs->unsaved_questions.isEmpty());
    }
};

QTEST_MAIN(TestClosing)
#include "test_closing.moc"
