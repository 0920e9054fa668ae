#pragma once

#include "flight/reckoned_drone.h"

#include <QObject>

class ExecutionPanel;
class FlightSession;
class PracticeDroneWatch;
class Rehearsal;

// The drone in the flight view: the practice drone where it is, or, with a controller that tells no position,
// where the commands sent put it; during a rehearsal, the rehearsal's drone, which stays in view after its end
// until the connected drone is sent something.
class FlightViewPresenter : public QObject {
    Q_OBJECT

public:
    FlightViewPresenter(FlightSession& session, PracticeDroneWatch& practice_watch, Rehearsal& rehearsal,
                        ExecutionPanel& execution, QObject* parent = nullptr);

    const ReckonedDrone& reckoned_drone() const { return reckoned; }

private:
    void show_connection(bool connected);
    void show_connected_drone();
    void show_practice_flight(const DroneFlight& flight);
    void show_rehearsal_flight(const DroneFlight& flight);
    void reckon_command(quint64 job, const QString& cmd);
    void reckon_emergency();

    FlightSession& session;
    PracticeDroneWatch& practice_watch;
    Rehearsal& rehearsal;
    ExecutionPanel& execution;
    ReckonedDrone reckoned;
    bool showing_rehearsal = false;
};
