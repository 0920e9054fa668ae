#include "coding/command_file.h"
#include "coding/command_list.h"
#include "flight/flight_session.h"
#include "fly/fly_run.h"
#include "practice/port_choice.h"

#include <QCoreApplication>
#include <QLocale>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

void print_error(const QString& text) {
    std::fputs(("keldro-fly: "_L1 + text + u'\n').toUtf8().constData(), stderr);
}

#ifdef Q_OS_UNIX
int interrupt_pipe[2] = {-1, -1};

void on_interrupt(int signal_number) {
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const auto written = ::write(interrupt_pipe[1], &byte, 1);
    errno = saved_errno;
}

// Every signal that ends the program unless it is caught. SIGPIPE and SIGXFSZ are not among them: an output
// that fails must not end a flight. Nor are the faults of the program itself (SIGSEGV and the like), after
// which nothing it holds can be trusted.
std::vector<int> terminating_signals() {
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

// A signal reaches the run through the event loop: the handler only passes its number on.
void watch_interrupts(FlyRun& run) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, interrupt_pipe) != 0)
        return;
    // A burst of signals must never block the handler.
    ::fcntl(interrupt_pipe[1], F_SETFL, ::fcntl(interrupt_pipe[1], F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(interrupt_pipe[0], QSocketNotifier::Read, &run);
    QObject::connect(notifier, &QSocketNotifier::activated, &run, [&run, notifier] {
        unsigned char signal_number = 0;
        if (::read(interrupt_pipe[0], &signal_number, 1) != 1)
            return;
        notifier->setEnabled(false);
        run.interrupt(signal_number);
    });
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : terminating_signals()) {
        // One ignored from the start stays so: whoever started the program (nohup, a script's background
        // job) wants it to fly on through that signal.
        struct sigaction inherited {};
        if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN)
            sigaction(signal_number, &action, nullptr);
    }
}
#elif defined(Q_OS_WIN)
FlyRun* interrupt_target = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    if (FlyRun* run = interrupt_target)
        QMetaObject::invokeMethod(
            run, [run] { run->interrupt(SIGINT); }, Qt::QueuedConnection);
    return TRUE;
}

void watch_interrupts(FlyRun& run) {
    interrupt_target = &run;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}
#else
void watch_interrupts(FlyRun&) {}
#endif

bool output_is_terminal() {
#ifdef Q_OS_UNIX
    return ::isatty(STDOUT_FILENO) == 1;
#else
    return false;
#endif
}

// Read as the window reads it: a pipe or a device is refused rather than waited on.
std::optional<QList<QueueItem>> read_list(const QString& path) {
    const CommandFileContents contents = read_command_file_at(path);
    if (!contents.ok) {
        print_error(u"file "_s + path + u": "_s + contents.error);
        return std::nullopt;
    }
    return contents.items;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"keldro-fly"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(KELDRO_VERSION));

    const FlyOptions options = parse_fly_arguments(QCoreApplication::arguments());
    if (!options.error.isEmpty()) {
        print_error(options.error);
        std::fputs(fly_usage_text().toUtf8().constData(), stderr);
        return fly_usage;
    }
    if (options.help) {
        std::fputs(fly_usage_text().toUtf8().constData(), stdout);
        return fly_completed;
    }
    if (options.version) {
        std::puts("keldro-fly " KELDRO_VERSION);
        return fly_completed;
    }

    const QString lang = options.lang.isEmpty() ? detect_language(QLocale().name()) : options.lang;
    const TextTable& d = language_table()[lang];
    const auto items = read_list(options.file);
    if (!items)
        return fly_usage;
    CommandList list;
    list.replace(*items);
    list.rewrite_descriptions(d);
    if (options.dry_run) {
        std::fputs(dry_run_text(list.items(), d).toUtf8().constData(), stdout);
        return fly_completed;
    }

    FlightSession session(list);
    OpenError error;
    if (!session.open_link(options.port, &error, choose_port(options.port))) {
        print_error(u"port "_s + options.port + u": "_s + error.text);
        return fly_usage;
    }
    FlyRun run(session, list, d, stdout, stderr, output_is_terminal(), options.on_failure);
    QObject::connect(&run, &FlyRun::finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    watch_interrupts(run);
    run.start();
    return app.exec();
}
