#pragma once

#include "practice/drone_model.h"

#include <QByteArray>
#include <QString>
#include <QTime>

#include <chrono>
#include <optional>

// One command as the simulator received and answered it.
struct TraceEvent {
    QTime time;
    QString command;
    std::optional<QByteArray> answer; // the bytes put on the line; nothing when it was not answered
    std::chrono::milliseconds delay{0};
    QString note;     // why there is no answer, or what else happened ("" = nothing)
    DroneState state; // after the command
};

// "[hh:mm:ss] up 120 1000 -> instruction good!"; the answer's line ending is left out when it is CR LF,
// any other byte outside printable ASCII is shown as \xNN.
QString format_trace_line(const TraceEvent& event);

// "motors on, airborne, height 120 cm, x 0 y 0, heading 90°, speed 2, headless off, LED 0, not bound,
// battery 97%"
QString format_state_line(const DroneState& state);

// bytes with everything outside printable ASCII shown as \xNN (CR and LF as \r and \n).
QString printable_bytes(const QByteArray& bytes);
