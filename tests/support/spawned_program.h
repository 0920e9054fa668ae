#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <sys/types.h>

// A program the test starts, its standard output and error read through pipes, its input empty.
//
// Started with posix_spawn rather than QProcess: QProcess starts a program through a clone that shares the
// test's memory until the exec, which ThreadSanitizer's runtime takes for a fork of the test itself (it stops
// checking the test and ends it when the test next starts a thread). glibc's posix_spawn clones inside the C
// library, where the sanitizer does not step in.
class SpawnedProgram {
public:
    struct Finished {
        int exit_code = -1; // -1: killed by a signal, or still running at the deadline
        int end_signal = 0; // the signal that killed it, before the deadline; 0: none
        QString out;
        QString err;
    };

    SpawnedProgram(const QString& program, const QStringList& arguments);
    ~SpawnedProgram(); // kills the program if it still runs
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool is_started() const { return pid > 0; }
    pid_t process_id() const { return pid; }

    // Closes the reading end of the program's standard output, as a pager that quits does: the program's
    // later writes there fail. Its output is then not recorded.
    void close_output();

    // Reads the output until the program has ended; past timeout the program is killed.
    Finished wait_for_end(std::chrono::milliseconds timeout);

private:
    void reap(int* status);

    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    bool reaped = false;
};
