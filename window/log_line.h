#pragma once

#include <QString>
#include <QTime>

// Tags of the activity log: they choose a line's colour.
enum class LogTag { send, ok, error, welcome, system };

// "[hh:mm:ss] message" (without the line feed the view adds).
QString format_log_line(const QTime& time, const QString& message);
