#include "app/drone_controller.h"

#include "commands/composition.h"
#include "link/serial_link.h"

#include <QElapsedTimer>

namespace {

// Milliseconds on a monotonic clock, so that a clock set back cannot lock the buttons.
qint64 monotonic_ms() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

constexpr qint64 min_press_interval_ms = 200;

} // namespace

void DroneController::send_command(const QString& action, bool is_move, double delay) {
    if (!is_connected())
        return;
    const bool rc_mode = shared->immediate_mode.load();
    if (rc_mode) {
        if (shared->is_moving.is_set())
            return;
        const qint64 now = monotonic_ms();
        if (last_click_time_ms >= 0 && now - last_click_time_ms < min_press_interval_ms)
            return;
        last_click_time_ms = now;
    }

    const TextTable& d = texts();
    const Composition composed = compose_command(action, is_move, delay, power_value, time_value, d);
    if (rc_mode) {
        // The command goes out from the press itself, like the emergency stop: a worker started here would
        // often have to wait for this thread's screen updates before it could write.
        const auto link = shared->link();
        QString send_error;
        if (composed.cmd != internal_delay_cmd && !link->write_line(composed.cmd.toUtf8(), &send_error)) {
            if (link->device_lost())
                return; // the news of the lost device is on its way and disconnects
            if (send_error.isEmpty())
                send_error = QStringLiteral("write failed");
        }
        const quint64 token = shared->is_moving.raise();
        update_button_states(false);
        log(d[QStringLiteral("send")] + QStringLiteral(": ") + composed.cmd, LogTag::send);
        start_worker([ctx = worker_context(), token, link, composed, send_error] {
            _do_send_async(ctx, token, link, composed.cmd, composed.wait, composed.show_timer, send_error);
        });
        return;
    }
    insert_into_queue({composed.cmd, composed.wait, composed.btn_disp}, composed.log_desc);
    show_coding_ready();
}
