#include "fly/fly_run.h"

#include "coding/command_list.h"
#include "coding/run_estimate.h"
#include "commands/countdown.h"
#include "flight/flight_session.h"

using namespace Qt::StringLiterals;

FlyOptions parse_fly_arguments(const QStringList& arguments) {
    FlyOptions options;
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        const auto value = [&](const QString& name) -> std::optional<QString> {
            if (arg.startsWith(name + u'='))
                return arg.mid(name.size() + 1);
            if (i + 1 < arguments.size())
                return arguments.at(++i);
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
                options.lang = lang->toUpper();
                if (!language_codes().contains(options.lang))
                    options.error = u"unknown language: "_s + *lang + u" (KO, EN, ZH, JA or VI)"_s;
            }
        } else if (arg.startsWith(u'-') && arg != u"-"_s) {
            options.error = u"unknown option: "_s + arg;
        } else {
            files.append(arg);
        }
        if (!options.error.isEmpty())
            return options;
    }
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
    return u"Usage: keldro-fly --port PORT [--lang CODE] FILE\n"
           "       keldro-fly --dry-run [--lang CODE] FILE\n"
           "Flies a saved command list (.kdr) through the drone's radio controller on PORT, one item after\n"
           "the other: send, count down, read the answer, settle three seconds.\n"
           "\n"
           "Options:\n"
           "  --port PORT   the controller's serial port (COM3, /dev/ttyUSB0, ...), or simulator for the\n"
           "                practice controller inside the program\n"
           "  --dry-run     print the list with the time each item takes and the total; no port\n"
           "  --lang CODE   language of the messages: KO, EN, ZH, JA or VI (default: the locale)\n"
           "  -h, --help    print this help and exit\n"
           "  -V, --version print the version and exit\n"
           "\n"
           "Ctrl-C sends the emergency stop at once.\n"
           "Exit status: 0 completed, 1 a command refused or unanswered, 2 bad usage or an unreadable file\n"
           "or port, 130 stopped by Ctrl-C.\n"_s;
}

QString dry_run_text(const QList<QueueItem>& items, const TextTable& d) {
    QString text;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const qint64 ms = estimate_item_ms(items.at(i));
        text += que_line_text(int(i + 1), items.at(i)) + u"  "_s + QString::number(ms) + u"ms\n"_s;
    }
    text += u"= "_s + format_estimate(estimate_run_ms(items), d) + u'\n';
    return text;
}

FlyRun::FlyRun(FlightSession& session, CommandList& list, const TextTable& d, std::FILE* out, bool terminal)
    : session(session), list(list), d(d), out(out), terminal(terminal) {
    connect(&session, &FlightSession::item_started, this, [this] { countdown_total = -1; });
    connect(&session, &FlightSession::countdown_shown, this, [this](qint64 remaining_ms) {
        if (countdown_total < 0)
            countdown_total = remaining_ms;
        if (!this->terminal) {
            if (remaining_ms == countdown_total || remaining_ms % 1000 == 0)
                print(u"   "_s + countdown_text(remaining_ms));
            return;
        }
        constexpr int width = 30;
        const int filled =
            countdown_total <= 0 ? width : int(width * (countdown_total - remaining_ms) / countdown_total);
        const QString bar = u"\r   ["_s + QString(filled, u'#') + QString(width - filled, u'.') + u"] "_s +
                            countdown_text(remaining_ms) + u"\033[K"_s;
        std::fputs(bar.toUtf8().constData(), this->out);
        std::fflush(this->out);
        bar_shown = true;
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
        if (item && item->cmd == internal_delay_cmd)
            print(que_line_text(int(index + 1), *item));
    });
    connect(&session, &FlightSession::log_line, this, [this](const QString& message, LogTag tag) {
        if (tag != LogTag::error && tag != LogTag::system)
            return;
        failed = failed || tag == LogTag::error;
        print(message);
    });
    connect(&session, &FlightSession::answer_refused, this, [this] { failed = true; });
    connect(&session, &FlightSession::link_lost, this, [this](const QString& error) {
        print(u"ERROR: "_s + error);
        emit finished(fly_refused);
    });
    connect(&session, &FlightSession::run_ended, this, [this](bool completed) {
        print(this->d.value(completed && !failed ? u"tm_done"_s : u"tm_stop"_s));
        emit finished(completed && !failed ? fly_completed : fly_refused);
    });
}

void FlyRun::start() {
    if (!session.start_run(d)) {
        print(d.value(u"tm_done"_s));
        QMetaObject::invokeMethod(
            this, [this] { emit finished(fly_completed); }, Qt::QueuedConnection);
    }
}

void FlyRun::interrupt() {
    session.send_emergency();
    emit finished(fly_interrupted);
}

void FlyRun::clear_bar() {
    if (!bar_shown)
        return;
    std::fputs("\r\033[K", out);
    bar_shown = false;
}

void FlyRun::print(const QString& line) {
    clear_bar();
    std::fputs((line + u'\n').toUtf8().constData(), out);
    std::fflush(out);
}
