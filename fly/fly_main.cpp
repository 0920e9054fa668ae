/*
 * Entry point of the command-line program: it reads the arguments and the list file, then either
 * prints the dry run or opens the port and flies the list under the event loop. What goes wrong
 * before the flight returns from main directly with an exit status. Once the run has started,
 * FlyRun picks the status, and its finished signal ends the loop with it. Interrupts reach FlyRun
 * through that same loop.
 */
#include "coding/command_file.h"
#include "coding/command_list.h"
#include "flight/ending_signals.h"
#include "flight/flight_session.h"
#include "fly/fly_run.h"
#include "practice/port_choice.h"

#include <QCoreApplication>
#include <QLocale>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_UNIX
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
// A signal that would end the program reaches the run through the event loop; so do the terminal's stop signals,
// which would leave the drone flying unwatched and the port held.
void watch_interrupts(FlyRun& run) {
    auto* ending = new EndingSignals(&run);
    ending->end_on_stop_signals();
    QObject::connect(ending, &EndingSignals::arrived, &run,
                     [&run](int signal_number) { run.interrupt(signal_number); });
}
#elif defined(Q_OS_WIN)
// The console handler takes no argument of its own, so the run has to be found through a global.
FlyRun* interrupt_target = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    // Windows calls the handler on a separate thread; the queued call moves the interrupt to the
    // run's thread.
    if (FlyRun* run = interrupt_target)
        QMetaObject::invokeMethod(
            run, [run] { run->interrupt(SIGINT); }, Qt::QueuedConnection);
    // TRUE keeps the default handler from ending the process before the run has dealt with the
    // interrupt.
    return TRUE;
}

void watch_interrupts(FlyRun& run) {
    // Set before the handler is registered, so that the first event already finds its run.
    interrupt_target = &run;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}
#else
void watch_interrupts(FlyRun&) {}
#endif

// A terminal that takes the bar's escape codes: not one whose TERM is dumb or unset.
bool output_is_terminal() {
#ifdef Q_OS_UNIX
    const QByteArray term = qgetenv("TERM");
    return ::isatty(STDOUT_FILENO) == 1 && !term.isEmpty() && term != "dumb";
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
    stop_controllers_on_crash();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"keldro-fly"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(KELDRO_VERSION));

    const FlyOptions options = parse_fly_arguments(QCoreApplication::arguments());
    // Checked before help and version: a bad option after --help is still bad usage.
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
    // Returns before a port is touched, which is why the parser lets --dry-run go without one.
    if (options.dry_run) {
        std::fputs(dry_run_text(list.items(), d).toUtf8().constData(), stdout);
        return fly_completed;
    }

    FlightSession session(list);
    OpenError error;
    if (!session.open_link(options.port, &error, choose_port(options.port))) {
        print_error(port_refusal_text(d, options.port, error));
        return fly_usage;
    }
    // Declared after session and list, which it takes by reference, so it is destroyed before
    // them.
    FlyRun run(session, list, d, stdout, stderr, output_is_terminal(), options.on_failure);
    // Queued, so that the exit is handled inside exec(); QCoreApplication::exit has no effect
    // before the loop runs.
    QObject::connect(&run, &FlyRun::finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    // Comes before start, so that an interrupt has its way to the run when the first command goes
    // out.
    watch_interrupts(run);
    run.start();
    return app.exec();
}
