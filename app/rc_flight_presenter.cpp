/*
 * Turns button presses into composed commands and keeps the timer and the screen reader in step
 * with them. A press in RC mode goes to the flight session, and in Coding mode out through
 * line_composed. The name of the command pressed last is held until its outcome is told or it
 * ends, and the countdown's state is held from tick to tick.
 */
#include "app/rc_flight_presenter.h"

#include "app/language_presenter.h"
#include "commands/composition.h"
#include "commands/countdown.h"
#include "flight/flight_session.h"
#include "window/control_pad.h"
#include "window/execution_panel.h"
#include "window/parameter_panel.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double land_button_delay = 1.5; // as the pad's Land button has it

} // namespace

RcFlightPresenter::RcFlightPresenter(FlightSession& flight, ControlPad& pad, ParameterPanel& parameters,
                                     ExecutionPanel& execution, const LanguagePresenter& language, QObject* parent)
    : QObject(parent), flight(flight), pad(pad), parameters(parameters), execution(execution), language(language) {
    connect(&execution, &ExecutionPanel::speed_display_ended, this, &RcFlightPresenter::update_timer_to_mode_name);
    connect(&flight, &FlightSession::command_answered, this,
            [this](quint64, const QString&, const QString&, Verdict verdict) { tell_outcome(verdict); });
    // Drops a name whose outcome was not told, so that a later answer is not told under it.
    connect(&flight, &FlightSession::command_ended, this, [this] { flying_name.clear(); });
}

void RcFlightPresenter::send_command(const QString& action, bool is_move, double delay) {
    if (!flight.is_connected())
        return;
    const TextTable& d = language.texts();
    const Composition composed =
        compose_command(action, is_move, delay, parameters.power_value(), parameters.time_value(), d);
    if (!flight.is_rc_mode()) {
        emit line_composed(composed);
        show_coding_ready();
        return;
    }
    // Set before fly(), since a countdown shown during that call already needs the name for
    // tell_sent().
    flying_name = composed.btn_disp;
    sent_told = false;
    if (!flight.fly(composed)) {
        flying_name.clear();
        return;
    }
    tell_sent();
    emit controls_taken();
}

// Once, before the first second of its countdown, which the press may show before it returns.
void RcFlightPresenter::tell_sent() {
    // The exchange returns the old flag, so only the first call for a command gets through. With
    // no name the flag is left alone.
    if (flying_name.isEmpty() || std::exchange(sent_told, true))
        return;
    pad.tell(language.texts()[u"a_sent"_s].arg(flying_name));
}

void RcFlightPresenter::tell_outcome(Verdict verdict) {
    // Answers that arrive during a run are not those of a pressed button.
    if (flying_name.isEmpty() || flight.run_in_progress())
        return;
    const TextTable& d = language.texts();
    const QString said = verdict == Verdict::accepted  ? d[u"a_answered"_s]
                         : verdict == Verdict::refused ? d[u"a_refused"_s]
                                                       : d[u"a_no_answer"_s];
    // Taking the name out as it is told keeps a second answer from being told for the same press.
    pad.tell(said.arg(std::exchange(flying_name, {})));
}

bool RcFlightPresenter::fly_landing() {
    const Composition composed = compose_command(u"land"_s, false, land_button_delay, parameters.power_value(),
                                                 parameters.time_value(), language.texts());
    // No flying_name is set here, so this landing gives tell_sent() and tell_outcome() no name to
    // tell.
    if (!flight.fly(composed))
        return false;
    emit controls_taken();
    return true;
}

void RcFlightPresenter::send_emergency() {
    // Sent before the connection is looked at: only the announcement depends on it.
    flight.send_emergency();
    if (flight.is_connected())
        pad.announce_emergency_sent(language.texts()[u"a_emergency_sent"_s]);
}

void RcFlightPresenter::toggle_speed() {
    // Steps 1, 2, 3 and back to 1: 3 % 3 + 1 = 1.
    speed = speed % 3 + 1;
    emit speed_changed();
    send_command(u"speed "_s + QString::number(speed), false, 0.5);
    show_speed_temporarily();
}

void RcFlightPresenter::show_timer(const QString& text, const QString& color) {
    // Marks that no countdown is shown, so the next tick begins a new one.
    countdown_began_ms = countdown_last = -1;
    execution.show_timer(text, color);
}

void RcFlightPresenter::show_phase(const QString& text, const QString& color) {
    show_timer(text, color);
    execution.tell_timer(text);
}

void RcFlightPresenter::show_countdown(qint64 remaining_ms) {
    const qint64 seconds = countdown_whole_seconds(remaining_ms);
    // Within one countdown the seconds only fall, so a rise means that another has begun: after 1,
    // a tick at 5 begins anew, while 5 to 4 goes on.
    const bool begins = countdown_began_ms < 0 || seconds > countdown_last;
    if (begins)
        countdown_began_ms = remaining_ms;
    // Several ticks fall within one second; comparing with the last one lets a second be told once
    // at most.
    const bool told = seconds != countdown_last && countdown_second_is_told(remaining_ms, countdown_began_ms);
    countdown_last = seconds;
    if (begins || told)
        countdown_spoken = spoken_countdown(language.texts(), remaining_ms);
    // Goes to the panel directly, because this class's show_timer() would reset the countdown on
    // every tick.
    execution.show_timer(countdown_text(remaining_ms), u"blue"_s, countdown_spoken);
    if (told) {
        tell_sent();
        execution.tell_timer(countdown_spoken);
    }
}

void RcFlightPresenter::show_coding_ready() {
    show_timer(language.texts()[u"tm_ready"_s], u"#D32F2F"_s);
}

void RcFlightPresenter::show_run_done() {
    show_phase(language.texts()[u"tm_done"_s], u"#2E7D32"_s);
}

void RcFlightPresenter::show_idle_timer() {
    if (flight.is_rc_mode())
        update_timer_to_mode_name();
    else
        show_coding_ready();
}

void RcFlightPresenter::update_timer_to_mode_name() {
    // A command in flight keeps the timer for its countdown, also when the brief speed display
    // ends.
    if (!flight.is_rc_mode() || flight.command_in_flight())
        return;
    show_timer(language.texts()[u"mode_label_inst"_s], u"#1976D2"_s);
}

void RcFlightPresenter::show_speed_temporarily() {
    if (!flight.is_rc_mode())
        return;
    execution.show_timer_briefly(speed_display_text(language.texts(), speed), u"#EF6C00"_s);
}

void RcFlightPresenter::relabel(const TextTable& d) {
    // The timer is rewritten only when idle, so that a change of language does not wipe a
    // countdown; the pad's labels change in either case.
    if (flight.is_idle())
        show_idle_timer();
    pad.relabel(d, speed);
}
