#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The only answer by which the controller takes a command.
inline const QString answer_good = QStringLiteral("instruction good!");

// An answer's bytes decoded as UTF-8 with white space stripped at both ends, or nothing when the bytes
// are not valid UTF-8.
std::optional<QString> decode_answer(const QByteArray& raw);

// The controller took cmd when its answer is exactly "instruction good!"; every answer to "battery?"
// counts, an empty one included (it is the battery report).
bool is_answer_accepted(const QString& cmd, const QString& answer);

// The log line of an answer: the receive prefix, ": " and the answer; empty for an empty answer.
QString answer_log_line(const QString& recv_text, const QString& answer);

// What was dropped as late answers: the first line that is not blank, and how many such lines there were.
struct DroppedAnswers {
    QByteArray first_line; // without its line end and the white space around it
    int lines = 0;
};

// Splits bytes the controller sent and nobody read into lines (ended by a line feed, a carriage return or
// both) and counts those that are not blank.
DroppedAnswers summarize_dropped(const QByteArray& bytes);

// The log line of dropped late answers: late_text with %1 replaced by the first line, and "(×N)" after it
// when there were N > 1 lines.
QString late_answer_log_line(const QString& late_text, const DroppedAnswers& dropped);
