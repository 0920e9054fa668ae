/*
 * Turns the signals of a flight session into terminal output and one exit status, next to the text
 * helpers the command line needs. FlyRun's constructor connects the signals, start begins the run,
 * and what happens is printed as it arrives. The end of the run or the loss of the link leads to
 * conclude, which decides once and may send a closing land that end_landing finishes. The ways out
 * meet in finish, which emits finished a single time; interrupt goes there straight after the
 * emergency stop.
 */
#include "fly/fly_run.h"

#include "coding/command_list.h"
#include "coding/run_estimate.h"
#include "commands/composition.h"
#include "commands/countdown.h"
#include "flight/flight_session.h"
#include "link/answer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

using namespace Qt::StringLiterals;

// Reads from left to right and returns at the first error, so a later mistake is not reported.
// File names are only gathered in the loop; their number and the missing port are judged after it.
FlyOptions parse_fly_arguments(const QStringList& arguments) {
    FlyOptions options;
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // An option that follows, or nothing at all, is not the value: "--port --dry-run x.kdr" is bad usage,
        // not a port named --dry-run.
        const auto value = [&](const QString& name) -> std::optional<QString> {
            // Takes both spellings: --port=COM3 yields the text after the equals sign, while
            // --port COM3 moves i forward so that the loop does not take COM3 for a file. An empty
            // value, as in --port=, is an error.
            QString given;
            if (arg.startsWith(name + u'='))
                given = arg.mid(name.size() + 1);
            else if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(u'-'))
                given = arguments.at(++i);
            if (!given.isEmpty())
                return given;
            options.error = name + u" needs a value"_s;
            return std::nullopt;
        };
        if (arg == u"--help"_s || arg == u"-h"_s) {
            options.help = true;
        } else if (arg == u"--version"_s || arg == u"-V"_s) {
            options.version = true;
        } else if (arg == u"--dry-run"_s) {
            options.dry_run = true;
        } else if (arg == u"--port"_s || arg.startsWith(u"--port="_s)) {
            if (const auto port = value(u"--port"_s))
                options.port = *port;
        } else if (arg == u"--lang"_s || arg.startsWith(u"--lang="_s)) {
            if (const auto lang = value(u"--lang"_s)) {
                // Upper case lets "en" match EN; the error message below still shows the code as
                // it was typed.
                options.lang = lang->toUpper();
                if (!language_codes().contains(options.lang))
                    options.error = u"unknown language: "_s + *lang + u" (KO, EN, ZH, JA or VI)"_s;
            }
        } else if (arg == u"--on-failure"_s || arg.startsWith(u"--on-failure="_s)) {
            if (const auto action = value(u"--on-failure"_s)) {
                if (*action == u"land"_s)
                    options.on_failure = OnFailure::land;
                else if (*action == u"none"_s)
                    options.on_failure = OnFailure::none;
                else
                    options.error = u"unknown --on-failure: "_s + *action + u" (land or none)"_s;
            }
        } else if (arg.startsWith(u'-') && arg != u"-"_s) {
            options.error = u"unknown option: "_s + arg;
        } else {
            // A lone "-" arrives here too and is kept as a file name.
            files.append(arg);
        }
        if (!options.error.isEmpty())
            return options;
    }
    // These two need neither a file nor a port, so the checks below are skipped.
    if (options.help || options.version)
        return options;
    if (files.size() != 1)
        options.error = files.isEmpty() ? u"no command list file given"_s : u"give one command list file"_s;
    else if (options.port.isEmpty() && !options.dry_run)
        options.error = u"no port given (--port PORT), or --dry-run"_s;
    if (!files.isEmpty())
        options.file = files.constFirst();
    return options;
}

QString fly_usage_text() {
    return u"Usage: keldro-fly --port PORT [--lang CODE] [--on-failure land|none] FILE\n"
           "       keldro-fly --dry-run [--lang CODE] FILE\n"
           "Flies a saved command list (.kdr) through the drone's radio controller on PORT, one item after\n"
           "the other: send, count down, read the answer, settle three seconds.\n"
           "\n"
           "Options:\n"
           "  --port PORT        the controller's serial port (COM3, /dev/ttyUSB0, ...), or simulator for\n"
           "                     the practice controller inside the program\n"
           "  --dry-run          print the list with the time each item takes and the total; no port\n"
           "  --lang CODE        language of the messages: KO, EN, ZH, JA or VI (default: the locale)\n"
           "  --on-failure WHAT  when the run ends unfinished (a command refused or unanswered) after a\n"
           "                     take-off: land (the default) sends land once; none leaves the drone as it is\n"
           "  -h, --help         print this help and exit\n"
           "  -V, --version      print the version and exit\n"
           "\n"
           "Ctrl-C, closing the terminal and every other signal that ends the program send the emergency\n"
           "stop first; while the list flies, so do Ctrl-Z and a background job's SIGTTIN and SIGTTOU, rather\n"
           "than suspend it. A closed output (keldro-fly ... | head) does not end the flight. TERM=dumb, or a\n"
           "pipe, shows the countdown as plain lines.\n"
           "Exit status: 0 completed, 1 a command refused or unanswered or the link lost, 2 bad usage or\n"
           "an unreadable file or port, 128+N ended by signal N (130 Ctrl-C, 129 hang-up, 143 SIGTERM,\n"
           "148 Ctrl-Z).\n"_s;
}

QString port_refusal_text(const TextTable& d, const QString& port, const OpenError& error) {
    switch (error.kind) {
    case OpenError::Kind::in_use:
        // Without a process id the text can only say that the port is in use. The three values go
        // into one arg call, so a percent sign followed by a digit in a port or process name is
        // not filled in by a later one.
        if (error.holder_pid > 0)
            return d.value(u"port_in_use_by"_s).arg(port, error.holder_name, QString::number(error.holder_pid));
        return d.value(u"port_in_use"_s).arg(port);
    case OpenError::Kind::not_serial_port:
        return d.value(u"port_not_serial"_s).arg(port);
    case OpenError::Kind::permission:
        return d.value(u"port_permission"_s).arg(port) + u" ("_s + error.text + u')';
    case OpenError::Kind::other:
        break;
    }
    return u"port "_s + port + u": "_s + error.text;
}

// Lines are numbered from 1, and the total comes from estimate_run_ms rather than from adding up
// the lines here.
QString dry_run_text(const QList<QueueItem>& items, const TextTable& d) {
    QString text;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const qint64 ms = estimate_item_ms(items.at(i));
        text += que_line_text(int(i + 1), items.at(i)) + u"  "_s + QString::number(ms) + u"ms\n"_s;
    }
    text += u"= "_s + format_estimate(estimate_run_ms(items), d) + u'\n';
    return text;
}

namespace {

// The width of the terminal out writes to; 0 when it has none or does not say.
int terminal_columns(std::FILE* out) {
#ifdef Q_OS_UNIX
    winsize size{};
    // The call fails when out is a pipe or a file; the 0 returned then makes countdown_bar_text
    // reckon with 80 columns.
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0)
        return size.ws_col;
#else
    Q_UNUSED(out);
#endif
    return 0;
}

} // namespace

QString countdown_bar_text(qint64 total_ms, qint64 remaining_ms, int columns) {
    constexpr qsizetype widest_bar = 30;
    constexpr qsizetype narrowest_bar = 5;
    const QString indent = u"   "_s;
    const QString countdown = countdown_text(remaining_ms);
    // The last column stays free: a character there leaves some terminals waiting to wrap.
    const qsizetype room = (columns > 0 ? columns : 80) - 1;
    // The 3 stands for the two brackets and the space after them. With a countdown text of 4
    // characters, 80 columns leave 79 - 3 - 4 - 3 = 69, cut to 30; 20 columns leave a bar of 9; 14
    // columns leave 3, too narrow, so the text stands alone.
    const qsizetype bar_width = std::min(widest_bar, room - indent.size() - countdown.size() - 3);
    if (bar_width < narrowest_bar) {
        if (indent.size() + countdown.size() <= room)
            return indent + countdown;
        // A number cut short would tell a wrong time.
        return countdown.size() <= room ? countdown : QString();
    }
    // A total of zero shows a full bar and avoids dividing by zero. Otherwise the share gone by is
    // rounded down: width 30 with 1000 of 3000 ms remaining fills 30 * 2000 / 3000 = 20. It relies
    // on remaining_ms lying between 0 and total_ms, as a negative count would not make a string.
    const qsizetype filled = total_ms <= 0 ? bar_width : bar_width * (total_ms - remaining_ms) / total_ms;
    return indent + u'[' + QString(filled, u'#') + QString(bar_width - filled, u'.') + u"] "_s + countdown;
}

QString stop_cause_text(int signal_number) {
    struct Named {
        int number;
        const char* name;
    };
    static const Named named[] = {
        {SIGINT, "Ctrl-C, SIGINT"},
        {SIGTERM, "SIGTERM"},
#ifdef Q_OS_UNIX
        {SIGQUIT, "Ctrl-\\, SIGQUIT"},
        {SIGTSTP, "Ctrl-Z, SIGTSTP"},
        {SIGTTIN, "SIGTTIN"},
        {SIGTTOU, "SIGTTOU"},
        {SIGHUP, "SIGHUP"},
        {SIGALRM, "SIGALRM"},
        {SIGUSR1, "SIGUSR1"},
        {SIGUSR2, "SIGUSR2"},
        {SIGPROF, "SIGPROF"},
        {SIGVTALRM, "SIGVTALRM"},
        {SIGXCPU, "SIGXCPU"},
#endif
#ifdef SIGIO
        {SIGIO, "SIGIO"},
#endif
#ifdef SIGPWR
        {SIGPWR, "SIGPWR"},
#endif
#ifdef SIGSTKFLT
        {SIGSTKFLT, "SIGSTKFLT"},
#endif
    };
    for (const Named& signal : named) {
        if (signal.number == signal_number)
            return QString::fromLatin1(signal.name);
    }
#ifdef SIGRTMIN
    // Tested at run time instead of listed in the table, because SIGRTMIN need not be a constant:
    // the C library may reserve some of these signals for itself. A signal found in neither place
    // is shown as its bare number.
    if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX)
        return u"SIGRTMIN+"_s + QString::number(signal_number - SIGRTMIN);
#endif
    return QString::number(signal_number);
}

FlyRun::FlyRun(FlightSession& session, CommandList& list, const TextTable& d, std::FILE* out, std::FILE* err,
               bool terminal, OnFailure on_failure)
    : session(session), list(list), d(d), out(out), err(err), terminal(terminal), on_failure(on_failure) {
    // -1 means that no countdown value has come yet for this item; the first one shown becomes the
    // total the bar is measured against.
    connect(&session, &FlightSession::item_started, this, [this] { countdown_total = -1; });
    connect(&session, &FlightSession::countdown_shown, this, [this](qint64 remaining_ms) {
        if (countdown_total < 0)
            countdown_total = remaining_ms;
        if (!this->terminal) {
            // Plain output gets the first value and the whole seconds only: a countdown from 2250
            // ms prints 2250, then 2000 and 1000, not every tick.
            if (remaining_ms == countdown_total || remaining_ms % 1000 == 0)
                print(u"   "_s + countdown_text(remaining_ms));
            return;
        }
        // The carriage return draws over the previous bar, and the escape code erases what a
        // longer one left behind. The width is asked for each time, so a resized window is
        // followed.
        write_out(u'\r' + countdown_bar_text(countdown_total, remaining_ms, terminal_columns(this->out)) + u"\033[K"_s);
        // write_out may just have found the output closed, and then there is no bar to clear.
        bar_shown = !out_closed;
    });
    connect(&session, &FlightSession::item_answered, this,
            [this](qsizetype index, const QString& answer, bool accepted) {
                const auto item = this->list.item(index);
                const QString shown = answer.isEmpty() ? u"-"_s : answer;
                print(que_line_text(int(index + 1), item.value_or(QueueItem{})) + u"  "_s + this->d.value(u"recv"_s) +
                      u": "_s + shown + (accepted ? QString() : u"  ✗"_s));
            });
    connect(&session, &FlightSession::item_ended, this, [this](qsizetype index) {
        const auto item = this->list.item(index);
        // Only pauses are printed here; the line of a command is printed together with its answer
        // by the handler above.
        if (item && item->cmd == internal_delay_cmd)
            print(que_line_text(int(index + 1), *item));
    });
    connect(&session, &FlightSession::command_sent, this,
            [this](quint64, const QString& cmd) { tell(this->d.value(u"send"_s) + u": "_s + cmd, Told::progress); });
    connect(&session, &FlightSession::command_answered, this,
            [this](quint64, const QString& cmd, const QString& answer, Verdict verdict) {
                if (!answer.isEmpty())
                    tell(answer_log_line(this->d.value(u"recv"_s), answer), Told::progress);
                if (verdict == Verdict::unanswered) {
                    // Takes the value of landing, so that an unanswered item of the run is not
                    // later reported as an unanswered land.
                    land_unanswered = landing;
                    tell(this->d.value(u"no_answer"_s).arg(cmd), Told::failure);
                }
            });
    connect(&session, &FlightSession::late_answers_dropped, this, [this](quint64, const DroppedAnswers& dropped) {
        tell(late_answer_log_line(this->d.value(u"late_answer"_s), dropped), Told::late_answer);
    });
    connect(&session, &FlightSession::waiting_for_controller, this, [this](bool waiting) {
        if (waiting)
            tell(this->d.value(u"wait_ctrl"_s), Told::notice);
    });
    connect(&session, &FlightSession::failed, this,
            [this](const QString& error) { tell(u"ERROR: "_s + error, Told::failure); });
    connect(&session, &FlightSession::emergency_sent, this,
            [this] { tell(this->d.value(u"fly_emergency"_s).arg(stop_cause), Told::failure); });
    // Prints nothing, since item_answered marks the refused line; it only keeps conclude from
    // calling the run completed.
    connect(&session, &FlightSession::answer_refused, this, [this] { failed = true; });
    connect(&session, &FlightSession::command_ended, this, [this] {
        // Commands of the run end with this signal too; the flag picks out the closing land.
        if (landing)
            end_landing();
    });
    // The loss and the end of the run come in either order; what follows is decided once both have had
    // their say.
    connect(&session, &FlightSession::link_lost, this, [this](const QString& error, DeviceFailure kind) {
        // Set at once, while conclude is queued, so a run end reported in the same pass is already
        // judged with the link gone.
        link_gone = true;
        if (!ending)
            print_error(u"ERROR: "_s + (kind == DeviceFailure::gone ? this->d.value(u"dev_gone"_s) : error));
        QMetaObject::invokeMethod(
            this, [this] { conclude(false); }, Qt::QueuedConnection);
    });
    connect(&session, &FlightSession::run_ended, this, [this](RunEnd why) {
        QMetaObject::invokeMethod(
            this, [this, completed = why == RunEnd::finished] { conclude(completed); }, Qt::QueuedConnection);
    });
}

void FlyRun::start() {
    // No run means no run_ended to wait for, so the finish is posted from here.
    if (!session.start_run()) {
        print(d.value(u"tm_done"_s));
        QMetaObject::invokeMethod(
            this, [this] { finish(fly_completed); }, Qt::QueuedConnection);
    }
}

void FlyRun::interrupt(int signal_number) {
    // Has to be set before send_emergency, because the emergency_sent handler puts it into its
    // message. finish comes last, since tell is silent once ending is set.
    stop_cause = stop_cause_text(signal_number);
    session.send_emergency();
    finish(fly_signal_exit(signal_number));
}

// What the session tells besides the items' answers: during the closing land all of it goes to err under the
// program's name; else a late answer and a wait go to out, and a failure to err, failing the run.
void FlyRun::tell(const QString& message, Told what) {
    if (ending)
        return;
    if (landing) {
        print_error(u"keldro-fly: "_s + message);
        return;
    }
    // Told::progress matches neither branch: while the list flies, the items' own lines already
    // show the commands and answers, and only the closing land prints it.
    if (what == Told::late_answer || what == Told::notice) {
        print(message);
    } else if (what == Told::failure) {
        failed = true;
        print_error(message);
    }
}

void FlyRun::conclude(bool completed) {
    // A lost link and the end of the run can each queue a call; the first one decides and the
    // second returns here. During the closing land the decision is left to end_landing. The
    // exchange stands last, so a call turned away by the other two flags does not use up the one
    // decision.
    if (ending || landing || std::exchange(concluded, true))
        return;
    // A run reported as finished still counts as failed when a failure was told on the way or the
    // link has gone.
    if (completed && !failed && !link_gone) {
        print(d.value(u"tm_done"_s));
        finish(fly_completed);
        return;
    }
    print_error(d.value(u"tm_stop"_s));
    // With the drone on the ground there is nothing to land or to warn about, so only the exit
    // status tells of the failure.
    if (!session.may_be_airborne()) {
        finish(fly_refused);
        return;
    }
    if (session.landing_owed() && !link_gone && on_failure == OnFailure::land) {
        land();
        return;
    }
    if (link_gone || !session.is_connected())
        print_error(u"keldro-fly: the link to the controller is lost: the drone may still be airborne"_s);
    else
        print_error(u"keldro-fly: --on-failure none: the drone is left as it is and may still be airborne"_s);
    finish(fly_refused);
}

// One land, its countdown shown like an item's; its answer, or the lack of one, goes to err.
void FlyRun::land() {
    print_error(u"keldro-fly: the run ended unfinished after a take-off: sending land"_s);
    // Set before fly, so that whatever the session signals while sending is already treated as
    // part of the landing. It is taken back below if the command could not be sent.
    landing = true;
    countdown_total = -1;
    if (!session.fly(compose_command(u"land"_s, false, 1.5, 0, 0, d))) {
        landing = false;
        print_error(u"keldro-fly: land could not be sent: the drone may still be airborne"_s);
        finish(fly_refused);
    }
}

void FlyRun::end_landing() {
    landing = false;
    // An interrupt during the landing has already chosen the exit status, so nothing more is
    // printed.
    if (ending)
        return;
    if (land_unanswered)
        print_error(u"keldro-fly: no answer to land"_s);
    if (session.may_be_airborne())
        print_error(u"keldro-fly: the drone may still be airborne"_s);
    // Even an accepted land ends with this status, because the list itself was not completed.
    finish(fly_refused);
}

void FlyRun::finish(int exit_code) {
    // The first exit code stands: after Ctrl-C has given 130, a conclude still in the queue cannot
    // change it. The flag is set before the signal goes out, which also silences tell from then
    // on.
    if (std::exchange(ending, true))
        return;
    emit finished(exit_code);
}

void FlyRun::clear_bar() {
    if (!bar_shown)
        return;
    // Reset before writing, because a failed write_out comes back here through print_error.
    bar_shown = false;
    write_out(u"\r\033[K"_s);
}

void FlyRun::print(const QString& line) {
    clear_bar();
    write_out(line + u'\n');
}

void FlyRun::print_error(const QString& line) {
    // The bar is on out while this line goes to err, but both usually share one terminal, where
    // the message would otherwise land on the bar.
    clear_bar();
    std::fputs((line + u'\n').toUtf8().constData(), err);
    std::fflush(err);
}

// The output may close under the run (a pager or head that quit, a terminal gone): the flight goes on
// without it, and says so once.
void FlyRun::write_out(const QString& text) {
    if (out_closed)
        return;
    // Flushed at each write: a bar has no line feed to push it out of the buffer, and a closed
    // output shows up now rather than at some later write.
    if (std::fputs(text.toUtf8().constData(), out) >= 0 && std::fflush(out) == 0)
        return;
    // errno is read first, before another library call can change it.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    // Both flags are set before print_error, which calls clear_bar and could otherwise try to
    // write to the closed output again.
    out_closed = true;
    bar_shown = false;
    print_error(u"keldro-fly: standard output: "_s + reason + u"; the flight goes on without it"_s);
}
