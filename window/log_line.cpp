/*
 * Puts the time in brackets before a message: "[09:05:07] Ready".
 */
#include "window/log_line.h"

using namespace Qt::StringLiterals;

QString format_log_line(const QTime& time, const QString& message) {
    return u'[' + time.toString(u"HH:mm:ss"_s) + u"] "_s + message;
}
