/*
 * Puts text on top of the link's bytes: a command goes out as UTF-8 behind a stop check, and an
 * answer comes back decoded or as an error text.
 */
#include "link/exchange.h"

#include "link/answer.h"
#include "link/serial_link.h"

std::optional<QString> read_decoded_answer(SerialLink& link, QString* error) {
    const ReadResult read = link.read_answer();
    if (!read.ok) {
        *error = read.error;
        return std::nullopt;
    }
    auto answer = decode_answer(read.bytes);
    if (!answer)
        *error = QStringLiteral("the answer is not valid UTF-8");
    return answer;
}

SendResult write_unless_stopped(SerialLink& link, std::mutex& gate, const std::function<bool()>& still_wanted,
                                const QString& cmd, QString* error) {
    std::lock_guard lock(gate);
    // Being stopped is no error: error stays untouched.
    if (!still_wanted())
        return SendResult::stopped;
    // write_line gives the command's number, counted from 1, or 0 when it refuses; sent thus means
    // queued for the I/O thread, not yet taken by the device.
    return link.write_line(cmd.toUtf8(), error) ? SendResult::sent : SendResult::failed;
}
