#pragma once

#include <QString>

// The command text of a pause: it sends nothing.
inline const QString internal_delay_cmd = QStringLiteral("INTERNAL_DELAY");

// One command of the command list.
struct QueueItem {
    QString cmd;     // the command text as sent, or INTERNAL_DELAY
    double wait = 0; // seconds to wait after sending before the answer is read
    QString desc;    // the text shown in the list

    friend bool operator==(const QueueItem&, const QueueItem&) = default;
};
