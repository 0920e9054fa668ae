#pragma once

#include "link/port_discovery.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// A COM port through the Win32 API: blocking reads bounded by the port's time-outs, no comm events.
// Not thread-safe: one thread opens it, writes, reads and closes it. A read holds that thread for at
// most its time-out, so a caller that also writes from that thread keeps the time-outs short.
class Win32SerialDevice {
public:
    Win32SerialDevice() = default;
    Win32SerialDevice(const Win32SerialDevice&) = delete;
    Win32SerialDevice& operator=(const Win32SerialDevice&) = delete;
    ~Win32SerialDevice();

    // Opens port_name ("COM5") at baud_rate, 8N1 without flow control. False and error when it cannot.
    bool open(const QString& port_name, qint32 baud_rate, QString* error);

    // Writes all of bytes. False and error when the port failed or the write timed out.
    bool write(const QByteArray& bytes, QString* error);

    // Waits up to timeout for input and returns what has arrived, at most max_bytes (possibly nothing).
    // Nothing and error when the port failed (for example the adapter was unplugged: found at the latest
    // by the first read that times out after it).
    std::optional<QByteArray> read_some(std::chrono::milliseconds timeout, qsizetype max_bytes, QString* error);

    bool is_open() const { return handle != nullptr; }
    void close();

private:
    bool apply_read_timeout(std::chrono::milliseconds timeout, QString* error);

    void* handle = nullptr; // HANDLE of the open port
    std::optional<std::chrono::milliseconds> applied_timeout;
};

// The COM ports of the ports device class, in the order the system lists them, with descriptions
// ("USB-SERIAL CH340" for COM5).
QList<PortDescription> list_com_ports();
