/*
 * Turns a polled COM port into a device that reports by signals. A successful open starts the
 * timer; a tick moves what has arrived into one buffer and emits ready_read, and read_all hands
 * that buffer over and leaves it empty. A reader that stops collecting lets the buffer fill up,
 * and polling then reads nothing until there is room again.
 */
#include "link/win32_port_device.h"

#include <QTimer>

#include <chrono>
#include <utility>

namespace {

const QString closed_text = QStringLiteral("port closed");

QString device_failure(const QString& system_text) {
    const QString what = QStringLiteral("device unavailable");
    return system_text.isEmpty() ? what : what + QStringLiteral(": ") + system_text;
}

} // namespace

Win32PortDevice::Win32PortDevice(const QString& name, qint64 max_buffered, QObject* parent)
    : PortDevice(parent), name(name), max_buffered(max_buffered), poll_timer(new QTimer(this)) {
    poll_timer->setInterval(poll_interval_ms);
    connect(poll_timer, &QTimer::timeout, this, &Win32PortDevice::poll);
}

bool Win32PortDevice::open(qint32 baud_rate, OpenError* error) {
    QString text;
    if (!port.open(name, baud_rate, &text)) {
        // Windows refuses access to a port that another program holds; it says nothing about this user's
        // rights, so it is no permission problem.
        *error = {OpenError::Kind::other, text, {}, 0};
        return false;
    }
    poll_timer->start();
    return true;
}

bool Win32PortDevice::is_open() const {
    return port.is_open();
}

bool Win32PortDevice::write(const QByteArray& bytes, QString* error) {
    if (!port.is_open()) {
        *error = closed_text;
        return false;
    }
    return port.write(bytes, error);
}

qint64 Win32PortDevice::bytes_available() const {
    return received.size();
}

QByteArray Win32PortDevice::read_all() {
    // Input held back while the buffer was full comes with the next poll.
    return std::exchange(received, QByteArray());
}

void Win32PortDevice::close() {
    poll_timer->stop();
    port.close();
}

void Win32PortDevice::poll() {
    // With max_buffered 4096 and 4000 bytes waiting, this tick asks for at most 96. At zero room
    // it must return: read_some raises a limit of 0 to one byte, which would overrun the buffer.
    const qint64 room = max_buffered - received.size();
    if (room <= 0)
        return;
    QString error;
    const std::optional<QByteArray> bytes = port.read_some(std::chrono::milliseconds(0), room, &error);
    if (!bytes) {
        // Closing first means that a slot on failed already finds is_open() false and the timer
        // stopped. Bytes received earlier stay in the buffer for read_all.
        close();
        emit failed(device_failure(error), DeviceFailure::gone);
        return;
    }
    if (bytes->isEmpty())
        return;
    received += *bytes;
    emit ready_read();
}
