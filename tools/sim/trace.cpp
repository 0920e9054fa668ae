/*
 * Renders simulator events and drone states as text for the trace. printable_bytes() escapes raw
 * bytes, and format_trace_line() uses it for both the command and the answer. format_state_line()
 * works apart from them, on rounded numbers.
 */
#include "tools/sim/trace.h"

#include <cmath>

QString printable_bytes(const QByteArray& bytes) {
    QString text;
    for (const char byte : bytes) {
        // char may be signed; without the cast byte 0xE9 would be negative and not come out as
        // \xE9.
        const auto value = static_cast<unsigned char>(byte);
        if (value == '\r')
            text += QLatin1String("\\r");
        else if (value == '\n')
            text += QLatin1String("\\n");
        else if (value == '\\')
            text += QLatin1String("\\\\");
        else if (value >= 0x20 && value < 0x7f)
            text += QLatin1Char(byte);
        else
            text +=
                QStringLiteral("\\x%1").arg(QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0')));
    }
    return text;
}

QString format_trace_line(const TraceEvent& event) {
    QString answer;
    if (event.answer) {
        QByteArray bytes = *event.answer;
        // Just one CR LF is dropped, so an answer ending in CR alone still shows its \r.
        if (bytes.endsWith("\r\n"))
            bytes.chop(2);
        answer = printable_bytes(bytes);
    }
    if (event.delay.count() > 0)
        answer += QStringLiteral(" (after %1 ms)").arg(event.delay.count());
    if (!event.note.isEmpty())
        answer += (answer.isEmpty() ? QString() : QStringLiteral(" ")) + event.note;
    // With no answer but a delay of 500 ms the text starts with a blank, which trimmed() removes.
    return QStringLiteral("[%1] %2 -> %3")
        .arg(event.time.toString(QStringLiteral("hh:mm:ss")), printable_bytes(event.command.toUtf8()),
             answer.trimmed());
}

QString format_state_line(const DroneState& state) {
    const auto whole = [](double value) { return QString::number(std::lround(value)); };
    // The first arg() call fills %1 to %9, the second the markers left, %10 and %11. The heading
    // is rounded before the modulo: 359.6 becomes 360, then 0.
    return QStringLiteral("motors %1, %2, height %3 cm, x %4 y %5, heading %6°, speed %7, headless %8, LED %9, "
                          "%10, battery %11%")
        .arg(state.motors_on ? QStringLiteral("on") : QStringLiteral("off"),
             state.airborne ? QStringLiteral("airborne") : QStringLiteral("on the ground"), whole(state.height),
             whole(state.x), whole(state.y), QString::number(std::lround(state.heading) % 360),
             QString::number(state.speed_step), state.headless ? QStringLiteral("on") : QStringLiteral("off"),
             QString::number(state.led_index))
        .arg(state.bound ? QStringLiteral("bound") : QStringLiteral("not bound"),
             QString::number(battery_percent(state)));
}
