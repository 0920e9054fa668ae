#include "app/drone_controller.h"

#include "commands/countdown.h"
#include "link/answer.h"
#include "link/exchange.h"
#include "link/serial_link.h"

#include <thread>

void DroneController::run_countdown(const WorkerContext& ctx, double seconds, bool show_counter,
                                    const std::function<bool()>& keep_going) {
    const auto tick = ctx.shared->timing.tick;
    CountdownHooks hooks;
    hooks.keep_going = keep_going;
    hooks.show = [&ctx](qint64 remaining_ms) {
        post_to_controller(ctx, [remaining_ms](DroneController& controller) {
            controller.show_timer(countdown_text(remaining_ms), QStringLiteral("blue"));
        });
    };
    hooks.sleep_tick = [tick] { std::this_thread::sleep_for(tick); };
    countdown_wait_ms(seconds, show_counter, hooks);
}

// The press has written the command already (or failed to); the worker counts the wait down, reads and
// judges the answer, and ends the flight.
void DroneController::_do_send_async(WorkerContext ctx, quint64 token, std::shared_ptr<SerialLink> link, QString cmd,
                                     double wait, bool show_timer, QString send_error) {
    const auto keep_going = [shared = ctx.shared, token] { return shared->is_moving.is_set_for(token); };
    const auto post_error = [&ctx](const QString& error) {
        post_log(ctx, QStringLiteral("ERROR: ") + error, LogTag::error);
    };
    if (!send_error.isEmpty()) {
        post_error(send_error);
    } else if (cmd == internal_delay_cmd) {
        run_countdown(ctx, wait, show_timer, keep_going);
    } else {
        run_countdown(ctx, wait, show_timer, keep_going);
        QString error;
        const auto answer = read_decoded_answer(*link, &error);
        if (!answer) {
            if (!link->device_lost()) // else the news of the lost device says it
                post_error(error);
        } else {
            const QString line = answer_log_line(ctx.d.value(QStringLiteral("recv")), *answer);
            if (!line.isEmpty())
                post_log(ctx, line, LogTag::ok);
            if (!is_answer_accepted(cmd, *answer))
                post_to_controller(ctx, [](DroneController& c) { c.show_connection_error(); });
        }
    }
    ctx.shared->is_moving.clear_for(token);
    post_to_controller(ctx, [token](DroneController& c) { c.finish_rc_command(token); });
}

// Only the newest command hands the controls back: a worker that outlived an emergency stop must not end
// a command the operator started after it.
void DroneController::finish_rc_command(quint64 token) {
    if (!shared->is_moving.is_latest(token) || shared->execution_active.is_set())
        return;
    hand_back_controls();
    if (shared->immediate_mode.load())
        update_timer_to_mode_name();
}

void DroneController::show_connection_error() {
    dialogs->show_error(root, QStringLiteral("Error"), QStringLiteral("조종기 연결을 확인하십시오!"));
}
