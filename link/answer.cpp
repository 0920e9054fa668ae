#include "link/answer.h"

#include <QStringDecoder>

namespace {
const QString battery_query = QStringLiteral("battery?");
}

std::optional<QString> decode_answer(const QByteArray& raw) {
    // Stateless: a sequence cut off at the end of the answer is an error, not something to wait for.
    // A leading byte order mark is a character of the answer like any other, not white space.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(raw);
    if (decoder.hasError())
        return std::nullopt;
    return text.trimmed();
}

bool is_answer_accepted(const QString& cmd, const QString& answer) {
    return cmd == battery_query || answer == answer_good;
}

QString answer_log_line(const QString& recv_text, const QString& answer) {
    if (answer.isEmpty())
        return {};
    return recv_text + QStringLiteral(": ") + answer;
}

DroppedAnswers summarize_dropped(const QByteArray& bytes) {
    DroppedAnswers dropped;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QByteArray line = bytes.mid(start, end - start).trimmed();
        if (!line.isEmpty() && dropped.lines++ == 0)
            dropped.first_line = line;
        start = end + 1;
    }
    return dropped;
}

QString late_answer_log_line(const QString& late_text, const DroppedAnswers& dropped) {
    QString line = late_text.arg(QString::fromUtf8(dropped.first_line));
    if (dropped.lines > 1)
        line += QStringLiteral(" (×%1)").arg(dropped.lines);
    return line;
}
