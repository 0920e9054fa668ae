#pragma once

#include <QString>
#include <QStringList>

// How the simulated controller behaves: the drone's rules and the faults it shows on the line.
struct SimOptions {
    QString link_path;   // a symbolic link to the device, kept while the program runs ("" = none)
    bool strict = false; // refuse what a real drone could not do
    int battery = 100;   // the battery at the start, percent

    bool silent = false;     // never answer
    int delay_ms = 0;        // answer this late
    int wrong_every = 0;     // every Nth answer is a wrong one (0 = never)
    bool garbage = false;    // answers that are not valid UTF-8
    bool no_newline = false; // answers end with CR only
    bool babble = false;     // from the first command on, bytes without a line feed, endlessly
    int unplug_after = 0;    // the device disappears after this many commands (0 = never)

    bool operator==(const SimOptions&) const = default;
};

struct SimOptionsParse {
    enum class Outcome { run, help, version, error };
    Outcome outcome = Outcome::run;
    SimOptions options;
    QString error; // why the arguments were refused
};

// Reads the command line; arguments[0] is the program name.
SimOptionsParse parse_sim_options(const QStringList& arguments);

QString sim_usage_text(const QString& program_name);
