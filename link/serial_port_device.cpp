#include "link/serial_port_device.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <utility>

namespace {

const QString closed_text = QStringLiteral("port closed");

// Whether this user may open the port's device file for reading and writing, judged by the file's rights
// without opening it (opening a serial port can reset the device behind it).
bool device_accessible(const QString& name) {
#ifdef Q_OS_UNIX
    const QString path = name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
    return faccessat(AT_FDCWD, path.toLocal8Bit().constData(), R_OK | W_OK, AT_EACCESS) == 0 || errno != EACCES;
#else
    Q_UNUSED(name);
    return true;
#endif
}

} // namespace

QString describe_port_failure(QSerialPort::SerialPortError code, const QString& system_text) {
    QString what;
    switch (code) {
    case QSerialPort::ResourceError:
    case QSerialPort::DeviceNotFoundError:
        what = QStringLiteral("device unavailable");
        break;
    case QSerialPort::ReadError:
        what = QStringLiteral("read failed");
        break;
    case QSerialPort::WriteError:
        what = QStringLiteral("write failed");
        break;
    default:
        what = QStringLiteral("port failed");
        break;
    }
    return system_text.isEmpty() ? what : what + QStringLiteral(": ") + system_text;
}

OpenError::Kind open_failure_kind(QSerialPort::SerialPortError code, bool device_accessible) {
    if (code == QSerialPort::PermissionError && !device_accessible)
        return OpenError::Kind::permission;
    return OpenError::Kind::other;
}

SerialPortDevice::SerialPortDevice(const QString& name, qint64 read_buffer_size, QObject* parent)
    : PortDevice(parent), port(new QSerialPort(this)) {
    port->setPortName(name);
    port->setReadBufferSize(read_buffer_size);
}

bool SerialPortDevice::open(qint32 baud_rate, OpenError* error) {
    port->setBaudRate(baud_rate);
    if (!port->open(QIODevice::ReadWrite)) {
        *error = {open_failure_kind(port->error(), device_accessible(port->portName())), port->errorString()};
        return false;
    }
    connect(port, &QSerialPort::readyRead, this, [this] {
        read_behind_port = false; // the port has read since: any notice left behind is spent
        emit ready_read();
    });
    connect(port, &QSerialPort::bytesWritten, this, &PortDevice::bytes_written);
    connect(port, &QSerialPort::errorOccurred, this, &SerialPortDevice::on_error);
    return true;
}

bool SerialPortDevice::is_open() const {
    return port->isOpen();
}

bool SerialPortDevice::write(const QByteArray& bytes, QString* error) {
    if (!port->isOpen()) {
        *error = closed_text;
        return false;
    }
    if (port->write(bytes) != bytes.size()) {
        *error = port->errorString();
        return false;
    }
    // Push the bytes to the system now rather than on the next event loop pass, when it has room: the port
    // calls a write into a full line an error, and otherwise writes the rest as the line takes it.
    if (system_has_room())
        port->flush();
    return true;
}

int SerialPortDevice::line_handle() const {
#ifdef Q_OS_UNIX
    return port->isOpen() ? int(port->handle()) : -1; // opened without blocking
#else
    return -1;
#endif
}

qint64 SerialPortDevice::bytes_to_write() const {
    return port->isOpen() ? port->bytesToWrite() : 0;
}

bool SerialPortDevice::wait_for_written(int timeout_ms) {
    return port->isOpen() && port->waitForBytesWritten(timeout_ms);
}

bool SerialPortDevice::system_has_room() const {
#ifdef Q_OS_UNIX
    pollfd line{int(port->handle()), POLLOUT, 0};
    return ::poll(&line, 1, 0) == 1 && (line.revents & POLLOUT);
#else
    return true;
#endif
}

qint64 SerialPortDevice::bytes_available() const {
    return port->isOpen() ? port->bytesAvailable() : 0;
}

QByteArray SerialPortDevice::read_all() {
    return port->readAll();
}

QByteArray SerialPortDevice::read_all_now() {
    QByteArray bytes = port->readAll();
#ifdef Q_OS_UNIX
    // What the system holds beyond the port's buffer, read past the port: its descriptor never blocks.
    constexpr qsizetype max_bytes = 64 * 1024;
    char chunk[1024];
    while (bytes.size() < max_bytes) {
        const ssize_t count = ::read(int(port->handle()), chunk, sizeof chunk);
        if (count <= 0)
            break;
        bytes.append(chunk, count);
        read_behind_port = true;
    }
#endif
    return bytes;
}

void SerialPortDevice::close() {
    // A failed port may keep signalling; nothing it says after the close matters.
    port->disconnect(this);
    port->close();
}

void SerialPortDevice::on_error(QSerialPort::SerialPortError code) {
    if (code == QSerialPort::NoError || code == QSerialPort::TimeoutError)
        return;
    // The event loop may still hold the notice of input that read_all_now() took: the port then reads
    // nothing and calls that a read error. A device that really fails keeps failing on the next notice.
    if (code == QSerialPort::ReadError && std::exchange(read_behind_port, false)) {
        port->clearError();
        return;
    }
    emit failed(describe_port_failure(code, port->errorString()));
}
