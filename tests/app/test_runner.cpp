#include "tests/support/controller_harness.h"

#include "i18n/language_table.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>

#include <atomic>

#ifndef Q_OS_WIN
Q_DECLARE_METATYPE(SimReply)
#endif

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString stop_text = u"■ STOP ■"_s;
const QString run_text = u"▶ RUN ◀"_s;
// The fixed Korean line, then the same in English, the tests' language, with what to do. (Read when
// called: the table is not there yet while globals are being made.)
QString connection_error() {
    return QStringLiteral("조종기 연결을 확인하십시오!\n") +
           language_table()[QStringLiteral("EN")][QStringLiteral("conn_check")];
}
const QColor gold(u"#FFD700"_s);
const QColor refused_red(u"#ff8a80"_s);
const QString airborne_after_run =
    u"The drone may still be in the air. Press Land to bring it down, or Space for the emergency stop."_s;

// What the operator sees of a run, in order: each new colour of the timer with the text it came with
// ("WAIT RX/orange"; a countdown shows as its first value), and each line lit ("H2"), marked failed ("R2") or put
// out ("U2").
class RunObserver : public QObject {
public:
    explicit RunObserver(ControllerHarness& h)
        : timer_label(h.widget<QLabel>(u"timer_label"_s)), list(h.widget<QListWidget>(u"que_listbox"_s)) {
        timer_label->installEventFilter(this);
        connect(list->model(), &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                    if (!roles.isEmpty() && !roles.contains(Qt::BackgroundRole))
                        return;
                    for (int row = first.row(); row <= last.row(); ++row) {
                        const QColor color = list->item(row)->background().color();
                        const QString look = color == gold ? u"H"_s : color == refused_red ? u"R"_s : u"U"_s;
                        lines.append(look + QString::number(row));
                    }
                });
    }

    void clear() {
        timer.clear();
        lines.clear();
    }

    QStringList timer;
    QStringList lines;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == timer_label && event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "color") {
            const QString color = timer_label->property("color").toString();
            if (timer.isEmpty() || !timer.last().endsWith(u'/' + color))
                timer.append(timer_label->text() + u'/' + color);
        }
        return false;
    }

private:
    QLabel* timer_label;
    QListWidget* list;
};

ControllerOptions options_with(std::chrono::milliseconds tick, int settle_ticks,
                               std::chrono::milliseconds read_timeout) {
    ControllerOptions options = ControllerHarness::fast_options();
    options.timing.tick = tick;
    options.timing.settle_ticks = settle_ticks;
    options.timing.read_timeout = read_timeout;
    return options;
}

QStringList messages_starting(const ControllerHarness& h, const QStringList& prefixes) {
    QStringList result;
    for (const QString& message : h.log_messages()) {
        for (const QString& prefix : prefixes) {
            if (message.startsWith(prefix)) {
                result.append(message);
                break;
            }
        }
    }
    return result;
}

bool wait_for(const std::function<bool()>& condition, int timeout_ms = 10000) {
    return QTest::qWaitFor(condition, timeout_ms);
}

void set_time(ControllerHarness& h, int ms) {
    auto* entry = h.widget<QLineEdit>(u"time_entry"_s);
    entry->setText(QString::number(ms));
    QTest::keyClick(entry, Qt::Key_Return);
}

// Connects, switches to Coding mode and presses the buttons, each with its time in milliseconds.
bool build_list(ControllerHarness& h, const QList<QPair<QString, int>>& presses) {
    if (!h.connect_sim())
        return false;
    h.click(u"mode_que_btn"_s);
    for (const auto& [button, time_ms] : presses) {
        set_time(h, time_ms);
        h.click(button);
    }
    return h.controller->command_list().items().size() == presses.size();
}

// Presses the emergency button or the run button in its stop role.
void stop_run(ControllerHarness& h, const QString& trigger) {
    h.click(trigger == u"stop" ? u"run_que_btn"_s : u"emergency_btn"_s);
}

QString stop_message(const QString& trigger) {
    return trigger == u"stop" ? u"Stop"_s : u"EMERGENCY (Space)"_s;
}

QStringList with_emergency(QStringList commands, const QString& trigger) {
    if (trigger != u"stop")
        commands.append(u"emergency"_s);
    return commands;
}

void verify_run_button_at_rest(ControllerHarness& h) {
    QPushButton* run = h.button(u"run_que_btn"_s);
    QCOMPARE(run->text(), run_text);
    QCOMPARE(run->property("background").toString(), u"#98c379"_s);
    QCOMPARE(run->property("foreground").toString(), u"black"_s);
    QVERIFY(run->isEnabled());
    QVERIFY(h.button(u"clear_que_btn"_s)->isEnabled());
    QVERIFY(h.button(u"up_btn"_s)->isEnabled());
}

void verify_run_button_running(ControllerHarness& h) {
    QPushButton* run = h.button(u"run_que_btn"_s);
    QCOMPARE(run->text(), stop_text);
    QCOMPARE(run->property("background").toString(), u"#e06c75"_s);
    QCOMPARE(run->property("foreground").toString(), u"white"_s);
    QVERIFY(run->isEnabled());
    QVERIFY(!h.button(u"clear_que_btn"_s)->isEnabled());
}

} // namespace

// Runs of the command list against the simulated controller: every way a run can end, a disconnect and a
// reconnect during a run, a language change, the refused edits and a stop followed at once by a new run.
class TestRunner : public QObject {
    Q_OBJECT

private slots:
    void a_run_steps_through_every_line() {
        ControllerHarness h;
        QVERIFY(build_list(h, {{u"up_btn"_s, 1000}, {u"battery_btn"_s, 1000}, {u"hover_btn"_s, 500}}));
        RunObserver seen(h);
        h.click(u"run_que_btn"_s);
        QVERIFY(h.controller->session().run_in_progress());
        verify_run_button_running(h);
        QVERIFY(!h.button(u"up_btn"_s)->isEnabled());
        QVERIFY(h.button(u"emergency_btn"_s)->isEnabled());

        QTRY_COMPARE_WITH_TIMEOUT(h.timer_text(), u"DONE"_s, 10000);
        QVERIFY(!h.controller->session().run_in_progress());
        QCOMPARE(h.timer_color(), u"#2E7D32"_s);
        // The pause sends nothing and has no settling.
        QCOMPARE(seen.timer,
                 (QStringList{u"1000ms/blue"_s, u"WAIT RX/orange"_s, u"STABLE/purple"_s, u"1000ms/blue"_s,
                              u"WAIT RX/orange"_s, u"STABLE/purple"_s, u"500ms/blue"_s, u"DONE/#2E7D32"_s}));
        QCOMPARE(seen.lines, (QStringList{u"H0"_s, u"U0"_s, u"H1"_s, u"U1"_s, u"H2"_s, u"U2"_s}));
        QVERIFY(h.highlighted_lines().isEmpty());
        QCOMPARE(h.received(), (QStringList{u"up 120 1000"_s, u"battery?"_s}));
        const QStringList exchange = messages_starting(h, {u"TX"_s, u"RX"_s});
        QCOMPARE(exchange.size(), 4);
        QCOMPARE(exchange.mid(0, 3),
                 (QStringList{u"TX: up 120 1000"_s, u"RX: instruction good!"_s, u"TX: battery?"_s}));
        QVERIFY2(exchange[3].startsWith(u"RX: battery "_s), qPrintable(exchange[3]));
        QVERIFY(h.dialogs->boxes.isEmpty());
        verify_run_button_at_rest(h);
    }

    void a_stop_during_the_countdown_or_the_settling_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("phase");
        for (const QString trigger : {u"stop"_s, u"emergency"_s}) {
            for (const QString phase : {u"countdown"_s, u"settling"_s})
                QTest::addRow("%s during the %s", qPrintable(trigger), qPrintable(phase)) << trigger << phase;
        }
    }
    void a_stop_during_the_countdown_or_the_settling() {
        QFETCH(QString, trigger);
        QFETCH(QString, phase);
        // A settling of minutes: only a runner that notices the stop puts the line out in time. The 10000 ms
        // countdown lasts two seconds.
        ControllerHarness h(options_with(10ms, 100000, 300ms));
        const int time_ms = phase == u"countdown" ? 10000 : 1000;
        QVERIFY(build_list(h, {{u"up_btn"_s, time_ms}, {u"land_btn"_s, 1000}}));
        RunObserver seen(h);
        h.click(u"run_que_btn"_s);
        if (phase == u"countdown")
            QVERIFY(wait_for([&] { return h.timer_color() == u"blue"; }));
        else
            QVERIFY(wait_for([&] { return h.timer_text() == u"STABLE"; }));

        stop_run(h, trigger);
        QVERIFY(!h.controller->session().run_in_progress());
        QCOMPARE(h.log_messages().last(), stop_message(trigger));
        if (trigger == u"stop") {
            // The panel is at rest at once; the runner follows within a tick.
            QCOMPARE(h.timer_text(), u"CODING MODE"_s);
            QCOMPARE(h.button(u"run_que_btn"_s)->text(), run_text);
        }
        QVERIFY(h.wait_until_idle());

        QVERIFY(h.highlighted_lines().isEmpty());
        QCOMPARE(seen.lines, (QStringList{u"H0"_s, u"U0"_s}));
        QCOMPARE(h.timer_text(), u"CODING MODE"_s);
        QCOMPARE(h.timer_color(), u"#D32F2F"_s);
        QCOMPARE(seen.timer.contains(u"WAIT RX/orange"_s), phase == u"settling");
        QTRY_COMPARE(h.received(), with_emergency({u"up 120 "_s + QString::number(time_ms)}, trigger));
        QVERIFY(!h.log_messages().contains(u"TX: land"_s));
        QVERIFY(h.dialogs->boxes.isEmpty());
        verify_run_button_at_rest(h);
    }

#ifndef Q_OS_WIN // the simulator answers as told
    void a_stop_during_the_read_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("answer"); // "" = none
        QTest::addColumn<bool>("accepted");
        for (const QString trigger : {u"stop"_s, u"emergency"_s}) {
            QTest::addRow("%s, answer accepted", qPrintable(trigger)) << trigger << u"instruction good!"_s << true;
            QTest::addRow("%s, answer wrong", qPrintable(trigger)) << trigger << u"instruction bad!"_s << false;
            QTest::addRow("%s, no answer", qPrintable(trigger)) << trigger << QString() << false;
        }
    }
    void a_stop_during_the_read() {
        QFETCH(QString, trigger);
        QFETCH(QString, answer);
        QFETCH(bool, accepted);
        // A silent controller lets the read wait three seconds; one that answers is answered by the test.
        ControllerHarness h(options_with(2ms, 60, answer.isEmpty() ? 3s : 30s));
        QVERIFY(build_list(h, {{u"up_btn"_s, 1000}, {u"land_btn"_s, 1000}}));
        // Neither the command nor the emergency stop is answered on its own, so the runner reads the answer
        // the test sends once it has stopped the run.
        h.sim->set_reply_override([](const QString& command) -> std::optional<SimReply> {
            if (command == u"emergency" || command == u"up 120 1000")
                return SimReply::none();
            return std::nullopt;
        });
        RunObserver seen(h);
        h.click(u"run_que_btn"_s);
        QVERIFY(wait_for([&] { return seen.timer.contains(u"WAIT RX/orange"_s); }));
        stop_run(h, trigger);
        if (trigger == u"stop")
            QCOMPARE(h.timer_text(), u"CODING MODE"_s);
        if (!answer.isEmpty())
            h.sim->send_unasked(answer.toUtf8() + "\r\n");

        // The read is not cut short: the answer is still logged and checked.
        const QString rx_line = u"RX: "_s + answer;
        if (answer.isEmpty())
            QVERIFY(wait_for([&] { return h.dialogs->count(u"error"_s) > 0; }));
        else
            QVERIFY(wait_for([&] { return h.log_messages().contains(rx_line); }));
        QVERIFY(h.wait_until_idle());

        const QStringList log = h.log_messages();
        if (!answer.isEmpty())
            QVERIFY(log.indexOf(stop_message(trigger)) < log.indexOf(rx_line));
        QCOMPARE(h.highlighted_lines(), accepted ? QList<int>{} : QList<int>{0});
        QCOMPARE(h.dialogs->count(u"error"_s), accepted ? 0 : 1);
        if (!accepted) {
            QCOMPARE(h.dialogs->boxes.first().title, u"Error"_s);
            QCOMPARE(h.dialogs->boxes.first().text, connection_error());
        }
        QCOMPARE(seen.timer.contains(u"STABLE/purple"_s), accepted);
        QCOMPARE(h.timer_text(), u"CODING MODE"_s);
        QCOMPARE(h.timer_color(), u"#D32F2F"_s);
        QTRY_COMPARE(h.received(), with_emergency({u"up 120 1000"_s}, trigger));
        verify_run_button_at_rest(h);
    }

    // The controller ends the run at line 2 (after a take-off, or after a move on the ground): a wrong answer, none at
    // all, bytes that are not text, or nothing to a battery query. The line stays red, not lit as running, and after
    // a take-off the log says that the drone may still be in the air and what to do.
    void an_answer_not_taken_ends_the_run_on_a_red_line_data() {
        QTest::addColumn<QString>("first");  // the first line's button
        QTest::addColumn<QString>("second"); // the line the controller does not take
        QTest::addColumn<QString>("command");
        QTest::addColumn<SimReply>("reply");
        QTest::addColumn<QString>("said"); // the log line it leaves, besides the box
        const QString down = u"down 200 1000"_s;
        QTest::newRow("wrong answer") << u"takeoff_btn"_s << u"down_btn"_s << down
                                      << SimReply::line(u"instruction bad!"_s) << u"RX: instruction bad!"_s;
        QTest::newRow("no answer") << u"takeoff_btn"_s << u"down_btn"_s << down << SimReply::none()
                                   << u"The controller did not answer \"down 200 1000\" in time."_s;
        QTest::newRow("not text") << u"takeoff_btn"_s << u"down_btn"_s << down
                                  << SimReply::raw(QByteArrayLiteral("\xff\xfe battery\r\n"))
                                  << u"ERROR: the answer is not valid UTF-8"_s;
        QTest::newRow("battery query without an answer, on the ground")
            << u"up_btn"_s << u"battery_btn"_s << u"battery?"_s << SimReply::none()
            << u"The controller did not answer \"battery?\" in time."_s;
    }
    void an_answer_not_taken_ends_the_run_on_a_red_line() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, command);
        QFETCH(SimReply, reply);
        QFETCH(QString, said);
        ControllerHarness h;
        QVERIFY(build_list(h, {{first, 1000}, {second, 1000}, {u"land_btn"_s, 1000}}));
        h.sim->set_reply_override([command, reply](const QString& sent) -> std::optional<SimReply> {
            if (sent == command)
                return reply;
            return std::nullopt;
        });
        RunObserver seen(h);
        h.click(u"run_que_btn"_s);
        QVERIFY(wait_for([&] { return h.dialogs->count(u"error"_s) > 0; }));
        QVERIFY(h.wait_until_idle());

        QCOMPARE(h.dialogs->count(u"error"_s), 1);
        QCOMPARE(h.dialogs->boxes.first().text, connection_error());
        QVERIFY(h.highlighted_lines().isEmpty());
        QCOMPARE(h.refused_lines(), QList<int>{1});
        QCOMPARE(seen.lines, (QStringList{u"H0"_s, u"U0"_s, u"H1"_s, u"R1"_s}));
        QCOMPARE(h.timer_text(), u"CODING MODE"_s);
        QCOMPARE(h.timer_color(), u"#D32F2F"_s);
        QCOMPARE(h.received().size(), 2);
        QCOMPARE(h.received().last(), command);
        const QStringList log = h.log_messages();
        QVERIFY2(log.contains(said), qPrintable(log.join(u'\n')));
        const bool took_off = first == u"takeoff_btn"_s;
        QCOMPARE(log.contains(airborne_after_run), took_off);
        if (took_off)
            QCOMPARE(log.last(), airborne_after_run);
        verify_run_button_at_rest(h);

        // A new run, with no redraw in between, leaves the failed line red until it passes it.
        h.sim->set_reply_override({});
        seen.clear();
        h.click(u"run_que_btn"_s);
        QCOMPARE(h.refused_lines(), QList<int>{1});
        QTRY_COMPARE_WITH_TIMEOUT(h.timer_text(), u"DONE"_s, 10000);
        QVERIFY(h.highlighted_lines().isEmpty());
        QVERIFY(h.refused_lines().isEmpty());
        QCOMPARE(seen.lines, (QStringList{u"H0"_s, u"U0"_s, u"H1"_s, u"U1"_s, u"H2"_s, u"U2"_s}));
    }

    // The box keeps its fixed Korean line; under it the same in the language in use, with what to do.
    void the_connection_box_speaks_the_language_in_use_data() {
        QTest::addColumn<QString>("code");
        for (const QString& code : language_codes())
            QTest::newRow(qPrintable(code)) << code;
    }
    void the_connection_box_speaks_the_language_in_use() {
        QFETCH(QString, code);
        ControllerHarness h;
        QVERIFY(build_list(h, {{u"up_btn"_s, 1000}}));
        h.controller->change_lang(code);
        h.sim->set_reply_override([](const QString&) { return std::optional(SimReply::line(u"instruction bad!"_s)); });
        h.click(u"run_que_btn"_s);
        QVERIFY(wait_for([&] { return h.dialogs->count(u"error"_s) > 0; }));
        QVERIFY(h.wait_until_idle());

        const RecordingDialogs::Box& box = h.dialogs->boxes.first();
        QCOMPARE(box.title, u"Error"_s);
        const QStringList lines = box.text.split(u'\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], u"조종기 연결을 확인하십시오!"_s);
        QCOMPARE(lines[1], language_table()[code][u"conn_check"_s]);
        QVERIFY(!lines[1].contains(lines[0]));
    }

    // Run 1's first line goes unanswered and the operator presses RUN again at once. Run 2's first command waits
    // for run 1's late answer ("WAIT CTRL"), which is dropped, and is judged on its own answer.
    void a_new_run_waits_for_the_late_answer_of_the_last() {
        ControllerOptions options = ControllerHarness::fast_options();
        options.timing.out_of_step_grace = 10s; // only the late answer ends the wait in time
        ControllerHarness h(options);
        QVERIFY(build_list(h, {{u"start_btn"_s, 1000}, {u"up_btn"_s, 1000}})); // start counts down 500 ms
        auto starts = std::make_shared<std::atomic<int>>(0);
        h.sim->set_reply_override([starts](const QString& command) -> std::optional<SimReply> {
            if (command == u"start" && starts->fetch_add(1) == 0)
                return SimReply::line(u"instruction good!"_s, 1500ms);
            return std::nullopt;
        });
        h.click(u"run_que_btn"_s);
        QVERIFY(wait_for([&] { return h.dialogs->count(u"error"_s) > 0; }));
        QVERIFY(h.wait_until_idle());
        RunObserver seen(h);
        h.click(u"run_que_btn"_s);
        QTRY_COMPARE_WITH_TIMEOUT(h.timer_text(), u"DONE"_s, 15000);

        QCOMPARE(seen.timer.mid(0, 2), (QStringList{u"WAIT CTRL/orange"_s, u"500ms/blue"_s}));
        QCOMPARE(h.received(), (QStringList{u"start"_s, u"start"_s, u"up 120 1000"_s}));
        QCOMPARE(messages_starting(h, {u"TX"_s, u"RX"_s, u"late"_s}),
                 (QStringList{u"TX: start"_s, u"TX: start"_s, u"late answer ignored: instruction good!"_s,
                              u"RX: instruction good!"_s, u"TX: up 120 1000"_s, u"RX: instruction good!"_s}));
        QCOMPARE(h.dialogs->count(u"error"_s), 1);
    }

    // The controller goes away during a run after a take-off: the log says that the drone may still be in the air.
    void a_lost_link_after_a_take_off_says_the_drone_may_be_airborne() {
        ControllerHarness h(options_with(10ms, 12, 300ms));
        QVERIFY(build_list(h, {{u"takeoff_btn"_s, 1000}, {u"up_btn"_s, 10000}}));
        h.click(u"run_que_btn"_s);
        QVERIFY(wait_for([&] { return h.received().size() == 2; }));
        h.sim->unplug();
        QVERIFY(wait_for([&] { return !h.controller->is_connected(); }));
        QVERIFY(h.wait_until_idle());
        QVERIFY(h.run_posted_tasks());
        QCOMPARE(h.log_messages().last(),
                 u"The drone may still be in the air. Connect again, then press Land, or Space for the emergency "
                 "stop."_s);
        QVERIFY(!h.log_messages().contains(airborne_after_run));
    }
#endif

    // Disconnect waits for the run, as the command buttons do: a press during it leaves the link and the run
    // alone, and the list is flown to its end.
    void disconnect_waits_for_the_run() {
        ControllerHarness h(options_with(10ms, 12, 300ms)); // two seconds for each 10000 ms item
        QVERIFY(build_list(h, {{u"up_btn"_s, 10000}, {u"battery_btn"_s, 1000}, {u"land_btn"_s, 1000}}));
        RunObserver seen(h);
        h.click(u"run_que_btn"_s);
        QVERIFY(wait_for([&] { return h.timer_color() == u"blue"; }));

        QVERIFY(!h.button(u"conn_btn"_s)->isEnabled());
        h.click(u"conn_btn"_s);
        QVERIFY(h.controller->is_connected());
        verify_run_button_running(h);

        QTRY_COMPARE_WITH_TIMEOUT(h.timer_text(), u"DONE"_s, 10000);
        QCOMPARE(h.received(), (QStringList{u"up 120 10000"_s, u"battery?"_s, u"land"_s}));
        QVERIFY(messages_starting(h, {u"ERROR: "_s}).isEmpty());
        QVERIFY(h.button(u"conn_btn"_s)->isEnabled());
        QVERIFY(h.dialogs->boxes.isEmpty());
    }

    void a_language_change_relabels_the_panel_but_not_the_runner() {
        ControllerHarness h(options_with(10ms, 12, 300ms)); // two seconds of countdown to switch in
        QVERIFY(build_list(h, {{u"up_btn"_s, 10000}, {u"battery_btn"_s, 1000}}));
        RunObserver seen(h);
        h.click(u"run_que_btn"_s);
        QVERIFY(wait_for([&] { return h.timer_color() == u"blue"; }));

        h.widget<QAction>(u"lang_ko"_s)->trigger();
        const TextTable& ko = language_table()[u"KO"_s];
        QCOMPARE(h.button(u"run_que_btn"_s)->text(), ko[u"stop_que"_s]);
        QCOMPARE(h.button(u"clear_que_btn"_s)->text(), ko[u"clear_que"_s]);
        QCOMPARE(h.list_lines(),
                 (QStringList{u"1. "_s + ko[u"up"_s] + u" (120, 10000ms)"_s, u"2. "_s + ko[u"battery"_s]}));
        QCOMPARE(h.highlighted_lines(), QList<int>{0}); // the running line stays lit in its new words
        QCOMPARE(h.timer_color(), u"blue"_s);           // the countdown goes on
        seen.clear();

        QTRY_COMPARE_WITH_TIMEOUT(h.timer_text(), ko[u"tm_done"_s], 10000);
        QCOMPARE(seen.timer.mid(0, 3), (QStringList{u"WAIT RX/orange"_s, u"STABLE/purple"_s, u"1000ms/blue"_s}));
        QCOMPARE(seen.timer.mid(3),
                 (QStringList{u"WAIT RX/orange"_s, u"STABLE/purple"_s, ko[u"tm_done"_s] + u"/#2E7D32"_s}));
        QCOMPARE(seen.lines, (QStringList{u"U0"_s, u"H1"_s, u"U1"_s}));
        const QStringList exchange = messages_starting(h, {u"TX"_s, u"RX"_s, ko[u"send"_s], ko[u"recv"_s]});
        QCOMPARE(exchange.mid(0, 3),
                 (QStringList{u"TX: up 120 10000"_s, u"RX: instruction good!"_s, u"TX: battery?"_s}));
        QVERIFY2(exchange.value(3).startsWith(u"RX: "_s), qPrintable(exchange.value(3)));
        QCOMPARE(h.button(u"run_que_btn"_s)->text(), ko[u"run_que"_s]);
    }

    void clear_and_delete_are_refused_during_a_run() {
        ControllerHarness h(options_with(10ms, 12, 300ms)); // a pause of two seconds to try them in
        h.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        QVERIFY(build_list(h, {{u"hover_btn"_s, 10000}, {u"land_btn"_s, 1000}}));
        const QStringList lines = {u"1. Hovering (10000ms)"_s, u"2. Land"_s};
        QCOMPARE(h.list_lines(), lines);
        h.click(u"run_que_btn"_s);

        h.click(u"clear_que_btn"_s);
        h.controller->clear_queue();
        auto* list = h.widget<QListWidget>(u"que_listbox"_s);
        const QPoint line_2 = list->visualItemRect(list->item(1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line_2);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, line_2);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, line_2);
        QCOMPARE(h.list_lines(), lines);
        QVERIFY(list->item(1) && list->item(1)->isSelected()); // lines can be selected during a run
        h.controller->delete_que_item();
        QVERIFY(h.controller->session().run_in_progress());
        QCOMPARE(h.list_lines(), lines);
        QCOMPARE(h.controller->command_list().items().size(), 2);

        QTRY_COMPARE_WITH_TIMEOUT(h.timer_text(), u"DONE"_s, 10000);
        QCOMPARE(h.received(), QStringList{u"land"_s});
        h.click(u"clear_que_btn"_s);
        QVERIFY(h.list_lines().isEmpty());
        QVERIFY(h.controller->command_list().items().isEmpty());
    }

#ifndef Q_OS_WIN // the simulator answers as told
    // The operator stops a run whose runner waits for an answer and starts the next run at once. The old
    // runner must neither go on under the new run, nor end it, nor touch the panel that the new run owns.
    void a_stopped_runner_leaves_the_next_run_alone_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("answered");
        QTest::newRow("stop, silent controller") << u"stop"_s << false;
        QTest::newRow("stop, answer accepted after the stop") << u"stop"_s << true;
        QTest::newRow("emergency, silent controller") << u"emergency"_s << false;
    }
    void a_stopped_runner_leaves_the_next_run_alone() {
        QFETCH(QString, trigger);
        QFETCH(bool, answered);
        // The old read waits a second when nobody answers it; the new run begins with a pause of two
        // seconds, so the old read has ended before the new run sends anything.
        ControllerHarness h(options_with(20ms, 6, 1000ms));
        QVERIFY(build_list(h, {{u"hover_btn"_s, 5000}, {u"up_btn"_s, 1000}, {u"land_btn"_s, 1000}}));
        auto ups = std::make_shared<std::atomic<int>>(0);
        h.sim->set_reply_override([ups](const QString& command) -> std::optional<SimReply> {
            if (command == u"emergency")
                return SimReply::none();
            if (command != u"up 120 1000" || ups->fetch_add(1) > 0)
                return std::nullopt;
            return SimReply::none(); // the old run's "up": answered by the test, if at all
        });
        RunObserver seen(h);
        h.click(u"run_que_btn"_s);
        QVERIFY(wait_for([&] { return seen.timer.contains(u"WAIT RX/orange"_s); }));

        stop_run(h, trigger);
        if (answered)
            h.sim->send_unasked("instruction good!\r\n");
        if (trigger == u"emergency") {
            // Until the stopped runner ends, the run button keeps its stop look, enabled: a press starts
            // a new run.
            QCoreApplication::processEvents();
            QVERIFY(!h.controller->session().run_in_progress());
            QCOMPARE(h.button(u"run_que_btn"_s)->text(), stop_text);
            QCOMPARE(h.button(u"run_que_btn"_s)->property("background").toString(), u"#e06c75"_s);
            QVERIFY(h.button(u"run_que_btn"_s)->isEnabled());
        }
        h.click(u"run_que_btn"_s);
        QVERIFY(h.controller->session().run_in_progress());
        QCOMPARE(h.highlighted_lines(), QList<int>{1});
        seen.clear();

        QStringList faults;
        const bool ended = wait_for(
            [&] {
                if (!h.controller->session().run_in_progress())
                    return true;
                QPushButton* run = h.button(u"run_que_btn"_s);
                if (run->text() != stop_text || run->property("background").toString() != u"#e06c75")
                    faults.append(u"the run button lost its stop look during the new run"_s);
                if (h.button(u"clear_que_btn"_s)->isEnabled())
                    faults.append(u"the clear button was enabled during the new run"_s);
                if (!h.dialogs->boxes.isEmpty())
                    faults.append(u"a box was shown during the new run"_s);
                return false;
            },
            15000);
        QVERIFY(ended);
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; ")));

        QVERIFY(h.wait_until_idle(15000)); // the stopped runner too
        QCOMPARE(h.timer_text(), u"DONE"_s);
        // The old run's line stays lit until the new run has passed it.
        QCOMPARE(seen.lines, (QStringList{u"H0"_s, u"U0"_s, u"U1"_s, u"H2"_s, u"U2"_s}));
        QCOMPARE(seen.timer, (QStringList{u"5000ms/blue"_s, u"WAIT RX/orange"_s, u"STABLE/purple"_s, u"1500ms/blue"_s,
                                          u"WAIT RX/orange"_s, u"STABLE/purple"_s, u"DONE/#2E7D32"_s}));
        QStringList wire = with_emergency({u"up 120 1000"_s}, trigger);
        wire << u"up 120 1000"_s << u"land"_s;
        QCOMPARE(h.received(), wire);
        QCOMPARE(h.log_messages().count(stop_message(trigger)), 1);
        QVERIFY(h.dialogs->boxes.isEmpty());
        QVERIFY(h.highlighted_lines().isEmpty());
        verify_run_button_at_rest(h);
    }
#endif

    void the_rest_follows_a_mode_switch_during_the_run() {
        ControllerHarness h(options_with(10ms, 12, 300ms)); // two seconds of countdown to act in
        QVERIFY(build_list(h, {{u"up_btn"_s, 10000}, {u"land_btn"_s, 1000}}));
        RunObserver seen(h);
        h.click(u"run_que_btn"_s);
        QVERIFY(wait_for([&] { return h.timer_color() == u"blue"; }));
        h.click(u"mode_inst_btn"_s);
        verify_run_button_running(h); // the switch leaves the stop button and the clear button alone

        h.click(u"run_que_btn"_s);
        QCOMPARE(h.timer_text(), u"RC MODE"_s);
        QCOMPARE(h.timer_color(), u"#1976D2"_s);
        QVERIFY(h.wait_until_idle());
        QCOMPARE(seen.lines, (QStringList{u"H0"_s, u"U0"_s}));
        QCOMPARE(h.timer_text(), u"RC MODE"_s);
        QCOMPARE(h.button(u"run_que_btn"_s)->text(), run_text);
        QVERIFY(!h.button(u"run_que_btn"_s)->isEnabled());
        QVERIFY(!h.button(u"clear_que_btn"_s)->isEnabled());
        QVERIFY(h.button(u"up_btn"_s)->isEnabled());
    }

    void nothing_runs_without_a_list_or_a_connection_data() {
        QTest::addColumn<bool>("connected");
        QTest::newRow("empty list") << true;
        QTest::newRow("not connected") << false;
    }
    void nothing_runs_without_a_list_or_a_connection() {
        QFETCH(bool, connected);
        ControllerHarness h;
        QVERIFY(build_list(h, {}));
        if (!connected) {
            set_time(h, 1000);
            h.click(u"land_btn"_s);
            h.click(u"conn_btn"_s);
        }
        QVERIFY(!h.button(u"run_que_btn"_s)->isEnabled()); // with nothing to run, not even offered
        RunObserver seen(h);
        h.click(u"run_que_btn"_s);
        h.controller->start_queue_execution();
        h.controller->handle_run_stop_click();
        QVERIFY(!h.controller->session().run_in_progress());
        QCOMPARE(h.controller->session().unfinished_count(), 0);
        QVERIFY(h.run_posted_tasks());
        QCOMPARE(h.button(u"run_que_btn"_s)->text(), run_text);
        QVERIFY(seen.lines.isEmpty());
        QCOMPARE(h.timer_text(), u"CODING MODE"_s);
        QVERIFY(!h.log_messages().contains(u"Stop"_s));
        QCOMPARE(connected ? h.wire_so_far() : h.received(), QStringList{});
    }

#ifndef Q_OS_WIN // the simulator answers as told
    // Any answer that came to a battery query is its report, an empty line too.
    void a_battery_query_answered_with_an_empty_line_completes() {
        ControllerHarness h;
        QVERIFY(build_list(h, {{u"battery_btn"_s, 1000}}));
        h.sim->set_reply_override([](const QString&) { return std::optional(SimReply::raw("\r\n")); });
        h.click(u"run_que_btn"_s);
        QTRY_COMPARE_WITH_TIMEOUT(h.timer_text(), u"DONE"_s, 10000);
        QCOMPARE(h.received(), QStringList{u"battery?"_s});
        QVERIFY(messages_starting(h, {u"RX"_s, u"ERROR"_s, u"The controller"_s}).isEmpty());
        QVERIFY(h.dialogs->boxes.isEmpty());
        QVERIFY(h.highlighted_lines().isEmpty());
        QVERIFY(h.refused_lines().isEmpty());
    }
#endif
};

QTEST_MAIN(TestRunner)
#include "test_runner.moc"
