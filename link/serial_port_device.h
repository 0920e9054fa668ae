#pragma once

#include "link/port_device.h"

#include <QSerialPort>

// A serial port (a name such as "COM3", "ttyUSB0" or a device path) as the link's device.
class SerialPortDevice : public PortDevice {
    Q_OBJECT

public:
    // read_buffer_size bounds what the port takes from the system ahead of the reader: the rest stays in the
    // system, which holds the sender back.
    SerialPortDevice(const QString& name, qint64 read_buffer_size, QObject* parent = nullptr);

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
    void on_error(QSerialPort::SerialPortError code);
    bool system_has_room() const;

    QSerialPort* port;
    bool read_behind_port = false; // read_all_now() took input the port had not fetched
};

// The failure as the operator reads it: what went wrong, then the system's words for it.
QString describe_port_failure(QSerialPort::SerialPortError code, const QString& system_text);

// Why opening failed. The system gives a busy or locked port the same code as a refused permission, so
// device_accessible (whether this user may read and write the device file) tells them apart.
OpenError::Kind open_failure_kind(QSerialPort::SerialPortError code, bool device_accessible);
