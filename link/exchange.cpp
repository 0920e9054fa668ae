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
