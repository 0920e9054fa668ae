/*
 * Starts a program with its output and error on two pipes and collects both until it ends. The
 * constructor leaves pid at -1 when a pipe or the spawn fails, and wait_for_end then returns its
 * defaults. Otherwise wait_for_end polls both pipes, closes each at its end of output, and reaps
 * the program, killing it first at the deadline. It is meant for one call per object, since
 * reaping gives up the process id. The destructor kills and reaps a program nobody waited for.
 */
#include "tests/support/spawned_program.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reads what is there; closes fd at the end of the output.
void drain(int& fd, QByteArray& into) {
    char buffer[4096];
    // Called after poll has reported an event, so this read does not wait. An interrupted read
    // leaves fd open for the next round.
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0)
        into.append(buffer, count);
    else if (count == 0 || errno != EINTR)
        close_fd(fd);
}

} // namespace

SpawnedProgram::SpawnedProgram(const QString& program, const QStringList& arguments) {
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec covers all four pipe ends; the copies dup2 makes at 1 and 2 do not carry it,
    // so the program keeps only those.
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
        return;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return;
    }
    const QByteArray path = program.toLocal8Bit();
    std::vector<QByteArray> texts{path};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    // The pointers lead into texts, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    // The program starts with every signal at its default and none blocked, whatever the test inherited.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all_signals;
    sigset_t no_signals;
    sigfillset(&all_signals);
    // The action of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set.
    sigdelset(&all_signals, SIGKILL);
    sigdelset(&all_signals, SIGSTOP);
    sigemptyset(&no_signals);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The test's own write ends are closed by now, so reading reaches the end once the program's
    // copies are gone.
    out_fd = out_pipe[0];
    err_fd = err_pipe[0];
}

SpawnedProgram::~SpawnedProgram() {
    if (is_started() && !reaped) {
        ::kill(pid, SIGKILL);
        reap(nullptr);
    }
    close_fd(out_fd);
    close_fd(err_fd);
}

void SpawnedProgram::close_output() {
    close_fd(out_fd);
}

SpawnedProgram::Finished SpawnedProgram::wait_for_end(std::chrono::milliseconds timeout) {
    Finished finished;
    if (!is_started())
        return finished;
    QByteArray out;
    QByteArray err;
    const QDeadlineTimer deadline(timeout);
    while ((out_fd >= 0 || err_fd >= 0) && !deadline.hasExpired()) {
        // poll ignores an entry whose descriptor is -1 and clears its revents, so one pipe can
        // close before the other.
        pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        if (::poll(fds, 2, int(deadline.remainingTime())) < 0 && errno != EINTR)
            break;
        // At the end of output a pipe can report POLLHUP without POLLIN, so any event leads to a
        // read.
        if (fds[0].revents != 0)
            drain(out_fd, out);
        if (fds[1].revents != 0)
            drain(err_fd, err);
    }
    const bool ended = out_fd < 0 && err_fd < 0;
    if (!ended)
        ::kill(pid, SIGKILL); // still running at the deadline
    int status = 0;
    reap(&status);
    // An exit with 3 gives 3 and signal 0; death by SIGTERM gives -1 and SIGTERM; a kill at the
    // deadline gives -1 and 0.
    finished.exit_code = WIFEXITED(status) && ended ? WEXITSTATUS(status) : -1;
    finished.end_signal = WIFSIGNALED(status) && ended ? WTERMSIG(status) : 0;
    finished.out = QString::fromUtf8(out);
    finished.err = QString::fromUtf8(err);
    return finished;
}

void SpawnedProgram::reap(int* status) {
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
}
