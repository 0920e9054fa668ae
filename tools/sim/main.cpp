// keldro-controller-sim: a stand-in for the drone's radio controller on a pseudo-terminal, for flying
// programs without a drone and for showing a class what the controller receives and answers.

#include "flight/ending_signals.h"
#include "tools/sim/controller_simulator.h"
#include "tools/sim/sim_options.h"
#include "tools/sim/trace.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

std::mutex print_mutex;

// A closed output (the reader of a pipe gone) ends the program as SIGPIPE would, through the main thread's wait:
// blocked there, the signal the failed write raised stays with the thread that wrote.
void print_line(FILE* stream, const QString& text) {
    std::lock_guard lock(print_mutex);
    if ((std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stream) < 0 || std::fflush(stream) != 0) &&
        errno == EPIPE)
        ::kill(::getpid(), SIGPIPE);
}

QStringList arguments_of(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Only a new link: whatever is at the path already, another simulator's link or the user's own file, stays as it
// is. symlink() refuses an existing path itself, so nothing can slip in between a check and the creation.
bool make_link(const QString& link_path, const QString& device) {
    if (::symlink(QFile::encodeName(device).constData(), QFile::encodeName(link_path).constData()) == 0)
        return true;
    const int error = errno;
    const QString reason = error == EEXIST ? QStringLiteral("it exists already; remove it or choose another path")
                                           : QString::fromLocal8Bit(std::strerror(error));
    print_line(stderr, QStringLiteral("cannot create the link %1: %2").arg(link_path, reason));
    return false;
}

// The link goes only while it still leads to this simulator's terminal: someone may have pointed it elsewhere.
void remove_link(const QString& link_path, const QString& device) {
    const QByteArray path = QFile::encodeName(link_path);
    char target[4096];
    const ssize_t length = ::readlink(path.constData(), target, sizeof target);
    if (length > 0 && QByteArray(target, length) == QFile::encodeName(device))
        ::unlink(path.constData());
}

// Every signal that would end the program, so that the link goes before it ends; SIGPIPE too, which print_line
// passes on when the output is gone. One ignored from the start (nohup) stays ignored.
sigset_t termination_signals() {
    sigset_t set;
    sigemptyset(&set);
    std::vector<int> numbers = ending_signal_numbers();
    numbers.push_back(SIGPIPE);
    for (const int number : numbers) {
        struct sigaction inherited {};
        if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN)
            sigaddset(&set, number);
    }
    return set;
}

} // namespace

int main(int argc, char** argv) {
    const QStringList arguments = arguments_of(argc, argv);
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("keldro-controller-sim"))).fileName();
    const SimOptionsParse parse = parse_sim_options(arguments);
    if (parse.outcome == SimOptionsParse::Outcome::help) {
        print_line(stdout, sim_usage_text(program).trimmed());
        return 0;
    }
    if (parse.outcome == SimOptionsParse::Outcome::version) {
        print_line(stdout, QStringLiteral("keldro-controller-sim " KELDRO_VERSION));
        return 0;
    }
    if (parse.outcome == SimOptionsParse::Outcome::error) {
        print_line(stderr, QStringLiteral("%1: %2\nTry '%1 --help'.").arg(program, parse.error));
        return 2;
    }
    const SimOptions& options = parse.options;
    // Whoever reads the path starts elsewhere: keldro-fly in another directory, the window's port entry.
    const QString link_path = options.link_path.isEmpty() ? QString() : QFileInfo(options.link_path).absoluteFilePath();

    // Blocked before the simulator's thread starts, so that only sigwait() below receives them.
    const sigset_t termination = termination_signals();
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);
    std::optional<ControllerSimulator> simulator;
    try {
        simulator.emplace(options);
    } catch (const std::system_error& error) {
        print_line(stderr,
                   QStringLiteral("%1: no pseudo-terminal: %2").arg(program, QString::fromLocal8Bit(error.what())));
        return 1;
    }
    const QString device = simulator->device_path();
    if (!link_path.isEmpty() && !make_link(link_path, device))
        return 1;

    simulator->set_trace_sink([](const TraceEvent& event) {
        print_line(stdout, format_trace_line(event) + QStringLiteral("\n    ") + format_state_line(event.state));
    });
    print_line(stdout, QStringLiteral("device: %1").arg(device));
    if (!link_path.isEmpty())
        print_line(stdout, QStringLiteral("link: %1 -> %2").arg(link_path, device));
    print_line(stdout, QStringLiteral("Type %1 into the port entry, or give it to keldro-fly --port. Ctrl-C ends.")
                           .arg(link_path.isEmpty() ? device : link_path));
    print_line(stdout, QStringLiteral("    ") + format_state_line(simulator->drone()));

    int signal_number = 0;
    sigwait(&termination, &signal_number);
    // While the terminal is still ours: once closed, its number may go to another program at once.
    if (!link_path.isEmpty())
        remove_link(link_path, device);
    simulator.reset();
    return 0;
}
