#include "app/drone_controller.h"

#include "coding/command_list.h"
#include "commands/composition.h"
#include "commands/countdown.h"
#include "flight/flight_session.h"
#include "practice/practice_drone_watch.h"
#include "window/command_list_view.h"
#include "window/connection_panel.h"
#include "window/control_pad.h"
#include "window/control_states.h"
#include "window/dialogs.h"
#include "window/execution_panel.h"
#include "window/flight_preview.h"
#include "window/list_edit_step.h"
#include "window/parameter_panel.h"

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

using namespace Qt::StringLiterals;

namespace {

// After a port refused for lack of permission a log line says how to get access: on Linux that means joining
// the group that owns the serial devices.
#ifdef Q_OS_LINUX
constexpr bool gives_permission_advice = true;
#else
constexpr bool gives_permission_advice = false;
#endif

// What went wrong in the operator's words, then the system's in brackets: "Could not connect to COM4. (Access is
// denied.)".
QString connect_failure_line(const TextTable& d, const QString& port, const OpenError& error) {
    const bool advise = error.kind == OpenError::Kind::permission && gives_permission_advice;
    const QString words = d[advise ? u"port_permission"_s : u"conn_failed"_s].arg(port);
    return error.text.isEmpty() ? words : words + u" ("_s + error.text + u')';
}

} // namespace

void DroneController::connect_session() {
    connect(flight, &FlightSession::log_line, this, &DroneController::log);
    connect(flight, &FlightSession::timer_shown, this, &DroneController::show_timer);
    connect(flight, &FlightSession::countdown_shown, this,
            [this](qint64 remaining_ms) { show_timer(countdown_text(remaining_ms), u"blue"_s); });
    connect(flight, &FlightSession::answer_refused, this, &DroneController::show_connection_error);
    connect(flight, &FlightSession::command_ended, this, &DroneController::end_rc_command);
    connect(flight, &FlightSession::controls_released, this, &DroneController::hand_back_controls);
    connect(flight, &FlightSession::link_lost, this, &DroneController::on_link_lost);
    connect(practice_watch, &PracticeDroneWatch::drone_changed, this, &DroneController::show_practice_drone);
    connect(flight, &FlightSession::item_started, this, [this](qsizetype index) {
        execution->que_listbox->highlight_que_item(int(index));
        execution->flight_preview->set_running_line(int(index + 1));
    });
    connect(flight, &FlightSession::item_ended, this, [this](qsizetype index) {
        execution->que_listbox->unhighlight_que_item(int(index));
        execution->flight_preview->set_running_line(0);
    });
    connect(flight, &FlightSession::run_ended, this, &DroneController::reset_run_button_ui);
    // When the desktop session ends, the program may end with no close to ask in.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &DroneController::stop_flight_on_exit);
#if QT_CONFIG(sessionmanager)
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { stop_flight_on_exit(); });
#endif
}

// ---- Controller link ----

bool DroneController::is_connected() const {
    return flight->is_connected();
}

void DroneController::refresh_port() {
    if (!is_connected())
        connection->refresh_port();
}

void DroneController::toggle_serial() {
    if (is_connected())
        disconnect_port();
    else
        connect_port();
}

void DroneController::connect_port() {
    OpenError error;
    const QString port = connection->port_name();
    if (!flight->open_link(port, &error, choose_port(port, practice_watch))) {
        // Written first, so that it is there to read while the box is up.
        log(connect_failure_line(texts(), connection->port_name().trimmed(), error), LogTag::error);
        dialogs->show_error(root, u"Error"_s, u"Connect Failed"_s);
        return;
    }
    device_gone = false;
    update_button_states(true);
    connection->show_connected(true);
    change_lang(current_lang);
    if (flight->is_practice())
        log(texts()[u"pr_connected"_s], LogTag::system);
    log(u"KELDRO Corporation"_s, LogTag::welcome);
    log(maker_web_address, LogTag::welcome);
}

void DroneController::disconnect_port() {
    const QString port = flight->port_name();
    flight->close_link();
    show_connected(false);
    log(texts()[u"conn_closed"_s].arg(port), LogTag::system);
}

void DroneController::show_connected(bool connected) {
    if (!connected) {
        practice_watch->forget();
        connection->show_practice_drone(std::nullopt);
    }
    update_button_states(connected);
    connection->show_connected(connected);
    change_lang(current_lang);
}

void DroneController::show_practice_drone(const DroneMoment& moment) {
    if (flight->is_practice())
        connection->show_practice_drone(moment);
}

// A controller plugged in while the window was in the background is in the list when the operator comes back.
void DroneController::refresh_port_list() {
    if (!is_connected())
        connection->refresh_port_list();
}

// The controller went away under an open link: the session has ended what flew on it and disconnected; the
// panel follows as after the Disconnect button, and one line says what happened.
void DroneController::on_link_lost(const QString& error) {
    device_gone = true;
    show_connected(false);
    log(texts()[u"conn_lost"_s] + u" ("_s + error + u')', LogTag::error);
}

// The end of a command or run: the controls come back, unless the device went away meanwhile.
void DroneController::hand_back_controls() {
    update_button_states(!device_gone);
}

void DroneController::send_emergency() {
    flight->send_emergency();
}

void DroneController::on_space_press() {
    send_emergency();
}

// Closing the window while a command or a run is under way: the operator stops the drone first, or stays.
bool DroneController::settle_flight_before_closing() {
    if (!is_connected() || flight->is_idle())
        return true;
    const TextTable& d = texts();
    if (!dialogs->ask_stop_and_close(root, u"Warning"_s, d[u"cl_flying"_s], d[u"cl_stop_close"_s], d[u"ed_cancel"_s]))
        return false;
    send_emergency();
    return true;
}

// The program ends with no one to ask: a drone still under way is stopped before the port closes.
void DroneController::stop_flight_on_exit() {
    if (is_connected() && !flight->is_idle())
        send_emergency();
}

void DroneController::show_connection_error() {
    dialogs->show_error(root, u"Error"_s, u"조종기 연결을 확인하십시오!"_s);
}

// ---- Flight commands ----

void DroneController::send_command(const QString& action, bool is_move, double delay) {
    if (!is_connected())
        return;
    const TextTable& d = texts();
    const Composition composed =
        compose_command(action, is_move, delay, parameters->power_value(), parameters->time_value(), d);
    if (flight->is_rc_mode()) {
        if (flight->fly(composed, d))
            update_button_states(false);
        return;
    }
    const int selected = execution->que_listbox->selected_row();
    const QueueItem item{composed.cmd, composed.wait, composed.btn_disp};
    const int row = selected < 0 ? int(cmd_queue->size()) : selected + 1;
    StepName name{u"ed_add"_s, item, row + 1, {}};
    if (selected < 0) {
        push_list_step(name, [this, item, composed] { cmd_queue->append(item, composed.log_desc); });
    } else {
        push_list_step(name,
                       [this, item, selected] {
                           cmd_queue->insert_after(selected, item);
                           execution->que_listbox->select_row(selected + 1);
                       },
                       {selected}, {selected + 1});
    }
    show_coding_ready();
}

// Only the newest command hands the controls back, and only while no run owns them.
void DroneController::end_rc_command() {
    hand_back_controls();
    if (flight->is_rc_mode())
        update_timer_to_mode_name();
}

void DroneController::show_timer(const QString& text, const QString& color) {
    execution->show_timer(text, color);
}

void DroneController::show_coding_ready() {
    show_timer(texts()[u"tm_ready"_s], u"#D32F2F"_s);
}

void DroneController::update_timer_to_mode_name() {
    if (!flight->is_rc_mode() || flight->command_in_flight())
        return;
    show_timer(texts()[u"mode_label_inst"_s], u"#1976D2"_s);
}

void DroneController::show_speed_temporarily() {
    if (!flight->is_rc_mode())
        return;
    show_timer(speed_display_text(texts(), speed), u"#EF6C00"_s);
    // start() on a running single-shot timer cancels the pending firing.
    execution->speed_display_timer->start();
}

void DroneController::toggle_speed() {
    speed = speed % 3 + 1;
    change_lang(current_lang);
    send_command(u"speed "_s + QString::number(speed), false, 0.5);
    show_speed_temporarily();
}

// ---- Command list ----

void DroneController::update_queue_text_to_current_lang() {
    cmd_queue->rewrite_descriptions(texts());
}

// ---- Runs ----

void DroneController::handle_run_stop_click() {
    if (!flight->run_in_progress()) {
        start_queue_execution();
        return;
    }
    flight->stop_run();
    reset_run_button_ui(false);
}

void DroneController::start_queue_execution() {
    if (!is_connected() || cmd_queue->is_empty())
        return;
    execution->que_listbox->clearSelection();
    flight->start_run(texts());
    execution->apply_run_look(true, texts());
    execution->clear_que_btn->setEnabled(false);
    update_button_states(false);
    update_edit_actions();
}

void DroneController::reset_run_button_ui(bool completed) {
    execution->apply_run_look(false, texts());
    execution->flight_preview->set_running_line(0);
    update_edit_actions();
    execution->run_que_btn->setEnabled(true);
    execution->clear_que_btn->setEnabled(true);
    if (completed)
        show_timer(texts()[u"tm_done"_s], u"#2E7D32"_s);
    else if (!flight->is_rc_mode())
        show_coding_ready();
    else
        update_timer_to_mode_name();
    // A command flown in RC mode since the stop keeps the controls until it ends.
    if (!flight->command_in_flight())
        hand_back_controls();
}

// ---- Control states ----

ControlInputs DroneController::control_inputs(bool enabled) const {
    ControlInputs inputs;
    inputs.enabled = enabled;
    inputs.connected = is_connected();
    inputs.coding_mode = !flight->is_rc_mode();
    inputs.has_lines = !cmd_queue->is_empty();
    inputs.idle = flight->is_idle();
    inputs.run_enabled = execution->run_que_btn->isEnabled();
    inputs.clear_enabled = execution->clear_que_btn->isEnabled();
    return inputs;
}

void DroneController::update_button_states(bool enabled) {
    const ControlStates states = control_states(control_inputs(enabled));

    pad->set_commands_enabled(states.command_controls);
    parameters->set_controls_enabled(states.command_controls);
    pad->emergency_btn->setEnabled(states.emergency);
    execution->run_que_btn->setEnabled(states.run);
    execution->clear_que_btn->setEnabled(states.clear);
}

void DroneController::set_exec_mode(bool is_immediate) {
    flight->set_rc_mode(is_immediate);
    execution->apply_mode_look(is_immediate);
    if (is_immediate)
        update_timer_to_mode_name();
    else
        show_coding_ready();
    // While busy the rule leaves the run and clear buttons as they are.
    const ControlStates states = control_states(control_inputs(false));
    execution->run_que_btn->setEnabled(states.run);
    execution->clear_que_btn->setEnabled(states.clear);
}

// A list emptied or filled: the run button follows it while idle.
void DroneController::update_run_button() {
    execution->run_que_btn->setEnabled(control_states(control_inputs(false)).run);
}
