#pragma once

#include "commands/composition.h"
#include "flight/timing.h"
#include "link/answer.h"
#include "link/port_device.h"
#include "practice/port_choice.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CommandList;
class CountdownTimer;
class QTimer;
class SerialLink;
struct QueueItem;
struct ReadResult;

// Where a run's item stands once its countdown is over.
enum class RunPhase {
    waiting_for_answer, // the controller has not answered yet
    settling,           // the answer was taken: the drone settles before the next item
};

// How the controller judged a command by its answer.
enum class Verdict {
    accepted,   // taken; every answer that came to "battery?" is, an empty line too
    refused,    // another answer
    unanswered, // nothing came within the read time-out (or, but for "battery?", only white space)
};

// Why a run ended.
enum class RunEnd {
    finished,  // every item was flown
    stopped,   // the run button's stop
    emergency, // the emergency stop
    refused,   // the controller did not take the item the run ended at: refused, unanswered or not understood
    link_lost, // the controller went away
};

// The one object that flies the drone: it holds the link to the controller, knows whether a command is in
// flight, whether a run is in progress and which item is running, and executes RC-mode commands and runs
// of the command list on the thread that owns it, driven by timers and the link's hand-offs. It never
// waits: every step ends in a timer or an answer that calls the next one.
//
// What happens is told through signals, and each program that shows it chooses its own words and colours; the ones that
// concern the panel of a run come only from the newest run, and the end of an RC-mode command only from the newest
// command. Each RC-mode command and each run is a job, numbered in the order started (job_started); what concerns
// the commands a job wrote carries its number, so that a program can word it as the job was started (in the
// language in use then).
class FlightSession : public QObject {
    Q_OBJECT

public:
    explicit FlightSession(CommandList& list, Timing timing = {}, QObject* parent = nullptr);
    ~FlightSession() override;

    // The link, to the device choice names (by default the serial port of that name). Opening replaces nothing:
    // the caller opens only while not connected.
    bool open_link(const QString& port_name, OpenError* error, const PortChoice& choice = {});
    // The operator's disconnect. A command in flight or a run goes on and finds the port gone.
    void close_link();
    bool is_connected() const;
    QString port_name() const;
    // Connected to the practice controller.
    bool is_practice() const;

    void set_rc_mode(bool rc_mode) { immediate_mode = rc_mode; }
    bool is_rc_mode() const { return immediate_mode; }

    bool command_in_flight() const; // an RC-mode command counts down or waits for its answer
    bool run_in_progress() const;
    bool is_idle() const { return !command_in_flight() && !run_in_progress(); }
    // The drone may be in the air: from the moment a take-off is written, whatever its answer, until a landing
    // ("land" or "off") is confirmed or the emergency stop has gone out. A lost link does not change it: the drone
    // flies on without one. A new link to the practice controller starts with its drone on the floor.
    bool may_be_airborne() const { return airborne; }
    // After a run that ended unfinished: a landing is owed when the drone may be airborne and the link is there to
    // send it. keldro-fly lands; the window tells the operator.
    bool landing_owed() const { return may_be_airborne() && is_connected(); }
    // A command waits until the line is back in step after an unanswered one (see SerialLink::is_out_of_step).
    bool is_waiting_for_controller() const { return !held.empty(); }
    // Nothing is pending: no command or run, not even a stopped one still waiting for its answer.
    bool is_quiet() const { return unfinished == 0; }
    // Commands and runs started and not yet ended.
    int unfinished_count() const { return unfinished; }
    // The item the run is at, or -1.
    qsizetype running_index() const;

    // RC mode: flies composed at once unless a gate refuses it (not connected, a command in flight, less
    // than 0.2 s since the last accepted press).
    bool fly(const Composition& composed);
    // Writes the emergency line at once, ends every countdown and settling pause, and hands the controls
    // back (controls_released). Does nothing while not connected.
    void send_emergency();
    // Runs the command list; false when not connected or the list is empty.
    bool start_run();
    // The run button in its stop role.
    void stop_run();

signals:
    // An RC-mode command or a run started; the signals below that concern it carry this number.
    void job_started(quint64 job);
    // A command went to the controller; in RC mode a pause is told too (cmd INTERNAL_DELAY).
    void command_sent(quint64 job, const QString& cmd);
    // The answer read for a command (white space stripped; empty when nothing came) and the verdict on it.
    void command_answered(quint64 job, const QString& cmd, const QString& answer, Verdict verdict);
    // Lines the controller sent before one of job's commands went out and nobody read: no answer to it, dropped.
    void late_answers_dropped(quint64 job, const DroppedAnswers& dropped);
    // A write or read that failed, or an answer that is not UTF-8. A write or read that failed ends the command
    // and the run goes on; an answer that is not UTF-8 ends the run like a refusal (answer_refused follows).
    void failed(const QString& error);
    // A command waits before it is written: the last one went unanswered, and its answer may still come (true);
    // the wait is over (false). The emergency stop never waits.
    void waiting_for_controller(bool waiting);
    void emergency_sent();
    // The operator stopped the newest run (stop_run); run_ended follows once the item under way has ended.
    void run_stopped();
    void run_phase_shown(RunPhase phase);
    // The countdown of an RC-mode command or a run item (with the counter shown).
    void countdown_shown(qint64 remaining_ms);
    // The controller did not take a command.
    void answer_refused();
    // The newest RC-mode command ended while no run is in progress.
    void command_ended();
    // After an emergency stop: the controls come back.
    void controls_released();
    void item_started(qsizetype index);
    void item_answered(qsizetype index, const QString& answer, bool accepted);
    void item_ended(qsizetype index);
    // The newest run ended; index is the item it ended at (the list's size once finished).
    void run_ended(RunEnd why, qsizetype index);
    void connection_changed(bool connected);
    // may_be_airborne() changed.
    void airborne_changed(bool may_be_airborne);
    // The controller disappeared; the session has closed the link already. error holds the system's words,
    // kind what the failure means.
    void link_lost(const QString& error, DeviceFailure kind);

private:
    struct Flight;
    struct Run;
    // A write held until the line is back in step, unless what it belongs to is gone meanwhile.
    struct Held {
        const SerialLink* on = nullptr;
        std::function<bool()> gone;
        std::function<void()> step;
    };

    void when_in_step(std::function<bool()> gone, std::function<void()> step);
    void release_held(const SerialLink* on);
    void release_gone_held();
    void release_held_if(const std::function<bool(const Held&)>& ready_now);
    void write_flight(const std::shared_ptr<Flight>& flight);
    void write_item(const std::shared_ptr<Run>& run, const QueueItem& item);

    void end_flight(const std::shared_ptr<Flight>& flight);
    void read_flight_answer(const std::shared_ptr<Flight>& flight);
    void judge_flight_answer(const std::shared_ptr<Flight>& flight, const ReadResult& read);

    bool is_newest(const Run& run) const;
    void next_item(const std::shared_ptr<Run>& run);
    void run_item(const std::shared_ptr<Run>& run, const QueueItem& item);
    void read_item_answer(const std::shared_ptr<Run>& run, const QString& cmd);
    void judge_item_answer(const std::shared_ptr<Run>& run, const QString& cmd, const ReadResult& read);
    void end_refused_run(const std::shared_ptr<Run>& run);
    void settle(const std::shared_ptr<Run>& run);
    void item_done(const std::shared_ptr<Run>& run);
    void end_lost_run(const std::shared_ptr<Run>& run);
    void end_run(const std::shared_ptr<Run>& run);
    void stop_newest_run(RunEnd why);

    void on_link_lost(const QString& error, DeviceFailure kind);
    quint64 start_job();
    void note_command_written(quint64 number, quint64 job);
    void log_late_answers(quint64 command, const QByteArray& first_line, int lines);
    void retire_link();
    void drop_retired_links_when_quiet();
    void later(std::function<void()> step);
    void note_written(const QString& cmd);
    void note_answered(const QString& cmd, Verdict verdict);
    void set_airborne(bool may_be);

    CommandList& list;
    Timing timing;
    std::shared_ptr<SerialLink> link;
    bool practice = false;                                  // the link leads to the practice controller
    std::vector<std::shared_ptr<SerialLink>> retired_links; // closed, with commands or runs still pending
    bool immediate_mode = true;
    // The job each of the last commands on the link belongs to (by the link's command number): their late answers
    // are told with it.
    std::deque<std::pair<quint64, quint64>> recent_commands;
    quint64 jobs_started = 0;

    std::shared_ptr<Flight> flight; // the newest RC-mode command
    quint64 flights_started = 0;
    qint64 last_press_ms = -1; // monotonic; the 0.2 s gate between accepted presses

    std::shared_ptr<Run> run; // the newest run
    quint64 runs_started = 0;
    int unfinished = 0; // commands and runs started and not yet ended
    bool airborne = false;
    std::vector<Held> held; // in the order held
};
