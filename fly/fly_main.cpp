#include "coding/command_file.h"
#include "coding/command_list.h"
#include "flight/flight_session.h"
#include "fly/fly_run.h"
#include "practice/port_choice.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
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

void on_interrupt(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(interrupt_pipe[1], &byte, 1);
}

// Ctrl-C reaches the run through the event loop: the handler only wakes it.
void watch_interrupts(FlyRun& run) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, interrupt_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(interrupt_pipe[0], QSocketNotifier::Read, &run);
    QObject::connect(notifier, &QSocketNotifier::activated, &run, [&run, notifier] {
        notifier->setEnabled(false);
        run.interrupt();
    });
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
#elif defined(Q_OS_WIN)
FlyRun* interrupt_target = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    if (FlyRun* run = interrupt_target)
        QMetaObject::invokeMethod(
            run, [run] { run->interrupt(); }, Qt::QueuedConnection);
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

std::optional<QList<QueueItem>> read_list(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        print_error(path + u": "_s + file.errorString());
        return std::nullopt;
    }
    if (file.size() > command_file_size_limit) {
        print_error(path + u": larger than 256 KiB, not a command list"_s);
        return std::nullopt;
    }
    const CommandFileContents contents = read_command_file(file.read(command_file_size_limit + 1));
    if (!contents.ok) {
        print_error(path + u": "_s + contents.error);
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
        print_error(options.port + u": "_s + error.text);
        return fly_usage;
    }
    FlyRun run(session, list, d, stdout, output_is_terminal());
    QObject::connect(&run, &FlyRun::finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    watch_interrupts(run);
    run.start();
    return app.exec();
}
