// Start-up cost: the time from starting the process to its first shown frame, and its peak resident
// memory, for the program beside a bare window (an application with an empty 1300×900 main window).
//
// Both are started from their benchmark builds (keldro-drone-controller-startup-probe and
// bare-window-startup-probe, built beside this benchmark), which carry the first-frame probe: it prints the
// moment the first frame was flushed and the peak resident memory then, and again after the work queued
// behind the first frame has run. The time is measured from just before the process is spawned to that
// moment, both on CLOCK_MONOTONIC; the processor time the process used by then is shown beside it. The two programs are
// started alternately, after one start of each to warm the file cache, and the medians are compared.
//
// Usage: bench_startup [starts] [--platform NAME] [--locale NAME]
//   starts      starts of each program (default 20)
//   --platform  the Qt platform plugin the programs run on (default offscreen; "xcb" under xvfb-run)
//   --locale    the locale the programs start in, which picks the program's language (default en_US.UTF-8)

#include "bench/build_info.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Start {
    double frame_ms;     // spawn to first shown frame
    double cpu_ms;       // processor time used by the first frame
    double frame_rss_mb; // peak resident memory at the first frame
    double settled_rss_mb;
};

struct Settings {
    int starts = 20;
    std::string platform = "offscreen";
    std::string locale = "en_US.UTF-8";
};

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::string directory_of_this_program() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string exe(path, static_cast<size_t>(length));
    return exe.substr(0, exe.rfind('/'));
}

// The environment the programs start in: ours, with the platform and the locale replaced.
std::vector<std::string> child_environment(const Settings& settings) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "QT_QPA_PLATFORM" && name != "LC_ALL" && name != "LANG" && name != "LANGUAGE")
            variables.push_back(variable);
    }
    variables.push_back("QT_QPA_PLATFORM=" + settings.platform);
    variables.push_back("LC_ALL=" + settings.locale);
    variables.push_back("LANG=" + settings.locale);
    return variables;
}

std::optional<double> field(const std::string& output, const std::string& line_start, const std::string& key) {
    const size_t line = output.find(line_start);
    if (line == std::string::npos)
        return std::nullopt;
    const size_t at = output.find(key + "=", line);
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(output.c_str() + at + key.size() + 1, nullptr);
}

std::optional<Start> start_once(const std::string& program, std::vector<std::string> environment) {
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);

    std::vector<char*> env;
    for (std::string& variable : environment)
        env.push_back(variable.data());
    env.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    pid_t pid = 0;
    const long long spawned_ns = monotonic_ns();
    const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed) {
        close(out[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[512];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    const auto frame_ns = field(output, "first_frame", "monotonic_ns");
    const auto cpu_ms = field(output, "first_frame", "cpu_ms");
    const auto frame_kb = field(output, "first_frame", "vmhwm_kb");
    const auto settled_kb = field(output, "settled", "vmhwm_kb");
    if (!frame_ns || !cpu_ms || !frame_kb || !settled_kb) {
        std::fprintf(stderr, "%s printed no first frame:\n%s\n", program.c_str(), output.c_str());
        return std::nullopt;
    }
    return Start{(*frame_ns - static_cast<double>(spawned_ns)) / 1e6, *cpu_ms, *frame_kb / 1024.0,
                 *settled_kb / 1024.0};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Summary {
    double frame_ms, frame_min_ms, frame_max_ms, cpu_ms, frame_rss_mb, settled_rss_mb;
};

Summary summarise(const std::vector<Start>& starts) {
    std::vector<double> frame, cpu, frame_rss, settled_rss;
    for (const Start& start : starts) {
        frame.push_back(start.frame_ms);
        cpu.push_back(start.cpu_ms);
        frame_rss.push_back(start.frame_rss_mb);
        settled_rss.push_back(start.settled_rss_mb);
    }
    return {median(frame),
            *std::min_element(frame.begin(), frame.end()),
            *std::max_element(frame.begin(), frame.end()),
            median(cpu),
            median(frame_rss),
            median(settled_rss)};
}

void print_row(const char* name, const Summary& s) {
    std::printf("%-26s %9.1f %7.1f %7.1f %8.1f %14.1f %12.1f\n", name, s.frame_ms, s.frame_min_ms, s.frame_max_ms,
                s.cpu_ms, s.frame_rss_mb, s.settled_rss_mb);
}

Settings parse(int argc, char* argv[]) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--platform" && i + 1 < argc)
            settings.platform = argv[++i];
        else if (argument == "--locale" && i + 1 < argc)
            settings.locale = argv[++i];
        else
            settings.starts = std::max(1, std::atoi(argv[i]));
    }
    return settings;
}

} // namespace

int main(int argc, char* argv[]) {
    const Settings settings = parse(argc, argv);
    print_build_line();
    const std::string here = directory_of_this_program();
    const std::string program = here + "/keldro-drone-controller-startup-probe";
    const std::string bare = here + "/bare-window-startup-probe";
    const std::vector<std::string> environment = child_environment(settings);

    if (!start_once(program, environment) || !start_once(bare, environment))
        return 1;
    std::vector<Start> program_starts, bare_starts;
    for (int i = 0; i < settings.starts; ++i) {
        // Alternate which goes first, so that neither always follows the other.
        for (int turn = 0; turn < 2; ++turn) {
            const bool program_turn = (turn == 0) == (i % 2 == 0);
            const auto start = start_once(program_turn ? program : bare, environment);
            if (!start)
                return 1;
            (program_turn ? program_starts : bare_starts).push_back(*start);
        }
    }

    const Summary p = summarise(program_starts);
    const Summary b = summarise(bare_starts);
    std::printf("start-up, %d starts each, platform %s, locale %s (medians; time from spawn to first frame)\n",
                settings.starts, settings.platform.c_str(), settings.locale.c_str());
    std::printf("%-26s %9s %7s %7s %8s %14s %12s\n", "", "frame ms", "min", "max", "CPU ms", "RSS@frame MiB",
                "RSS settled");
    print_row("bare window", b);
    print_row("keldro-drone-controller", p);
    std::printf("%-26s %9.2f %7s %7s %8.2f %14.2f %12.2f\n", "ratio program/bare", p.frame_ms / b.frame_ms, "", "",
                p.cpu_ms / b.cpu_ms, p.frame_rss_mb / b.frame_rss_mb, p.settled_rss_mb / b.settled_rss_mb);
    return 0;
}
