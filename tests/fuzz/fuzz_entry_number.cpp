// The entry-number parser. The first byte chooses how the rest is read: as UTF-8, or as raw UTF-16 code
// units, which can hold unpaired surrogates that no UTF-8 decoder gives.
#include "commands/entry_number.h"
#include "tests/fuzz/fuzz_check.h"

#include <limits>

namespace {

// Needs size to be at least 1, since data[0] picks the reading; the caller returns early on empty
// input.
QString entry_text(const std::uint8_t* data, std::size_t size) {
    if (data[0] % 2 == 0)
        return QString::fromUtf8(fuzz_bytes(data + 1, size - 1));
    // Two bytes make one unit, low byte first: 41 00 gives U+0041. An odd last byte is dropped, so
    // three payload bytes give one unit.
    QString text((size - 1) / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(static_cast<char16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QString text = entry_text(data, size);
    const std::optional<qint64> value = parse_whole_number(text);

    fuzz_check(parse_whole_number(QStringLiteral(" \t") + text + QStringLiteral("\u3000 ")) == value,
               "white space around an entry changes nothing", text);
    if (!value)
        return 0;
    constexpr qint64 saturated = std::numeric_limits<qint64>::max();
    // The two limits are left out of the round trip. -saturated is one above the qint64 minimum,
    // so the negation cannot overflow.
    if (*value != saturated && *value != -saturated)
        fuzz_check(parse_whole_number(QString::number(*value)) == value, "the number written reads back", text);
    QString without_separators = text;
    without_separators.remove(u'_');
    // This holds one way only: "1_000" must equal "1000" once accepted, but a refused text is not
    // tried again without its underscores.
    fuzz_check(parse_whole_number(without_separators) == value, "underscores only separate digits", text);

    // The limits skipped above are clamped too, so the largest values must still land in range.
    const int power = clamp_power(*value);
    const int time = clamp_time(*value);
    fuzz_check(power >= power_min && power <= power_max, "a power within its range", text);
    fuzz_check(time >= time_min_ms && time <= time_max_ms, "a time within its range", text);
    return 0;
}
