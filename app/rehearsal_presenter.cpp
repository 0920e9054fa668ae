/*
 * Connects a rehearsal of the command list to the window. The rehearsal's signals move the mark in
 * the list and drive the same big timer that real flying uses, while starting and ending switch
 * the panel's look and the command buttons. What start() changes, show_end() puts back, whichever
 * way the rehearsal ended.
 */
#include "app/rehearsal_presenter.h"

#include "app/language_presenter.h"
#include "app/rc_flight_presenter.h"
#include "app/run_presenter.h"
#include "flight/flight_session.h"
#include "flight/rehearsal.h"
#include "window/execution_panel.h"

using namespace Qt::StringLiterals;

RehearsalPresenter::RehearsalPresenter(Rehearsal& rehearsal, const FlightSession& flight, ExecutionPanel& execution,
                                       RunPresenter& runs, RcFlightPresenter& rc_flight,
                                       const LanguagePresenter& language, QObject* parent)
    : QObject(parent), rehearsal(rehearsal), flight(flight), execution(execution), runs(runs), rc_flight(rc_flight),
      language(language) {
    // Inside the constructor the parameters hide the members of the same name, hence this-> in the
    // lambdas, which capture only this.
    connect(&rehearsal, &Rehearsal::item_started, this,
            [this](qsizetype index) { this->execution.show_running_item(int(index)); });
    connect(&rehearsal, &Rehearsal::item_ended, this,
            [this](qsizetype index) { this->execution.show_item_ended(int(index)); });
    connect(&rehearsal, &Rehearsal::countdown_shown, &rc_flight, &RcFlightPresenter::show_countdown);
    // show_timer() also resets the countdown, so the next line's first tick begins a new one.
    connect(&rehearsal, &Rehearsal::settling_started, this,
            [this] { this->rc_flight.show_timer(this->language.texts()[u"tm_stable"_s], u"purple"_s); });
    connect(&rehearsal, &Rehearsal::item_refused, this, &RehearsalPresenter::show_refusal);
    connect(&rehearsal, &Rehearsal::ended, this, &RehearsalPresenter::show_end);
}

void RehearsalPresenter::handle_rehearse_click() {
    // Stopping changes nothing in the window here; that is left to show_end() when the rehearsal
    // reports its end.
    if (rehearsal.is_running())
        rehearsal.stop();
    else
        start();
}

void RehearsalPresenter::emergency_stop() {
    rehearsal.emergency_stop();
}

void RehearsalPresenter::start() {
    // A rehearsal shares the list's marks and the timer with real flying, so it does not start
    // while the session is busy.
    if (!flight.is_idle())
        return;
    const int speed = execution.rehearsal_speed();
    execution.clear_selection();
    // The look, the buttons and the log change only after a successful start, so a refused one
    // needs no undoing there.
    if (!rehearsal.start(speed))
        return;
    execution.apply_rehearsal_look(true);
    runs.update_button_states(false);
    emit log_line(language.texts()[u"rh_started"_s].arg(speed), LogTag::system);
    emit rehearsal_state_changed();
}

void RehearsalPresenter::show_refusal(qsizetype index, const QString& answer) {
    execution.show_refused_item(int(index));
    emit log_line(language.texts()[u"rh_refused"_s].arg(execution.line_text(int(index)), answer), LogTag::error);
}

void RehearsalPresenter::show_end(RehearsalEnd end) {
    execution.apply_rehearsal_look(false);
    execution.show_no_running_item();
    if (end == RehearsalEnd::completed) {
        rc_flight.show_run_done();
        emit log_line(language.texts()[u"rh_done"_s], LogTag::ok);
    } else {
        // Any end other than completion brings the idle timer back, but only a stopped one is
        // logged here.
        rc_flight.show_idle_timer();
        if (end == RehearsalEnd::stopped)
            emit log_line(language.texts()[u"rh_stopped"_s], LogTag::error);
    }
    // The controls come back as they were: the command buttons fly only while connected.
    runs.update_button_states(flight.is_connected());
    // Sent last, so that whoever listens finds the look, the timer and the buttons already
    // settled.
    emit rehearsal_state_changed();
}
