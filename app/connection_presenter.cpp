#include "app/connection_presenter.h"

#include "app/language_presenter.h"
#include "app/product.h"
#include "app/rc_flight_presenter.h"
#include "app/run_presenter.h"
#include "flight/flight_session.h"
#include "practice/port_choice.h"
#include "practice/practice_drone_watch.h"
#include "window/activity_log_view.h"
#include "window/connection_panel.h"
#include "window/dialogs.h"

using namespace Qt::StringLiterals;

namespace {

// After a port refused for lack of permission a log line says how to get access: on Linux that means joining
// the group that owns the serial devices.
#ifdef Q_OS_LINUX
constexpr bool gives_permission_advice = true;
#else
constexpr bool gives_permission_advice = false;
#endif

// What went wrong in the operator's words and what to do. Where the window has no words of its own for it, the
// system's follow in brackets: "Could not connect to COM4. (Access is denied.)".
QString connect_failure_line(const TextTable& d, const QString& port, const OpenError& error) {
    switch (error.kind) {
    case OpenError::Kind::in_use:
        if (error.holder_pid > 0)
            return d[u"port_in_use_by"_s].arg(port, error.holder_name, QString::number(error.holder_pid));
        return d[u"port_in_use"_s].arg(port);
    case OpenError::Kind::not_serial_port:
        return d[u"port_not_serial"_s].arg(port);
    case OpenError::Kind::permission:
    case OpenError::Kind::other:
        break;
    }
    const bool advise = error.kind == OpenError::Kind::permission && gives_permission_advice;
    const QString words = d[advise ? u"port_permission"_s : u"conn_failed"_s].arg(port);
    return error.text.isEmpty() ? words : words + u" ("_s + error.text + u')';
}

// The fixed Korean line, then the same in the language in use with what to do.
QString connection_error_text(const TextTable& d) {
    return u"조종기 연결을 확인하십시오!\n"_s + d[u"conn_check"_s];
}

} // namespace

ConnectionPresenter::ConnectionPresenter(QWidget* root, FlightSession& flight, PracticeDroneWatch& practice_watch,
                                         ConnectionPanel& connection, ActivityLogView& activity_log, Dialogs& dialogs,
                                         RunPresenter& controls, RcFlightPresenter& rc_flight,
                                         LanguagePresenter& language, QObject* parent)
    : QObject(parent), root(root), flight(flight), practice_watch(practice_watch), connection(connection),
      activity_log(activity_log), dialogs(dialogs), controls(controls), rc_flight(rc_flight), language(language) {
    // Queued: the controls come back at the landing's end first, and a disconnect then takes them away again.
    connect(&flight, &FlightSession::command_ended, this, &ConnectionPresenter::leave_once_landed,
            Qt::QueuedConnection);
}

void ConnectionPresenter::log(const QString& message, LogTag tag) {
    activity_log.log(message, tag);
}

bool ConnectionPresenter::is_connected() const {
    return flight.is_connected();
}

void ConnectionPresenter::refresh_port() {
    if (!is_connected())
        connection.refresh_port();
}

// A controller plugged in while the window was in the background is in the list when the operator comes back.
void ConnectionPresenter::refresh_port_list() {
    if (!is_connected())
        connection.refresh_port_list();
}

void ConnectionPresenter::toggle_serial() {
    if (!is_connected())
        connect_port();
    else if (settle_airborne_drone(Leaving::disconnect))
        disconnect_port();
}

void ConnectionPresenter::connect_port() {
    OpenError error;
    const QString port = connection.port_name();
    if (!flight.open_link(port, &error, choose_port(port, &practice_watch))) {
        // Written first, so that it is there to read while the box is up.
        log(connect_failure_line(language.texts(), connection.port_name().trimmed(), error), LogTag::error);
        dialogs.show_error(root, u"Error"_s, u"Connect Failed"_s);
        return;
    }
    controls.note_device_gone(false);
    controls.update_button_states(true);
    connection.show_connected(true);
    language.relabel();
    if (flight.is_practice())
        log(language.texts()[u"pr_connected"_s], LogTag::system);
    log(u"KELDRO Corporation"_s, LogTag::welcome);
    log(product::maker_web_address, LogTag::welcome);
}

void ConnectionPresenter::disconnect_port() {
    const QString port = flight.port_name();
    flight.close_link();
    show_connected(false);
    log(language.texts()[u"conn_closed"_s].arg(port), LogTag::system);
}

void ConnectionPresenter::connect_unless_connected() {
    if (!is_connected())
        connect_port();
}

void ConnectionPresenter::show_connected(bool connected) {
    if (!connected) {
        practice_watch.forget();
        connection.show_practice_drone(std::nullopt);
    }
    controls.update_button_states(connected);
    connection.show_connected(connected);
    language.relabel();
}

void ConnectionPresenter::show_practice_drone(const DroneMoment& moment) {
    if (flight.is_practice())
        connection.show_practice_drone(moment);
}

// The controller went away under an open link: the session has ended what flew on it and disconnected; the
// panel follows as after the Disconnect button, and one line says what happened.
void ConnectionPresenter::on_link_lost(const QString& error, DeviceFailure kind) {
    controls.note_device_gone(true);
    show_connected(false);
    // A device that went away leaves the system nothing useful to add ("Inappropriate ioctl for device").
    const QString words = language.texts()[u"conn_lost"_s];
    log(kind == DeviceFailure::gone ? words : words + u" ("_s + error + u')', LogTag::error);
}

void ConnectionPresenter::show_practice_battery(BatteryLevel level) {
    if (flight.is_practice())
        log(practice_battery_log_line(language.texts(), level),
            level == BatteryLevel::low ? LogTag::system : LogTag::error);
}

void ConnectionPresenter::show_connection_error() {
    dialogs.show_error(root, u"Error"_s, connection_error_text(language.texts()));
}

bool ConnectionPresenter::settle_flight_before_closing() {
    if (!is_connected())
        return true;
    if (flight.is_idle())
        return settle_airborne_drone(Leaving::close);
    const TextTable& d = language.texts();
    if (!dialogs.ask_stop_and_close(root, u"Warning"_s, d[u"cl_flying"_s], d[u"cl_stop_close"_s], d[u"ed_cancel"_s]))
        return false;
    after_landing = Leaving::nothing; // a landing asked for before is cut short by the stop
    flight.send_emergency();
    return true;
}

// Landing first leaves nothing yet: the landing is flown as the Land button flies it, and its answer decides
// (leave_once_landed). An emergency stop that could not go out leaves nothing either: its failure is in the log.
bool ConnectionPresenter::settle_airborne_drone(Leaving leaving) {
    if (!is_connected() || !flight.may_be_airborne())
        return true;
    const TextTable& d = language.texts();
    const QString question = d[leaving == Leaving::close ? u"cl_airborne_close"_s : u"cl_airborne_disconnect"_s];
    switch (dialogs.ask_land_or_stop(root, u"Warning"_s, question,
                                     {d[u"cl_land_first"_s], d[u"cl_emergency_stop"_s], d[u"ed_cancel"_s]})) {
    case Dialogs::AirborneChoice::land_first:
        if (!flight.may_be_airborne())
            return true; // stopped while the question was up (the space bar): nothing is left to land
        if (rc_flight.fly_landing())
            after_landing = leaving;
        else
            log(d[u"cl_land_unconfirmed"_s], LogTag::error);
        return false;
    case Dialogs::AirborneChoice::emergency_stop:
        rc_flight.send_emergency();
        return !flight.may_be_airborne();
    case Dialogs::AirborneChoice::cancel:
        return false;
    }
    return false;
}

// The landing's command ended: once the controller confirmed it, the link goes or the window closes; otherwise
// the drone may still be up, and the operator decides again.
void ConnectionPresenter::leave_once_landed() {
    const Leaving leaving = std::exchange(after_landing, Leaving::nothing);
    if (leaving == Leaving::nothing)
        return;
    if (flight.may_be_airborne()) {
        log(language.texts()[u"cl_land_unconfirmed"_s], LogTag::error);
        return;
    }
    if (leaving == Leaving::close)
        root->close();
    else if (is_connected())
        disconnect_port();
}

void ConnectionPresenter::stop_flight_on_exit() {
    if (is_connected() && (!flight.is_idle() || flight.may_be_airborne()))
        flight.send_emergency();
}

void ConnectionPresenter::relabel(const TextTable& d) {
    connection.relabel(d, is_connected());
}
