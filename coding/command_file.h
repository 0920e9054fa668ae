#pragma once

#include "commands/queue_item.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The file dialogs' file type.
inline const QString command_file_filter = QStringLiteral("KELDRO Coding Save Files (*.kdr)");
inline const QString command_file_suffix = QStringLiteral("kdr");

// A wait as the file writes it: the shortest text that reads back as the same double, always with a
// point and a digit after it (0.3, 7.0), in exponent form below 0.0001 or from 1e16 on (1e-05, 1e+16),
// and inf, -inf, nan.
QString format_wait(double seconds);

// Reads a wait: decimal or exponent form, optional sign and white space around it, inf, infinity and nan
// in any case, single underscores between digits. Nothing when it is not a number.
std::optional<double> parse_wait(const QString& text);

// The whole file for a list: the declaration, CR LF and the root on one line.
QByteArray write_command_file(const QList<QueueItem>& items);

// The largest file the reader takes: a real command list is a few kilobytes, and a thousand commands with their
// descriptions fit in well under this. Parsing is bounded by it, so a load never holds the window for long.
inline constexpr qint64 command_file_size_limit = 256 * 1024;
// The most commands a file may hold. Every acknowledged command settles for three seconds, so this many fly for
// close to an hour, far beyond a battery; and the list box is filled at once on the UI thread.
inline constexpr int command_file_command_limit = 1000;

// The longest wait a command or a pause may hold, in seconds. The buttons make waits of at most 10 s; an hour
// is far beyond any real list, and keeps every countdown and every run estimate well inside their numbers.
inline constexpr double command_file_wait_limit_s = 3600;

struct CommandFileContents {
    bool ok = false;
    QList<QueueItem> items;
    QString error; // why the file was refused, when not ok
};

// Reads a file's commands. Refuses files larger than the limits, files that are not well-formed XML, markup
// that would make reading slow (many attributes on one element, declarations in a DTD), commands that lack
// cmd, wait or desc, waits that are not numbers from 0 to command_file_wait_limit_s, commands that could not
// go on the wire as one line of words separated by plain spaces (a control character, the tab, U+0085, U+2028 or
// other white space in cmd), and commands the list could not show. A refusal shows invisible characters as
// escapes (\t, \u0085). Any thread.
CommandFileContents read_command_file(const QByteArray& bytes);

// Reads the file at path as read_command_file does; a file larger than the limit is refused unread.
CommandFileContents read_command_file_at(const QString& path);
