#pragma once

#include "link/port_device.h"
#include "link/win32_serial_device.h"

class QTimer;

// A COM port as the link's device on Windows. The port has no notifications here (comm events do not
// work everywhere the program runs), so a timer on the device's thread asks the port every poll
// interval for what has arrived, without waiting: a write never queues behind a read.
class Win32PortDevice : public PortDevice {
    Q_OBJECT

public:
    // Holds at most max_buffered received bytes; the rest stays in the system, which holds the sender back.
    Win32PortDevice(const QString& name, qint64 max_buffered, QObject* parent = nullptr);

    bool open(qint32 baud_rate, OpenError* error) override;
    bool is_open() const override;
    bool write(const QByteArray& bytes, QString* error) override;
    qint64 bytes_available() const override;
    QByteArray read_all() override;
    void close() override;

    static constexpr int poll_interval_ms = 10;

private:
    void poll();

    QString name;
    qint64 max_buffered;
    Win32SerialDevice port;
    QTimer* poll_timer;
    QByteArray received;
};
