#pragma once

#include "i18n/language_table.h"

#include <QObject>

class CommandList;
class ConnectionPanel;
class ControlPad;
class ExecutionPanel;
class FlightSession;
class LanguagePresenter;
class ParameterPanel;
class RcFlightPresenter;
class Rehearsal;
enum class RunEnd;
enum class RunPhase;
struct ControlInputs;

// Runs of the command list and what the controls allow: the run and stop button, the running line, the mode
// buttons, and the one rule that enables the pad, the parameters, the emergency, run and clear buttons and
// Disconnect.
class RunPresenter : public QObject {
    Q_OBJECT

public:
    RunPresenter(FlightSession& flight, const Rehearsal& rehearsal, CommandList& list, ConnectionPanel& connection,
                 ControlPad& pad, ParameterPanel& parameters, ExecutionPanel& execution, RcFlightPresenter& rc_flight,
                 const LanguagePresenter& language, QObject* parent = nullptr);

    void handle_run_stop_click();
    void start_queue_execution();
    void reset_run_button_ui(bool completed = false);
    void show_item_started(qsizetype index);
    void show_item_ended(qsizetype index);
    void show_run_phase(RunPhase phase);
    // A command waits for the line to come back in step: the big timer says so.
    void show_waiting_for_controller(bool waiting);
    // The run ended; one that the controller ended leaves its line marked.
    void show_run_end(RunEnd why, qsizetype index);

    void update_button_states(bool enabled);
    // A list emptied or filled: the run button follows it while idle.
    void update_run_button();
    void set_exec_mode(bool is_immediate);
    // The end of a command or run: the controls come back, unless the device went away meanwhile.
    void hand_back_controls();
    void note_device_gone(bool gone) { device_gone = gone; }
    void relabel(const TextTable& d);

signals:
    // A run started or ended: the list's editing follows.
    void run_state_changed();

private:
    bool is_connected() const;
    ControlInputs control_inputs(bool enabled) const;

    FlightSession& flight;
    const Rehearsal& rehearsal;
    CommandList& list;
    ConnectionPanel& connection;
    ControlPad& pad;
    ParameterPanel& parameters;
    ExecutionPanel& execution;
    RcFlightPresenter& rc_flight;
    const LanguagePresenter& language;
    bool device_gone = false; // the controller went away after the last connect
    TextTable run_texts;      // a run's phases keep the language it started in
};
