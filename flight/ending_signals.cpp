#include "flight/ending_signals.h"

#include "link/emergency_lines.h"

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signal_pipe[2] = {-1, -1};

// Only what is safe inside a signal handler: the number goes down the pipe to the event loop.
void pass_on(int signal_number) {
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const auto written = ::write(signal_pipe[1], &byte, 1);
    errno = saved_errno;
}

// A background job's write to the terminal is cut short by SIGTTOU and tried again once the handler returns: while
// the signal is caught that would go on for ever, so after the first one it is ignored, and the write goes
// through. SIGTTIN and SIGTSTP likewise, so that none comes between the program and its last words.
void pass_on_and_ignore(int signal_number) {
    pass_on(signal_number);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int stop_signal : {SIGTSTP, SIGTTIN, SIGTTOU})
        sigaction(stop_signal, &ignore, nullptr);
}

void catch_signals(const std::vector<int>& signal_numbers, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : signal_numbers) {
        struct sigaction inherited {};
        if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN)
            sigaction(signal_number, &action, nullptr);
    }
}

// The command as the session writes it, ended by its carriage return.
constexpr char crash_stop_line[] = "emergency\r";

// SA_RESETHAND has put back the default action. The signal, held back while this runs, ends the program as this
// returns; a fault of the program's own comes back with the instruction that caused it.
void stop_and_die(int signal_number) {
    emergency_lines::write_to_all(crash_stop_line, sizeof crash_stop_line - 1);
    ::raise(signal_number);
}

// Room to run on when the fault is a stack overflow.
alignas(16) char crash_stack[64 * 1024];

} // namespace

std::vector<int> crash_signal_numbers() {
    return {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
}

void stop_controllers_on_crash() {
    stack_t stack{};
    stack.ss_sp = crash_stack;
    stack.ss_size = sizeof crash_stack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = stop_and_die;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : crash_signal_numbers())
        sigaction(signal_number, &action, nullptr);
}

std::vector<int> ending_signal_numbers() {
    std::vector<int> caught{SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU};
#ifdef SIGIO
    caught.push_back(SIGIO);
#endif
#ifdef SIGPWR
    caught.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    caught.push_back(SIGSTKFLT);
#endif
    for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time)
        caught.push_back(real_time);
    return caught;
}

EndingSignals::EndingSignals(QObject* parent) : QObject(parent) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0)
        return;
    // A burst of signals must never block the handler.
    ::fcntl(signal_pipe[1], F_SETFL, ::fcntl(signal_pipe[1], F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        unsigned char signal_number = 0;
        if (::read(signal_pipe[0], &signal_number, 1) != 1)
            return;
        notifier->setEnabled(false);
        emit arrived(signal_number);
    });
    catch_signals(ending_signal_numbers(), pass_on);
}

EndingSignals::~EndingSignals() = default;

std::vector<int> stop_signal_numbers() {
    return {SIGTSTP, SIGTTIN, SIGTTOU};
}

void EndingSignals::end_on_stop_signals() {
    if (signal_pipe[1] >= 0)
        catch_signals(stop_signal_numbers(), pass_on_and_ignore);
}

#else

std::vector<int> ending_signal_numbers() {
    return {};
}

std::vector<int> stop_signal_numbers() {
    return {};
}

std::vector<int> crash_signal_numbers() {
    return {};
}

void stop_controllers_on_crash() {}

EndingSignals::EndingSignals(QObject* parent) : QObject(parent) {}

EndingSignals::~EndingSignals() = default;

void EndingSignals::end_on_stop_signals() {}

#endif
