#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <sys/types.h>

// A program the test starts on a terminal of its own, as a person starts it in a terminal window: a
// pseudo-terminal of the given size is its controlling terminal and its standard input, output and error, in a
// session of its own whose foreground it is. The test reads what the terminal shows and types into it.
class TerminalProgram {
public:
    struct Options {
        int columns = 80;
        int rows = 24;
        QByteArray term = "xterm";           // TERM; empty: unset
        bool stop_background_writes = false; // the terminal's tostop: a background job that writes gets SIGTTOU
    };

    TerminalProgram(const QString& program, const QStringList& arguments, const Options& options);
    ~TerminalProgram(); // kills the program if it still runs
    TerminalProgram(const TerminalProgram&) = delete;
    TerminalProgram& operator=(const TerminalProgram&) = delete;

    bool is_started() const { return pid > 0; }
    pid_t process_id() const { return pid; }

    // Resizes the terminal, as a person resizes its window; the program gets SIGWINCH.
    bool resize(int columns, int rows);

    // Types bytes into the terminal (0x1A is Ctrl-Z).
    bool type(const QByteArray& bytes);

    // Reads the terminal until what it showed holds text; false when timeout passes first.
    bool wait_for_output(const QByteArray& text, std::chrono::milliseconds timeout);

    // Everything the terminal showed so far, with its line ends (CR LF) as the terminal got them.
    QByteArray output() const { return shown; }

    // Reads the terminal until the program and everything it started have closed it, then returns the program's
    // exit code; -1 when a signal killed it or it was still running at the deadline (then it is killed).
    int wait_for_end(std::chrono::milliseconds timeout);

private:
    // Reads what is there within timeout; false once no program has the terminal open any more.
    bool read_some(std::chrono::milliseconds timeout);

    pid_t pid = -1;
    int master = -1;
    QByteArray shown;
    bool reaped = false;
};
