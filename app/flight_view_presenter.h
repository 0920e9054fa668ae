#pragma once

#include "flight/reckoned_drone.h"

#include <QObject>

class ExecutionPanel;
class FlightSession;
class PracticeDroneWatch;

// The drone in the flight view while connected: the practice drone where it is, or, with a controller that tells
// no position, where the commands sent put it.
class FlightViewPresenter : public QObject {
    Q_OBJECT

public:
    FlightViewPresenter(FlightSession& session, PracticeDroneWatch& practice_watch, ExecutionPanel& execution,
                        QObject* parent = nullptr);

    const ReckonedDrone& reckoned_drone() const { return reckoned; }

private:
    void show_connection(bool connected);
    void show_practice_flight(const DroneFlight& flight);
    void reckon_command(const QString& cmd);
    void reckon_emergency();

    FlightSession& session;
    PracticeDroneWatch& practice_watch;
    ExecutionPanel& execution;
    ReckonedDrone reckoned;
};
