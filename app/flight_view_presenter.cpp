/*
 * Chooses which drone the execution panel follows, driven by signals alone. Three flights compete:
 * the practice drone's, one reckoned from the commands sent, and the rehearsal's. A running
 * rehearsal keeps the view; once it ends, showing_rehearsal still admits its updates until the
 * connected drone or a connection change takes over.
 */
#include "app/flight_view_presenter.h"

#include "commands/queue_item.h"
#include "flight/flight_session.h"
#include "flight/rehearsal.h"
#include "practice/practice_drone_watch.h"
#include "window/execution_panel.h"

FlightViewPresenter::FlightViewPresenter(FlightSession& session, PracticeDroneWatch& practice_watch,
                                         Rehearsal& rehearsal, ExecutionPanel& execution, QObject* parent)
    : QObject(parent), session(session), practice_watch(practice_watch), rehearsal(rehearsal), execution(execution) {
    connect(&session, &FlightSession::connection_changed, this, &FlightViewPresenter::show_connection);
    connect(&session, &FlightSession::command_sent, this, &FlightViewPresenter::reckon_command);
    connect(&session, &FlightSession::emergency_sent, this, &FlightViewPresenter::reckon_emergency);
    connect(&practice_watch, &PracticeDroneWatch::flight_changed, this, &FlightViewPresenter::show_practice_flight);
    // this-> picks the member: the bare name would be the constructor's parameter, which the
    // lambda does not capture.
    connect(&rehearsal, &Rehearsal::started, this, [this] { show_rehearsal_flight(this->rehearsal.flight()); });
    connect(&rehearsal, &Rehearsal::flight_changed, this, &FlightViewPresenter::show_rehearsal_flight);
}

void FlightViewPresenter::show_connection(bool connected) {
    // Cleared even during a rehearsal, so that no reckoning carries over from one link to the
    // next.
    reckoned.reset();
    if (rehearsal.is_running())
        return;
    showing_rehearsal = false;
    if (connected)
        show_connected_drone();
    else
        execution.stop_following_drone();
}

void FlightViewPresenter::show_connected_drone() {
    showing_rehearsal = false;
    if (session.is_practice())
        execution.follow_drone(practice_watch.flight(), DroneSource::measured);
    else
        execution.follow_drone(reckoned.flight(), DroneSource::reckoned);
}

// The argument goes unused, since show_connected_drone() reads the flight from practice_watch
// itself.
void FlightViewPresenter::show_practice_flight(const DroneFlight&) {
    if (session.is_connected() && session.is_practice() && !rehearsal.is_running())
        show_connected_drone();
}

void FlightViewPresenter::show_rehearsal_flight(const DroneFlight& flight) {
    // Drops an update that arrives after the connected drone has taken the view back.
    if (!rehearsal.is_running() && !showing_rehearsal)
        return;
    showing_rehearsal = true;
    execution.follow_drone(flight, DroneSource::measured);
}

void FlightViewPresenter::reckon_command(quint64, const QString& cmd) {
    if (session.is_practice() || cmd == internal_delay_cmd)
        return;
    // Reckoned during a rehearsal too, or the position shown afterwards would lack these commands.
    reckoned.take(cmd, ReckonedDrone::Clock::now());
    if (!rehearsal.is_running())
        show_connected_drone();
}

void FlightViewPresenter::reckon_emergency() {
    if (session.is_practice())
        return;
    reckoned.stop(ReckonedDrone::Clock::now());
    if (!rehearsal.is_running())
        show_connected_drone();
}
