#pragma once

#include <QColor>
#include <QString>
#include <QTime>

// Tags of the activity log: they choose a line's colour.
enum class LogTag { send, ok, error, welcome, system };

// "[hh:mm:ss] message" (without the line feed the view adds).
QString format_log_line(const QTime& time, const QString& message);

// The text colour of a tag; system lines keep the view's own colour.
QColor log_tag_color(LogTag tag);

// Only welcome lines are bold.
bool log_tag_is_bold(LogTag tag);
