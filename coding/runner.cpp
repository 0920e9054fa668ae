/*
 * Flies the command queue on a worker thread while the UI thread starts and stops it. Raising
 * execution_active yields a run number that the worker carries and tests between its steps, so a
 * stop only clears the flag and the worker leaves at its next test. The worker touches no widget
 * itself: it posts log lines and panel tasks to the controller. For each item it sends, counts
 * down, reads the answer and settles, and the returned ItemEnd tells the loop whether to go on.
 */
#include "app/drone_controller.h"

#include "commands/countdown.h"
#include "link/answer.h"
#include "link/exchange.h"
#include "link/serial_link.h"
#include "panel/button_style.h"

#include <QListWidget>
#include <QPushButton>

#include <thread>

void DroneController::setup_run_buttons(QWidget* parent) {
    run_que_btn = make_panel_button(parent, QStringLiteral("run_que_btn"), 0, 2, font_bold, {});
    apply_run_button_look(false);
    connect(run_que_btn, &QPushButton::clicked, this, &DroneController::handle_run_stop_click);
    clear_que_btn = make_panel_button(parent, QStringLiteral("clear_que_btn"), 0, 1, font_small, {});
    connect(clear_que_btn, &QPushButton::clicked, this, &DroneController::clear_queue);
}

void DroneController::apply_run_button_look(bool running) {
    if (running)
        set_button_colors(run_que_btn, QStringLiteral("#e06c75"), QStringLiteral("white"));
    else
        set_button_colors(run_que_btn, QStringLiteral("#98c379"), QStringLiteral("black"));
    run_que_btn->setText(texts()[running ? QStringLiteral("stop_que") : QStringLiteral("run_que")]);
}

void DroneController::handle_run_stop_click() {
    // The flag, not the button's label, decides whether a click starts or stops.
    if (!shared->execution_active.is_set()) {
        start_queue_execution();
        return;
    }
    shared->execution_active.clear();
    log(QStringLiteral("Stop"), LogTag::error);
    reset_run_button_ui(false);
}

void DroneController::start_queue_execution() {
    if (!is_connected() || shared->queue_size() == 0)
        return;
    que_listbox->clearSelection();
    // The flag is raised before the worker starts, since the worker's first test would otherwise
    // end the run at once.
    const quint64 run = shared->execution_active.raise();
    apply_run_button_look(true);
    clear_que_btn->setEnabled(false);
    update_button_states(false);
    start_worker([ctx = worker_context(), run] { queue_worker_thread(ctx, run); });
}

void DroneController::post_log(const WorkerContext& ctx, const QString& line, LogTag tag) {
    post_to_controller(ctx, [line, tag](DroneController& c) { c.log(line, tag); });
}

// Whatever touches the panel is done only while no newer run owns it.
void DroneController::post_panel(const WorkerContext& ctx, quint64 run, std::function<void(DroneController&)> task) {
    post_to_controller(ctx, [run, task = std::move(task)](DroneController& c) {
        // The test runs when the task is carried out, not when it is posted. It asks for the
        // latest run rather than an active one, so the closing reset still gets through after the
        // flag has been cleared.
        if (c.shared->execution_active.is_latest(run))
            task(c);
    });
}

void DroneController::queue_worker_thread(WorkerContext ctx, quint64 run) {
    SharedState& shared = *ctx.shared;
    // The size is read again on each pass, so the loop follows a queue that grows or shrinks
    // during the run.
    for (qsizetype index = 0; index < shared.queue_size(); ++index) {
        if (!shared.execution_active.is_set_for(run))
            break;
        const int line = int(index);
        post_panel(ctx, run, [line](DroneController& c) { c.highlight_que_item(line); });
        QueueItem item;
        if (!shared.copy_item(index, &item))
            break;
        const ItemEnd end = run_queue_item(ctx, run, item);
        if (end == ItemEnd::leave_highlighted)
            break; // the failing line stays highlighted
        post_panel(ctx, run, [line](DroneController& c) { c.unhighlight_que_item(line); });
        if (end == ItemEnd::leave)
            break;
    }
    // Read before the flag is cleared, or it would be false for a finished run too. A stop, a
    // refused answer or a lost device has already cleared the flag, which makes it false.
    const bool completed = shared.execution_active.is_set_for(run);
    shared.execution_active.clear_for(run);
    post_panel(ctx, run, [completed](DroneController& c) { c.reset_run_button_ui(completed); });
}

// One item of a run: send, count down, read and judge the answer, settle. Failures of the link are logged
// and the run goes on; a wrong answer ends it.
DroneController::ItemEnd DroneController::run_queue_item(const WorkerContext& ctx, quint64 run, const QueueItem& item) {
    SharedState& shared = *ctx.shared;
    const auto active = [&shared, run] { return shared.execution_active.is_set_for(run); };
    // A pause is not sent: it only counts down, so it needs no link and has no answer or settling
    // time.
    if (item.cmd == internal_delay_cmd) {
        run_countdown(ctx, item.wait, true, active);
        return ItemEnd::next;
    }
    const auto link = shared.link();
    if (!link)
        return ItemEnd::next; // passed over while not connected
    QString error;
    const SendResult sent = write_unless_stopped(*link, shared.send_gate, active, item.cmd, &error);
    if (sent == SendResult::stopped)
        return ItemEnd::leave;
    // Tested before the send line is logged, so a command that met a lost device leaves no trace
    // of being sent. Other failures log the command and then the error.
    if (sent == SendResult::failed && link->device_lost())
        return end_for_lost_device(shared, run);
    post_log(ctx, ctx.d.value(QStringLiteral("send")) + QStringLiteral(": ") + item.cmd, LogTag::send);
    if (sent == SendResult::failed) {
        post_log(ctx, QStringLiteral("ERROR: ") + error, LogTag::error);
        return ItemEnd::next;
    }
    run_countdown(ctx, item.wait, true, active);
    // After a stop during the countdown no answer is read. Returning next is enough: the loop
    // removes the highlight and its own test of the flag ends the run.
    if (!active())
        return ItemEnd::next;
    const QString wait_rx = ctx.d.value(QStringLiteral("tm_wait_rx"));
    post_panel(ctx, run, [wait_rx](DroneController& c) { c.show_timer(wait_rx, QStringLiteral("orange")); });
    const auto answer = read_decoded_answer(*link, &error);
    if (!answer && link->device_lost())
        return end_for_lost_device(shared, run);
    if (!answer) {
        post_log(ctx, QStringLiteral("ERROR: ") + error, LogTag::error);
        return ItemEnd::next;
    }
    // The answer is logged before it is judged, so a refused one can still be read in the log.
    const QString answer_line = answer_log_line(ctx.d.value(QStringLiteral("recv")), *answer);
    if (!answer_line.isEmpty())
        post_log(ctx, answer_line, LogTag::ok);
    if (!is_answer_accepted(item.cmd, *answer)) {
        // Clearing the flag here makes the worker report the run as not completed, while the
        // return value keeps the failing line marked.
        shared.execution_active.clear_for(run);
        post_panel(ctx, run, [](DroneController& c) { c.show_connection_error(); });
        return ItemEnd::leave_highlighted;
    }
    const QString stable = ctx.d.value(QStringLiteral("tm_stable"));
    post_panel(ctx, run, [stable](DroneController& c) { c.show_timer(stable, QStringLiteral("purple")); });
    // Settling is cut into ticks with the flag tested before each, so a stop waits for one tick at
    // most instead of the whole pause.
    for (int i = 0; i < shared.timing.settle_ticks && active(); ++i)
        std::this_thread::sleep_for(shared.timing.tick);
    return ItemEnd::next;
}

// The device went away under the run: the run ends there, and the news of the lost device is all the log
// says about it.
DroneController::ItemEnd DroneController::end_for_lost_device(SharedState& shared, quint64 run) {
    shared.execution_active.clear_for(run);
    return ItemEnd::leave;
}

// Runs on a stop click and again when the worker ends, unless a newer run has started by then, so
// it must stay harmless when repeated. Only a completed run shows the done text; otherwise the
// mode decides what the timer shows.
void DroneController::reset_run_button_ui(bool completed) {
    apply_run_button_look(false);
    run_que_btn->setEnabled(true);
    clear_que_btn->setEnabled(true);
    if (completed)
        show_timer(texts()[QStringLiteral("tm_done")], QStringLiteral("#2E7D32"));
    else if (!shared->immediate_mode.load())
        show_coding_ready();
    else
        update_timer_to_mode_name();
    // A command flown in RC mode since the stop keeps the controls until it ends.
    if (!shared->is_moving.is_set())
        hand_back_controls();
}
