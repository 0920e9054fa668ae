#pragma once

#include "coding/queue_item.h"
#include "flight/timing.h"
#include "i18n/language_table.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

class CommandList;
class FlightSession;

// What the command line asks for.
struct FlyOptions {
    QString port;
    QString file;
    QString lang; // empty: from the locale
    bool dry_run = false;
    bool help = false;
    bool version = false;
    QString error; // bad usage, when set
};

enum FlyExit { fly_completed = 0, fly_refused = 1, fly_usage = 2, fly_interrupted = 130 };

FlyOptions parse_fly_arguments(const QStringList& arguments);
QString fly_usage_text();

// The dry run: one line per item with the time it will take, then the total.
QString dry_run_text(const QList<QueueItem>& items, const TextTable& d);

// Flies a list on a session and prints what happens: one line per item (number, description, answer),
// the countdown as a bar on a terminal or as plain lines elsewhere.
class FlyRun : public QObject {
    Q_OBJECT

public:
    FlyRun(FlightSession& session, CommandList& list, const TextTable& d, std::FILE* out, bool terminal);

    // Starts the run; finished(code) follows.
    void start();
    // Ctrl-C: the emergency stop at once.
    void interrupt();

signals:
    void finished(int exit_code);

private:
    void print(const QString& line);
    void clear_bar();

    FlightSession& session;
    CommandList& list;
    TextTable d;
    std::FILE* out;
    bool terminal;
    bool failed = false;
    bool bar_shown = false;
    qint64 countdown_total = -1;
};
