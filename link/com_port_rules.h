#pragma once

#include "link/port_discovery.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

// The Windows serial backend's decisions, kept apart from the Win32 calls so that they build and are
// tested on every system. Field values carry the Win32 meanings (DCB, COMMTIMEOUTS).

// What the port is opened with: 8 data bits, no parity, one stop bit, no flow control, DTR and RTS on
// as a Unix open leaves them (USB adapters such as the CH340 power their line drivers from them).
struct ComLineSettings {
    quint32 baud_rate = 0;
    quint8 byte_size = 8;
    quint8 parity = 0;    // NOPARITY
    quint8 stop_bits = 0; // ONESTOPBIT
    bool binary = true;   // the only mode Windows supports
    bool parity_check = false;
    bool cts_flow = false;
    bool dsr_flow = false;
    bool xon_xoff = false;
    bool dtr_on = true;
    bool rts_on = true;
    // Off: a line error must not stall every later read until someone clears it.
    bool abort_on_error = false;
};

struct ComTimeouts {
    quint32 read_interval = 0;
    quint32 read_total_multiplier = 0;
    quint32 read_total_constant = 0;
    quint32 write_total_multiplier = 0;
    quint32 write_total_constant = 0;
};

// "COM5" -> "\\.\COM5" (the form that also opens COM10 and above); a name that already is a device
// path is kept. Empty for an empty name.
QString com_device_path(const QString& port_name);

// The settings for baud_rate, or nothing for a rate that no port can take.
std::optional<ComLineSettings> com_line_settings(qint32 baud_rate);

// Longest quiet time inside one burst of input; a byte takes about 1 ms at 9600 baud.
inline constexpr quint32 inter_byte_gap_ms = 10;

// A read returns once input has come and the line has then been quiet for inter_byte_gap_ms, or with
// nothing once read_timeout has passed without a byte (at once for zero). A write may take twice the
// time its bytes need at 9600 baud, and a second more, before it fails: a stalled adapter then cannot
// hold the I/O thread forever.
ComTimeouts com_timeouts(std::chrono::milliseconds read_timeout);

// A device of the ports class as the system describes it: the port name from its registry key
// ("COM5"), its friendly name ("USB-SERIAL CH340 (COM5)") and its device description. Nothing for
// a port that is not a COM port (a printer port of the same class) or has no name.
std::optional<PortDescription> com_port_from_device(const QString& port_name_value, const QString& friendly_name,
                                                    const QString& device_description);
