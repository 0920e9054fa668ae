#pragma once

#include <QString>

#include <optional>

class SerialLink;

// Reads one answer and decodes it. Nothing, with error set, when the read fails or the answer is not
// valid UTF-8: both are failures of the command that awaited the answer.
std::optional<QString> read_decoded_answer(SerialLink& link, QString* error);
