#pragma once

#include "commands/queue_item.h"
#include "flight/timing.h"
#include "i18n/language_table.h"
#include "link/port_device.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

class CommandList;
class FlightSession;

// What keldro-fly does when a run ends unfinished with the drone in the air.
enum class OnFailure { land, none };

// What the command line asks for.
struct FlyOptions {
    QString port;
    QString file;
    QString lang; // empty: from the locale
    bool dry_run = false;
    bool help = false;
    bool version = false;
    OnFailure on_failure = OnFailure::land;
    QString error; // bad usage, when set
};

enum FlyExit { fly_completed = 0, fly_refused = 1, fly_usage = 2 };

// Ended by a signal: the status a shell gives a program that the signal killed.
constexpr int fly_signal_exit(int signal_number) {
    return 128 + signal_number;
}

FlyOptions parse_fly_arguments(const QStringList& arguments);
QString fly_usage_text();

// Why the port could not be opened: what happened and what to do in the language of d, or "port PORT: " and the
// system's words where there is nothing more to say.
QString port_refusal_text(const TextTable& d, const QString& port, const OpenError& error);

// The dry run: one line per item with the time it will take, then the total.
QString dry_run_text(const QList<QueueItem>& items, const TextTable& d);

// The countdown on a terminal line that is columns wide: "   [######........................] 1500ms", the bar as
// wide as fits up to 30, or the countdown alone where no bar fits, always narrower than the line so that it never
// wraps. columns 0 or less: unknown, taken as 80.
QString countdown_bar_text(qint64 total_ms, qint64 remaining_ms, int columns);

// What stopped the drone, as keldro-fly's emergency line names it: the key when a key sends the signal
// ("Ctrl-Z, SIGTSTP"), else the signal's name ("SIGTERM").
QString stop_cause_text(int signal_number);

// Flies a list on a session and prints what happens: one line per item (number, description, answer),
// the countdown as a bar fitted to the terminal's width on a terminal or as plain lines elsewhere; errors and the
// verdict of a failed run on err. An output that closes under the run does not end the flight. A run that ends
// unfinished while the drone may be airborne (the session's rule: from a written take-off until a confirmed
// landing) is followed by one land, unless on_failure is none.
class FlyRun : public QObject {
    Q_OBJECT

public:
    FlyRun(FlightSession& session, CommandList& list, const TextTable& d, std::FILE* out, std::FILE* err, bool terminal,
           OnFailure on_failure);

    // Starts the run; finished(code) follows.
    void start();
    // Ctrl-C, Ctrl-Z or another signal that ends the program: the emergency stop at once, its line naming the
    // signal, then finished(fly_signal_exit(signal_number)).
    void interrupt(int signal_number);

signals:
    void finished(int exit_code);

private:
    // What a line the session's news makes is: a step of the flight (a command sent, an answer), a late answer
    // dropped, a wait for the controller, or a failure.
    enum class Told { progress, late_answer, notice, failure };

    void tell(const QString& message, Told what);
    void conclude(bool completed);
    void land();
    void end_landing();
    void finish(int exit_code);
    void print(const QString& line);
    void print_error(const QString& line);
    void write_out(const QString& text);
    void clear_bar();

    FlightSession& session;
    CommandList& list;
    TextTable d;
    std::FILE* out;
    std::FILE* err;
    bool terminal;
    OnFailure on_failure;
    bool failed = false;
    bool landing = false;
    bool land_unanswered = false;
    bool link_gone = false;
    bool concluded = false;
    bool ending = false;
    bool out_closed = false;
    bool bar_shown = false;
    qint64 countdown_total = -1;
    QString stop_cause; // what sent the emergency stop
};
