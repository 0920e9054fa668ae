#pragma once

#include "link/port_device.h"

#include <QByteArray>

class QSocketNotifier;

// A serial port (a name such as "ttyUSB0" or a device path) as the link's device, on a system with terminals.
//
// The open device is held, not its name: an exclusive lock on the device itself, which every name of it (a
// symbolic link, /dev/serial/by-id/…) meets, and which the system drops with the last descriptor, so a program
// that is killed leaves no stale lock behind. A second program refused the device learns which one holds it.
class SerialPortDevice : public PortDevice {
    Q_OBJECT

public:
    // read_buffer_size bounds what the device takes from the system ahead of the reader: the rest stays in the
    // system, which holds the sender back.
    SerialPortDevice(const QString& name, qint64 read_buffer_size, QObject* parent = nullptr);
    ~SerialPortDevice() override;

    bool open(qint32 baud_rate, OpenError* error) override;
    bool is_open() const override;
    bool write(const QByteArray& bytes, QString* error) override;
    int line_handle() const override;
    qint64 bytes_to_write() const override;
    bool wait_for_written(int timeout_ms) override;
    qint64 bytes_available() const override;
    QByteArray read_all() override;
    QByteArray read_all_now() override;
    void close() override;

private:
    void on_readable();
    void on_writable();
    // Hands the system what it takes now; false when the device failed.
    bool push_output();
    void fail(int system_error);

    QString name;
    qint64 read_buffer_size;
    int fd = -1;
    bool exclusive = false; // the terminal refuses other opens until it is closed
    int emergency_slot = -1;
    bool failing = false;
    QString failure_text;
    QByteArray input;
    QByteArray output;
    QSocketNotifier* read_notifier = nullptr;
    QSocketNotifier* write_notifier = nullptr;
};

// The device file a port name stands for: a path as given, a bare name under /dev.
QString serial_device_path(const QString& name);

// The program that holds the device at device_path (a lock on it, or else an open descriptor of it), other
// than this process: found by looking through /proc where there is one. Best effort: an empty name when the
// system does not tell.
struct DeviceHolder {
    QString name;
    qint64 pid = 0;
};
DeviceHolder find_device_holder(const QString& device_path);
