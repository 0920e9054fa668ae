#pragma once

#include "i18n/language_table.h"
#include "link/port_device.h"
#include "practice/drone_flight.h"
#include "window/log_line.h"

#include <QObject>
#include <QString>

class ActivityLogView;
class ConnectionPanel;
class Dialogs;
class FlightSession;
class LanguagePresenter;
class PracticeDroneWatch;
class QWidget;
class RcFlightPresenter;
class RunPresenter;

// The controller's link: the port entry and its list, Connect and Disconnect, a link lost under a flight, the
// practice drone's line, and the drone left behind: Disconnect and closing the window while it may be in the air
// ask to land it first or stop it, and an end with no one to ask stops it.
class ConnectionPresenter : public QObject {
    Q_OBJECT

public:
    ConnectionPresenter(QWidget* root, FlightSession& flight, PracticeDroneWatch& practice_watch,
                        ConnectionPanel& connection, ActivityLogView& activity_log, Dialogs& dialogs,
                        RunPresenter& controls, RcFlightPresenter& rc_flight, LanguagePresenter& language,
                        QObject* parent = nullptr);

    bool is_connected() const;
    void refresh_port();
    // Lists the ports again, keeping a port name the operator typed or chose; nothing while connected.
    void refresh_port_list();
    void toggle_serial();
    // Enter in the port entry.
    void connect_unless_connected();
    void on_link_lost(const QString& error, DeviceFailure kind);
    void show_practice_drone(const DroneMoment& moment);
    // The log warns as the practice drone's battery runs low, and says why the drone landed when it is empty.
    void show_practice_battery(BatteryLevel level);
    void show_connection_error();
    // Closing the window while a command or a run is under way: the operator stops the drone first, or stays.
    // While the drone may be in the air: he lands it first (the window closes once the landing is confirmed),
    // stops it, or stays. True to close now.
    bool settle_flight_before_closing();
    // The program ends with no one to ask: a drone under way or in the air is stopped before the port closes.
    void stop_flight_on_exit();
    void relabel(const TextTable& d);

private:
    // What waits for the landing asked for before the link goes.
    enum class Leaving { nothing, disconnect, close };

    // While the drone may be in the air, asks before leaving: true to leave now.
    bool settle_airborne_drone(Leaving leaving);
    void leave_once_landed();
    void connect_port();
    void disconnect_port();
    void show_connected(bool connected);
    void log(const QString& message, LogTag tag);

    QWidget* root;
    FlightSession& flight;
    PracticeDroneWatch& practice_watch;
    ConnectionPanel& connection;
    ActivityLogView& activity_log;
    Dialogs& dialogs;
    RunPresenter& controls;
    RcFlightPresenter& rc_flight;
    LanguagePresenter& language;
    Leaving after_landing = Leaving::nothing;
};
