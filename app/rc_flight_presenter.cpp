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
    if (flight.fly(composed))
        emit controls_taken();
}

bool RcFlightPresenter::fly_landing() {
    const Composition composed = compose_command(u"land"_s, false, land_button_delay, parameters.power_value(),
                                                 parameters.time_value(), language.texts());
    if (!flight.fly(composed))
        return false;
    emit controls_taken();
    return true;
}

void RcFlightPresenter::send_emergency() {
    flight.send_emergency();
    if (flight.is_connected())
        pad.announce_emergency_sent(language.texts()[u"a_emergency_sent"_s]);
}

void RcFlightPresenter::toggle_speed() {
    speed = speed % 3 + 1;
    emit speed_changed();
    send_command(u"speed "_s + QString::number(speed), false, 0.5);
    show_speed_temporarily();
}

void RcFlightPresenter::show_timer(const QString& text, const QString& color) {
    execution.show_timer(text, color);
}

void RcFlightPresenter::show_countdown(qint64 remaining_ms) {
    execution.show_timer(countdown_text(remaining_ms), u"blue"_s, spoken_countdown(language.texts(), remaining_ms));
}

void RcFlightPresenter::show_coding_ready() {
    show_timer(language.texts()[u"tm_ready"_s], u"#D32F2F"_s);
}

void RcFlightPresenter::show_run_done() {
    show_timer(language.texts()[u"tm_done"_s], u"#2E7D32"_s);
}

void RcFlightPresenter::show_idle_timer() {
    if (flight.is_rc_mode())
        update_timer_to_mode_name();
    else
        show_coding_ready();
}

void RcFlightPresenter::update_timer_to_mode_name() {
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
    if (flight.is_idle())
        show_idle_timer();
    pad.relabel(d, speed);
}
