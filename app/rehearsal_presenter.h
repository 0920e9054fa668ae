#pragma once

#include "window/log_line.h"

#include <QObject>
#include <QString>

class ExecutionPanel;
class FlightSession;
class LanguagePresenter;
class RcFlightPresenter;
class Rehearsal;
class RunPresenter;
enum class RehearsalEnd;

// The rehearse button and what a rehearsal shows: the running line and the refused one in the list, the
// countdown on the big timer, a line in the log at its start and its end. The controls are those of a run, for
// the rehearsal's time; the controller the program is connected to hears nothing of it.
class RehearsalPresenter : public QObject {
    Q_OBJECT

public:
    RehearsalPresenter(Rehearsal& rehearsal, const FlightSession& flight, ExecutionPanel& execution, RunPresenter& runs,
                       RcFlightPresenter& rc_flight, const LanguagePresenter& language, QObject* parent = nullptr);

    // Starts a rehearsal at the speed chosen beside the button, or stops the one under way.
    void handle_rehearse_click();
    // The emergency stop: the rehearsal's drone drops where it is.
    void emergency_stop();

signals:
    void log_line(const QString& message, LogTag tag);
    // A rehearsal started or ended: the list's editing follows.
    void rehearsal_state_changed();

private:
    void start();
    void show_refusal(qsizetype index, const QString& answer);
    void show_end(RehearsalEnd end);

    Rehearsal& rehearsal;
    const FlightSession& flight;
    ExecutionPanel& execution;
    RunPresenter& runs;
    RcFlightPresenter& rc_flight;
    const LanguagePresenter& language;
};
