#include "link/com_port_rules.h"

#include <algorithm>
#include <limits>

namespace {

constexpr quint32 dword_max = std::numeric_limits<quint32>::max();

// "USB-SERIAL CH340 (COM5)" -> "COM5": the last parenthesised part at the end of the name.
QString name_in_parentheses(const QString& friendly_name) {
    const QString trimmed = friendly_name.trimmed();
    if (!trimmed.endsWith(QLatin1Char(')')))
        return {};
    const qsizetype open = trimmed.lastIndexOf(QLatin1Char('('));
    if (open < 0)
        return {};
    return trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed();
}

QString without_name_suffix(const QString& friendly_name, const QString& port_name) {
    const QString trimmed = friendly_name.trimmed();
    const QString suffix = QStringLiteral("(%1)").arg(port_name);
    if (trimmed.endsWith(suffix, Qt::CaseInsensitive))
        return trimmed.chopped(suffix.size()).trimmed();
    return trimmed;
}

} // namespace

QString com_device_path(const QString& port_name) {
    const QString name = port_name.trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1String("\\\\.\\")) || name.startsWith(QLatin1String("\\\\?\\")))
        return name;
    return QStringLiteral("\\\\.\\") + name;
}

std::optional<ComLineSettings> com_line_settings(qint32 baud_rate) {
    if (baud_rate <= 0)
        return std::nullopt;
    ComLineSettings settings;
    settings.baud_rate = static_cast<quint32>(baud_rate);
    return settings;
}

ComTimeouts com_timeouts(std::chrono::milliseconds read_timeout) {
    ComTimeouts timeouts;
    const qint64 wait_ms = std::clamp<qint64>(read_timeout.count(), 0, dword_max - 1);
    if (wait_ms == 0) {
        timeouts.read_interval = dword_max; // with both totals zero: return at once with what is there
    } else {
        // A burst ends when the line stays quiet for the gap; the total bounds the wait for its first
        // byte. (Waiting on both MAXDWORD fields instead would return with the first byte on Windows,
        // but Wine then holds every read for the whole total.)
        timeouts.read_interval = inter_byte_gap_ms;
        timeouts.read_total_constant = static_cast<quint32>(wait_ms);
    }
    timeouts.write_total_multiplier = 2;
    timeouts.write_total_constant = 1000;
    return timeouts;
}

std::optional<PortDescription> com_port_from_device(const QString& port_name_value, const QString& friendly_name,
                                                    const QString& device_description) {
    QString name = port_name_value.trimmed();
    if (name.isEmpty())
        name = name_in_parentheses(friendly_name);
    if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return std::nullopt;
    QString description = without_name_suffix(friendly_name, name);
    if (description.isEmpty())
        description = device_description.trimmed();
    return PortDescription{name, description};
}
