/*
 * Runs a program on a pseudo-terminal of its own, with the test at the master end as keyboard and
 * screen. The constructor prepares the terminal completely before the spawn and returns early when
 * a step fails. Output is gathered by read_some into shown, which wait_for_output searches and
 * wait_for_end goes on filling. The closing of the terminal is taken as the end of the program,
 * which is then reaped; the destructor kills and reaps one that was not.
 */
#include "tests/support/terminal_program.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The test's environment with TERM as asked.
std::vector<QByteArray> environment_with_term(const QByteArray& term) {
    std::vector<QByteArray> entries;
    for (char** entry = environ; *entry; ++entry) {
        // The equals sign is part of the comparison: TERM=xterm is dropped, while TERMINFO=/x is
        // kept.
        if (std::strncmp(*entry, "TERM=", 5) != 0)
            entries.emplace_back(*entry);
    }
    // With an empty term the program gets no TERM at all.
    if (!term.isEmpty())
        entries.push_back("TERM=" + term);
    return entries;
}

bool set_tostop(const char* slave_path) {
    // O_NOCTTY keeps this terminal from becoming the test's own controlling one.
    const int slave = ::open(slave_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return false;
    termios settings{};
    bool done = ::tcgetattr(slave, &settings) == 0;
    // With TOSTOP set, a background process group that writes to the terminal is sent SIGTTOU,
    // which stops it by default.
    settings.c_lflag |= TOSTOP;
    done = done && ::tcsetattr(slave, TCSANOW, &settings) == 0;
    ::close(slave);
    return done;
}

} // namespace

TerminalProgram::TerminalProgram(const QString& program, const QStringList& arguments, const Options& options) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return;
    // ptsname returns a static buffer that a later call overwrites, so the path is copied.
    const QByteArray slave_path = ::ptsname(master);
    // Set before the program starts, so that it finds the right size at its first look.
    if (!resize(options.columns, options.rows))
        return;
    if (options.stop_background_writes && !set_tostop(slave_path.constData()))
        return;

    const QByteArray path = program.toLocal8Bit();
    std::vector<QByteArray> texts{path};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environment = environment_with_term(options.term);
    // argv and envp point into texts and environment, which must both stay unchanged until the
    // spawn.
    std::vector<char*> envp;
    for (QByteArray& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // In a new session the first terminal opened becomes the controlling one.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened without O_NOCTTY, so it can become the controlling terminal. Output and error are
    // copies of this one descriptor.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slave_path.constData(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all_signals;
    sigset_t no_signals;
    sigfillset(&all_signals);
    sigdelset(&all_signals, SIGKILL);
    sigdelset(&all_signals, SIGSTOP);
    sigemptyset(&no_signals);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    // The new session is made before the file actions run, so the program already leads it when it
    // opens the terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // posix_spawnp looks up a name without a slash in PATH.
    if (::posix_spawnp(&pid, path.constData(), &actions, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

TerminalProgram::~TerminalProgram() {
    if (is_started() && !reaped) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (master >= 0)
        ::close(master);
}

bool TerminalProgram::resize(int columns, int rows) {
    // winsize takes the rows first: resize(80, 24) sets 24 rows and 80 columns.
    const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    return master >= 0 && ::ioctl(master, TIOCSWINSZ, &size) == 0;
}

bool TerminalProgram::type(const QByteArray& bytes) {
    // A write that takes only part of the bytes counts as failed.
    return master >= 0 && ::write(master, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

// False means the terminal has closed or failed. A time-out or an interrupted call gives true with
// nothing added, so callers keep their own deadline.
bool TerminalProgram::read_some(std::chrono::milliseconds timeout) {
    pollfd fd{master, POLLIN, 0};
    const int ready = ::poll(&fd, 1, int(timeout.count()));
    if (ready < 0)
        return errno == EINTR;
    if (ready == 0)
        return true;
    char buffer[4096];
    const ssize_t count = ::read(master, buffer, sizeof buffer);
    if (count > 0)
        shown.append(buffer, count);
    // EIO: the last program that had the terminal open has closed it.
    return count > 0 || (count < 0 && errno == EINTR);
}

bool TerminalProgram::wait_for_output(const QByteArray& text, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    // The search covers all of shown, so text that came before the call matches at once, and text
    // split over two reads is found.
    while (!shown.contains(text)) {
        if (deadline.hasExpired() || !read_some(std::chrono::milliseconds(deadline.remainingTime())))
            return false;
    }
    return true;
}

int TerminalProgram::wait_for_end(std::chrono::milliseconds timeout) {
    if (!is_started())
        return -1;
    const QDeadlineTimer deadline(timeout);
    bool open = true;
    // Reading goes on to the end, because a program whose output nobody takes can block on a full
    // terminal and never finish.
    while (open && !deadline.hasExpired())
        open = read_some(std::chrono::milliseconds(deadline.remainingTime()));
    // Still open means the deadline has passed; without the kill, waitpid could wait for ever.
    if (open)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
    // An exit with 3 in time gives 3; death by a signal or a kill at the deadline gives -1.
    return !open && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
