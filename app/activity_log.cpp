/*
 * Gives each log line its time stamp, colour and weight from the arguments alone, with no state
 * kept between calls.
 */
#include "app/activity_log.h"

using namespace Qt::StringLiterals;

QString format_log_line(const QTime& time, const QString& message) {
    return u'[' + time.toString(u"HH:mm:ss"_s) + u"] "_s + message;
}

QColor log_tag_color(LogTag tag) {
    switch (tag) {
    case LogTag::send:
        return QColor(u"#61afef"_s);
    case LogTag::ok:
        return QColor(u"#98c379"_s);
    case LogTag::error:
        return QColor(u"#e06c75"_s);
    case LogTag::welcome:
        return QColor(u"#FFD700"_s);
    case LogTag::system:
        // Shares the fallback below, which a value outside the enumerators gets too.
        break;
    }
    return QColor(u"#d4d4d4"_s);
}

bool log_tag_is_bold(LogTag tag) {
    return tag == LogTag::welcome;
}
