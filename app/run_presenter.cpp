/*
 * Starts and stops runs of the command list through the flight session and shows their progress in
 * the execution panel and on the big timer. To enable or disable controls, control_inputs()
 * gathers the present state, control_states() decides, and the caller applies the part of the
 * answer it needs. Some of that state is read back from the panel's own buttons, so the order in
 * which buttons are set and the rule is asked matters.
 */
#include "app/run_presenter.h"

#include "app/language_presenter.h"
#include "app/rc_flight_presenter.h"
#include "coding/command_list.h"
#include "flight/flight_session.h"
#include "flight/rehearsal.h"
#include "window/connection_panel.h"
#include "window/control_pad.h"
#include "window/control_states.h"
#include "window/execution_panel.h"
#include "window/parameter_panel.h"

using namespace Qt::StringLiterals;

RunPresenter::RunPresenter(FlightSession& flight, const Rehearsal& rehearsal, CommandList& list,
                           ConnectionPanel& connection, ControlPad& pad, ParameterPanel& parameters,
                           ExecutionPanel& execution, RcFlightPresenter& rc_flight, const LanguagePresenter& language,
                           QObject* parent)
    : QObject(parent), flight(flight), rehearsal(rehearsal), list(list), connection(connection), pad(pad),
      parameters(parameters), execution(execution), rc_flight(rc_flight), language(language) {}

bool RunPresenter::is_connected() const {
    return flight.is_connected();
}

// A press during a run stops it and resets the panel at once as not completed, so the timer goes
// to its idle display.
void RunPresenter::handle_run_stop_click() {
    if (!flight.run_in_progress()) {
        start_queue_execution();
        return;
    }
    flight.stop_run();
    reset_run_button_ui(false);
}

void RunPresenter::start_queue_execution() {
    // Checked here as well as through the button's enabled state, since this method is public and
    // can be called without a click.
    if (!is_connected() || list.is_empty() || rehearsal.is_running())
        return;
    execution.clear_selection();
    // Copied before start_run(), so that a phase reported from within that call would already find
    // this run's texts.
    run_texts = language.texts();
    flight.start_run();
    execution.apply_run_look(true, language.texts());
    // Switched off before update_button_states(), which reads the clear button's present state as
    // an input and keeps it while busy.
    execution.set_clear_enabled(false);
    update_button_states(false);
    emit run_state_changed();
}

void RunPresenter::reset_run_button_ui(bool completed) {
    execution.apply_run_look(false, language.texts());
    execution.show_no_running_item();
    emit run_state_changed();
    // With a command still in flight these two settings stand as they are; otherwise
    // hand_back_controls() below applies the rule over them.
    execution.set_run_enabled(true);
    execution.set_clear_enabled(true);
    if (completed)
        rc_flight.show_run_done();
    else
        rc_flight.show_idle_timer();
    // A command flown in RC mode since the stop keeps the controls until it ends.
    if (!flight.command_in_flight())
        hand_back_controls();
}

void RunPresenter::show_item_started(qsizetype index) {
    execution.show_running_item(int(index));
}

void RunPresenter::show_item_ended(qsizetype index) {
    execution.show_item_ended(int(index));
}

void RunPresenter::show_run_phase(RunPhase phase) {
    switch (phase) {
    case RunPhase::waiting_for_answer:
        rc_flight.show_phase(run_texts.value(u"tm_wait_rx"_s), u"orange"_s);
        return;
    case RunPhase::settling:
        rc_flight.show_phase(run_texts.value(u"tm_stable"_s), u"purple"_s);
        return;
    }
}

void RunPresenter::show_waiting_for_controller(bool waiting) {
    if (!waiting)
        return; // the countdown, or the end of what waited, shows next
    // A command outside a run can wait too; run_texts may then be empty or left from an earlier
    // run, so the current language is used.
    const TextTable& d = flight.run_in_progress() ? run_texts : language.texts();
    rc_flight.show_timer(d.value(u"tm_wait_ctrl"_s), u"orange"_s);
}

void RunPresenter::show_run_end(RunEnd why, qsizetype index) {
    if (why == RunEnd::refused)
        execution.show_refused_item(int(index));
    // Only a finished run gets the done display; a refused one, like one ended in another way,
    // goes back to the idle timer.
    reset_run_button_ui(why == RunEnd::finished);
}

void RunPresenter::hand_back_controls() {
    // After note_device_gone(true) this asks the rule with enabled false, so the end of a late
    // command does not bring the controls back as if the device were there.
    update_button_states(!device_gone);
}

ControlInputs RunPresenter::control_inputs(bool enabled) const {
    ControlInputs inputs;
    inputs.enabled = enabled;
    inputs.connected = is_connected();
    inputs.coding_mode = !flight.is_rc_mode();
    inputs.has_lines = !list.is_empty();
    inputs.idle = flight.is_idle();
    // These two come from the panel itself, so the answer depends on what was last set there.
    inputs.run_enabled = execution.run_enabled();
    inputs.clear_enabled = execution.clear_enabled();
    inputs.rehearsing = rehearsal.is_running();
    return inputs;
}

void RunPresenter::update_button_states(bool enabled) {
    // The whole answer is computed before the first setter runs, so changing one button cannot
    // alter the state chosen for the next.
    const ControlStates states = control_states(control_inputs(enabled));

    pad.set_commands_enabled(states.command_controls);
    parameters.set_controls_enabled(states.command_controls);
    pad.set_emergency_enabled(states.emergency);
    execution.set_run_enabled(states.run);
    execution.set_clear_enabled(states.clear);
    execution.set_rehearse_enabled(states.rehearse);
    connection.set_toggle_enabled(states.connection);
}

void RunPresenter::set_exec_mode(bool is_immediate) {
    // The session changes mode first, because control_inputs() derives coding_mode from it.
    flight.set_rc_mode(is_immediate);
    execution.apply_mode_look(is_immediate);
    if (is_immediate)
        rc_flight.update_timer_to_mode_name();
    else
        rc_flight.show_coding_ready();
    // While busy the rule leaves the run and clear buttons as they are.
    const ControlStates states = control_states(control_inputs(false));
    // Only these three are applied: the inputs were built with enabled false, so the answer for
    // the pad and parameters is not meant to be used here.
    execution.set_run_enabled(states.run);
    execution.set_clear_enabled(states.clear);
    execution.set_rehearse_enabled(states.rehearse);
}

void RunPresenter::update_run_button() {
    // As in set_exec_mode(), enabled is false because just a part of the answer is taken; the
    // clear button is left alone too.
    const ControlStates states = control_states(control_inputs(false));
    execution.set_run_enabled(states.run);
    execution.set_rehearse_enabled(states.rehearse);
}

void RunPresenter::relabel(const TextTable& d) {
    execution.relabel(d, flight.run_in_progress());
}
