// UI-thread stalls while File ▸ Load reads hostile command list files.
//
// The real controller runs in its window (offscreen) with dialogs that answer at once. A 5 ms timer on the UI
// thread stamps every tick while File ▸ Load runs; the longest gap between two ticks is the longest time the
// event loop (and with it the emergency button and the space key) was held. Each case writes one file, loads
// it through the menu and waits until the load has ended with its log line or its box.
//
//   attributes, 100,000     one <command> carrying 100,000 attributes
//   attributes, to the cap  as many attributes as fit under the size limit
//   attribute defaults      a DTD giving 1,000 attributes defaults, and 1,000 elements that take them
//   deep nesting            one element nested as deep as fits under the size limit
//   ignored elements        a million empty elements beside one command
//   commands, 1,000         the most commands a file may hold
//   commands, to the cap    as many commands as fit under the size limit
//   a million commands      a million commands (far over the size limit)
//   large text              one description as large as fits under the size limit
//   many references         a description made of character and entity references
//
// Usage: bench_load_stall [case name fragment ...]   (default: every case)

#include "app/drone_controller.h"
#include "bench/build_info.h"
#include "coding/command_file.h"
#include "coding/command_list.h"
#include "tests/support/recording_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr qint64 size_limit = command_file_size_limit;
constexpr auto tick = 5ms;
constexpr auto load_deadline = 30min;
// Ticks counted after the load ended, so a stall the load leaves behind (a repaint, a posted task) counts too.
constexpr auto after_load = 200ms;

const QByteArray declaration = "<?xml version='1.0' encoding='utf-8'?>\r\n";
const QByteArray root_start = "<drone_commands>";
const QByteArray root_end = "</drone_commands>";

QByteArray command(const QByteArray& cmd, const QByteArray& wait, const QByteArray& desc) {
    return "<command><cmd>" + cmd + "</cmd><wait>" + wait + "</wait><desc>" + desc + "</desc></command>";
}

// What a file around the given root content costs in bytes besides the content.
qint64 frame_size() {
    return declaration.size() + root_start.size() + root_end.size();
}

QByteArray file_of(const QByteArray& content) {
    return declaration + root_start + content + root_end;
}

// The room left for content when the whole file must stay below the size limit by margin bytes.
qint64 room(qint64 margin = 64) {
    return size_limit - frame_size() - margin;
}

QByteArray attributes(qint64 count, qint64 budget) {
    QByteArray tag = "<command";
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray attribute = " a" + QByteArray::number(i) + "=''";
        if (tag.size() + attribute.size() > budget)
            break;
        tag += attribute;
    }
    return tag + "><cmd>takeoff</cmd><wait>7</wait><desc>Takeoff</desc></command>";
}

QByteArray many_attributes() {
    return file_of(attributes(100'000, room()));
}

QByteArray attributes_to_the_cap() {
    return file_of(attributes(std::numeric_limits<qint64>::max(), room() - 64));
}

QByteArray deep_nesting() {
    const QByteArray one = command("takeoff", "7", "Takeoff");
    const qint64 depth = (room() - one.size()) / 7; // "<n>" and "</n>"
    return file_of(one + QByteArray("<n>").repeated(depth) + QByteArray("</n>").repeated(depth));
}

QByteArray ignored_elements() {
    return file_of(command("takeoff", "7", "Takeoff") + QByteArray("<x/>").repeated(1'000'000));
}

QByteArray commands(qint64 count) {
    const QByteArray one = command("land", "3", "Land");
    return file_of(one.repeated(count));
}

QByteArray commands_to_the_cap() {
    return commands(room() / command("land", "3", "Land").size());
}

// The most commands a file may hold: what the list box takes to show a full list.
QByteArray commands_at_the_count_limit() {
    return commands(1000);
}

QByteArray a_million_commands() {
    return commands(1'000'000);
}

QByteArray large_text() {
    const QByteArray frame = command("off", "0.5", "");
    return file_of(command("off", "0.5", QByteArray("x").repeated(room() - frame.size())));
}

// Defaults declared for 1,000 attributes of an element that appears 1,000 times: the reader copies them into
// each element and checks each copy against the others.
QByteArray attribute_defaults() {
    QByteArray declaration_list = "<!DOCTYPE drone_commands [<!ATTLIST x";
    for (int i = 0; i < 1000; ++i)
        declaration_list += " a" + QByteArray::number(i) + " CDATA 'v'";
    declaration_list += ">]>";
    return declaration + declaration_list + root_start + command("takeoff", "7", "Takeoff") +
           QByteArray("<x/>").repeated(1000) + root_end;
}

QByteArray many_references() {
    const QByteArray frame = command("off", "0.5", "");
    const QByteArray pair = "&amp;&#x1F681;";
    return file_of(command("off", "0.5", pair.repeated((room() - frame.size()) / pair.size())));
}

struct Case {
    const char* name;
    std::function<QByteArray()> build;
};

struct Outcome {
    double file_mib = 0;
    double parse_ms = 0;   // read_command_file alone, for reference
    double load_ms = 0;    // from the menu entry to the log line or the box
    double stall_ms = 0;   // the longest gap between two ticks of the event loop
    QString result;        // what the load ended with
    bool finished = false; // false: the deadline passed first
};

class LoadBench {
public:
    LoadBench() : dialogs(std::make_shared<RecordingDialogs>()) {
        ControllerOptions options;
        options.port_lister = [] { return QList<PortDescription>{}; };
        options.dialogs = dialogs;
        options.locale_name = QStringLiteral("en_US");
        options.settings_path = settings_place.filePath(QStringLiteral("settings.ini")); // not the user's recent files
        controller = new DroneController(&window, std::move(options));
        window.show();
        log_view = window.findChild<QPlainTextEdit*>(QStringLiteral("log_display"));
        load_action = window.findChild<QAction*>(QStringLiteral("load_action"));
    }

    Outcome run(const QString& path, const QByteArray& bytes) {
        Outcome outcome;
        outcome.file_mib = double(bytes.size()) / (1024.0 * 1024.0);
        QElapsedTimer parse_clock;
        parse_clock.start();
        read_command_file(bytes);
        outcome.parse_ms = double(parse_clock.nsecsElapsed()) / 1e6;

        reset();
        dialogs->next_open_path = path;
        const qsizetype boxes_before = dialogs->boxes.size();
        const int log_size_before = log_view->document()->characterCount();
        const auto ended = [&] {
            return dialogs->boxes.size() != boxes_before || log_view->document()->characterCount() != log_size_before;
        };

        QEventLoop loop;
        QElapsedTimer clock;
        qint64 last_tick_ns = 0;
        qint64 longest_gap_ns = 0;
        qint64 ended_at_ns = -1;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(tick);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest_gap_ns = std::max(longest_gap_ns, now - last_tick_ns);
            last_tick_ns = now;
            if (ended_at_ns < 0 && ended())
                ended_at_ns = now;
            if ((ended_at_ns >= 0 && now - ended_at_ns >= std::chrono::nanoseconds(after_load).count()) ||
                now >= std::chrono::nanoseconds(load_deadline).count())
                loop.quit();
        });
        QTimer::singleShot(2 * tick, &loop, [&] { load_action->trigger(); });
        clock.start();
        ticker.start();
        loop.exec();
        ticker.stop();

        outcome.finished = ended_at_ns >= 0;
        outcome.load_ms = double(ended_at_ns) / 1e6 - 2.0 * double(tick.count());
        outcome.stall_ms = double(longest_gap_ns) / 1e6;
        outcome.result = describe_result(boxes_before);
        return outcome;
    }

private:
    // An empty list between cases, so no case pays for the one before.
    void reset() {
        controller->command_list().clear();
        QCoreApplication::processEvents();
    }

    QString describe_result(qsizetype boxes_before) const {
        if (dialogs->boxes.size() != boxes_before) {
            const QString text = dialogs->boxes.constLast().text;
            return text.size() > 90 ? text.left(87) + QStringLiteral("...") : text;
        }
        return QStringLiteral("loaded %1 commands").arg(controller->command_list().size());
    }

    QMainWindow window;
    QTemporaryDir settings_place;
    std::shared_ptr<RecordingDialogs> dialogs;
    DroneController* controller = nullptr; // owned by the window
    QPlainTextEdit* log_view = nullptr;
    QAction* load_action = nullptr;
};

bool chosen(const char* name, const QStringList& fragments) {
    if (fragments.isEmpty())
        return true;
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](const QString& fragment) { return QString::fromUtf8(name).contains(fragment); });
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    print_build_line();
    const QStringList fragments = QCoreApplication::arguments().mid(1);

    const std::vector<Case> cases = {
        {"attributes, 100,000", many_attributes},
        {"attributes, to the cap", attributes_to_the_cap},
        {"attribute defaults", attribute_defaults},
        {"deep nesting", deep_nesting},
        {"ignored elements", ignored_elements},
        {"commands, 1,000", commands_at_the_count_limit},
        {"commands, to the cap", commands_to_the_cap},
        {"a million commands", a_million_commands},
        {"large text", large_text},
        {"many references", many_references},
    };

    QTemporaryDir place;
    if (!place.isValid()) {
        std::fprintf(stderr, "bench_load_stall: no temporary directory\n");
        return 1;
    }
    LoadBench bench;
    std::printf("Longest UI-thread stall while File > Load reads each file (event loop ticking every %lld ms)\n",
                static_cast<long long>(tick.count()));
    std::printf("%-24s %9s %10s %10s %10s  %s\n", "case", "size MiB", "parse ms", "load ms", "stall ms", "result");
    for (const Case& c : cases) {
        if (!chosen(c.name, fragments))
            continue;
        const QString path = place.filePath(QStringLiteral("case.kdr"));
        const QByteArray bytes = c.build();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "bench_load_stall: cannot write %s\n", qPrintable(path));
            return 1;
        }
        file.close();
        const Outcome o = bench.run(path, bytes);
        std::printf("%-24s %9.2f %10.1f %10.1f %10.1f  %s%s\n", c.name, o.file_mib, o.parse_ms, o.load_ms, o.stall_ms,
                    qPrintable(o.result), o.finished ? "" : " (did not end in time)");
        std::fflush(stdout);
    }
    return 0;
}
