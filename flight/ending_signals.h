#pragma once

#include <QObject>

#include <vector>

// Brings the signals that would end the program (a closed terminal, Ctrl-C, Ctrl-\, SIGTERM from the session
// or the system going down, …) to the event loop, so that a program flying the drone stops it before it ends.
// A signal that was ignored when the program started stays ignored: whoever started it (nohup, a background
// job) wants it to go on through that signal. SIGPIPE and SIGXFSZ are ignored: an output that fails must not end
// a flight. One object per program; on systems without such signals it never emits.
class EndingSignals : public QObject {
    Q_OBJECT

public:
    explicit EndingSignals(QObject* parent = nullptr);
    ~EndingSignals() override;

    // From now on the terminal's stop signals end the program too, rather than suspend it while the drone flies
    // on: Ctrl-Z (SIGTSTP), and SIGTTIN and SIGTTOU, which a background job gets when it reads the terminal or
    // writes to it. Once one has come the terminal's reads and writes no longer stop the program, so that it
    // can stop the drone and say so. Ignored from the start, they stay ignored.
    void end_on_stop_signals();

signals:
    // The first signal that came; later ones are not reported.
    void arrived(int signal_number);
};

// Every signal that ends the program unless it is caught; not the faults of the program itself (SIGSEGV and
// the like), after which nothing it holds can be trusted. Empty where there are no such signals.
std::vector<int> ending_signal_numbers();

// The terminal's stop signals: SIGTSTP, SIGTTIN and SIGTTOU. Empty where there are no such signals.
std::vector<int> stop_signal_numbers();

// The faults of the program itself: SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL. Empty where there are none.
std::vector<int> crash_signal_numbers();

// On a crash signal, sent by the program's own fault or by kill, the emergency stop goes to every controller the
// program has open (emergency_lines), by nothing but async-signal-safe calls; the signal then ends the program as
// it would have (a core dump, the status of death by that signal). Called once, at start.
void stop_controllers_on_crash();
