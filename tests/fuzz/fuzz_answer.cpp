// The answer decoder and the acceptance rule. The first byte picks the command the answer is for; the rest
// are the answer's bytes as they came off the line.
#include "link/answer.h"
#include "tests/fuzz/fuzz_check.h"

#include <QStringList>

namespace {

// The first input byte modulo six is the index here. Only "battery?" has a rule of its own below,
// where every decoded answer counts; the other five must get exactly answer_good.
const QStringList commands = {"battery?", "takeoff", "up 120 1000", "emergency", "speed 2", "INTERNAL_DELAY"};

// Well-formed UTF-8: no stray continuation bytes, no cut sequences, no overlong forms, no surrogates, nothing
// past U+10FFFF.
bool is_valid_utf8(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int length = lead < 0x80             ? 1
                           : (lead & 0xE0) == 0xC0 ? 2
                           : (lead & 0xF0) == 0xE0 ? 3
                           : (lead & 0xF8) == 0xF0 ? 4
                                                   : 0;
        // Length 0 stands for a lead byte that starts no sequence, such as 0x80 or 0xFF. The size
        // test keeps bytes[i + k] below within the array when a sequence is cut at the end.
        if (length == 0 || i + length > bytes.size())
            return false;
        // The mask keeps the lead byte's payload: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by length, the least code point that needs that many bytes. C0 80 gives code 0,
        // below 0x80, so it is refused as overlong.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QString& cmd = commands[data[0] % commands.size()];
    const QByteArray raw = fuzz_bytes(data + 1, size - 1);

    const std::optional<QString> answer = decode_answer(raw);
    // An empty answer is valid UTF-8 too, so it must decode and go on to the log line check.
    fuzz_check(answer.has_value() == is_valid_utf8(raw), "an answer decodes exactly when it is valid UTF-8",
               QString::fromLatin1(raw.toHex()));
    if (!answer)
        return 0;
    fuzz_check(*answer == answer->trimmed(), "a decoded answer has no white space at its ends", *answer);
    // Decoding trims, so a second pass must find nothing left to take away.
    fuzz_check(decode_answer(answer->toUtf8()) == answer, "a decoded answer decodes to itself", *answer);

    const bool accepted = is_answer_accepted(cmd, *answer);
    if (cmd == QLatin1String("battery?"))
        fuzz_check(accepted, "every answer to the battery query counts", *answer);
    else
        fuzz_check(accepted == (*answer == answer_good), "only \"instruction good!\" is taken", *answer);

    const QString line = answer_log_line(QStringLiteral("RX"), *answer);
    fuzz_check(line.isEmpty() == answer->isEmpty(), "an empty answer makes no log line", line);
    if (!line.isEmpty())
        fuzz_check(line == QStringLiteral("RX: ") + *answer, "the log line is the prefix and the answer", line);
    return 0;
}
