/*
 * Turns the command line into SimOptions, a request for help or for the version, or an error text.
 * Two tables tie option names to SimOptions fields through member pointers, so the loop handles
 * flags and bounded numbers without a branch for each name; --link is handled apart because its
 * value is text. Arguments are read left to right, and the first help, version or mistake ends the
 * reading. The usage text is written by hand and must be kept in step with the tables.
 */
#include "tools/sim/sim_options.h"

#include <algorithm>
#include <optional>

namespace {

// Both bounds are inclusive; parse_int() enforces them and the refusal message quotes them.
struct IntOption {
    const char* name;
    int SimOptions::*field;
    int min;
    int max;
};

// --wrong-every and --unplug-after start at 1 because 0 in their fields means never, which is had
// by leaving the option out.
const IntOption int_options[] = {
    {"--battery", &SimOptions::battery, 0, 100},
    {"--delay", &SimOptions::delay_ms, 0, 600000},
    {"--wrong-every", &SimOptions::wrong_every, 1, 1000000},
    {"--unplug-after", &SimOptions::unplug_after, 1, 1000000},
};

struct FlagOption {
    const char* name;
    bool SimOptions::*field;
};

const FlagOption flag_options[] = {
    {"--strict", &SimOptions::strict},         {"--silent", &SimOptions::silent}, {"--garbage", &SimOptions::garbage},
    {"--no-newline", &SimOptions::no_newline}, {"--babble", &SimOptions::babble},
};

// Text that is empty, not a decimal integer or too large for an int fails in toInt() and gives
// nullopt, just as a number out of range does.
std::optional<int> parse_int(const QString& text, int min, int max) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

// Starts from a fresh result, so options read before the mistake are dropped.
SimOptionsParse refuse(const QString& error) {
    SimOptionsParse result;
    result.outcome = SimOptionsParse::Outcome::error;
    result.error = error;
    return result;
}

} // namespace

SimOptionsParse parse_sim_options(const QStringList& arguments) {
    SimOptionsParse result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name = arguments[i];
        std::optional<QString> value;
        // Splits at the first equals sign only: --link=a=b gives the name --link and the value
        // a=b. Without the leading dashes the argument stays whole.
        if (const qsizetype equals = name.indexOf(QLatin1Char('='));
            name.startsWith(QLatin1String("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            result.outcome = SimOptionsParse::Outcome::help;
            return result;
        }
        if (name == QLatin1String("--version") || name == QLatin1String("-V")) {
            result.outcome = SimOptionsParse::Outcome::version;
            return result;
        }
        if (auto flag = std::find_if(std::begin(flag_options), std::end(flag_options),
                                     [&](const FlagOption& o) { return name == QLatin1String(o.name); });
            flag != std::end(flag_options)) {
            // --strict= is refused too: value then holds an empty string, which is not the same as
            // no value.
            if (value)
                return refuse(QStringLiteral("%1 takes no value").arg(name));
            result.options.*flag->field = true;
            continue;
        }
        const bool takes_value = name == QLatin1String("--link") ||
                                 std::any_of(std::begin(int_options), std::end(int_options),
                                             [&](const IntOption& o) { return name == QLatin1String(o.name); });
        if (!takes_value)
            return refuse(QStringLiteral("unknown option: %1").arg(arguments[i]));
        if (!value) {
            if (i + 1 >= arguments.size())
                return refuse(QStringLiteral("%1 needs a value").arg(name));
            // The next argument is taken whatever it looks like, and ++i keeps the loop from
            // reading it again as an option: --battery -5 reaches the range check with -5.
            value = arguments[++i];
        }
        if (name == QLatin1String("--link")) {
            if (value->isEmpty())
                return refuse(QStringLiteral("--link needs a path"));
            result.options.link_path = *value;
            continue;
        }
        // The search must find an entry: takes_value was true and --link has been dealt with
        // above.
        const IntOption& option = *std::find_if(std::begin(int_options), std::end(int_options),
                                                [&](const IntOption& o) { return name == QLatin1String(o.name); });
        const std::optional<int> number = parse_int(*value, option.min, option.max);
        if (!number)
            return refuse(QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\"")
                              .arg(name)
                              .arg(option.min)
                              .arg(option.max)
                              .arg(*value));
        // A repeated option overwrites the earlier one: --battery 20 --battery 80 leaves 80.
        result.options.*option.field = *number;
    }
    return result;
}

QString sim_usage_text(const QString& program_name) {
    return QStringLiteral(
               "Usage: %1 [options]\n"
               "Simulates the drone's radio controller on a pseudo-terminal. Type the printed device path into\n"
               "the port entry of the program. Runs until Ctrl-C.\n"
               "\n"
               "  --link PATH         keep a symbolic link PATH to the device while running; PATH must\n"
               "                      not exist yet\n"
               "  --strict            refuse what a real drone could not do (movements on the ground,\n"
               "                      take-off without start)\n"
               "  --battery PCT       battery level at the start (0-100, default 100)\n"
               "\n"
               "Faults:\n"
               "  --silent            never answer\n"
               "  --delay MS          answer MS milliseconds late\n"
               "  --wrong-every N     give a wrong answer to every Nth command\n"
               "  --garbage           answers that are not valid UTF-8\n"
               "  --no-newline        answers end with CR only, without LF\n"
               "  --babble            after the first command, send bytes without end\n"
               "  --unplug-after N    the device disappears after N commands\n"
               "  -h, --help          show this help\n"
               "  -V, --version       show the version\n")
        .arg(program_name);
}
