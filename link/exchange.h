#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

class SerialLink;

// Reads one answer and decodes it. Nothing, with error set, when the read fails or the answer is not
// valid UTF-8: both are failures of the command that awaited the answer.
std::optional<QString> read_decoded_answer(SerialLink& link, QString* error);

enum class SendResult { sent, stopped, failed };

// Writes cmd unless still_wanted() says it was stopped meanwhile. The check and the write hold gate, which
// the emergency stop holds too, so no command goes out after a stop that came before it.
SendResult write_unless_stopped(SerialLink& link, std::mutex& gate, const std::function<bool()>& still_wanted,
                                const QString& cmd, QString* error);
