#include "link/serial_link.h"

#include <QObject>
#include <QSerialPort>
#include <QThread>

#include <algorithm>

namespace {

const QString closed_text = QStringLiteral("port closed");
const QString no_name_text = QStringLiteral("No port name given");

// How long the I/O thread waits for the system to take the bytes of one write.
constexpr int write_flush_ms = 1000;

// Runs task on the I/O thread and waits for it; runs it directly when already there.
template <typename Task> void run_on(QObject* context, Task task) {
    if (QThread::currentThread() == context->thread())
        task();
    else
        QMetaObject::invokeMethod(context, task, Qt::BlockingQueuedConnection);
}

// The failure as the operator reads it: what went wrong, then the system's words for it.
QString describe_failure(QSerialPort::SerialPortError code, const QString& system_text) {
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

} // namespace

// Lives in the I/O thread and is the only code that touches the QSerialPort.
class PortOwner : public QObject {
    Q_OBJECT

public:
    explicit PortOwner(SerialLink* link) : link(link) {}
    ~PortOwner() override { delete_port(); }

    bool open_port(const QString& name, qint32 baud_rate, QString* error);
    bool write_bytes(const QByteArray& bytes, QString* error);
    void close_port();
    // Passes on input that was held back while the link's unread input was full.
    void resume_input();

private:
    void on_ready_read();
    bool link_has_room() const;
    void on_error(QSerialPort::SerialPortError code);
    void fail(const QString& error);
    void delete_port();

    SerialLink* link;
    QSerialPort* port = nullptr;
};

bool PortOwner::open_port(const QString& name, qint32 baud_rate, QString* error) {
    port = new QSerialPort(this);
    port->setPortName(name);
    port->setBaudRate(baud_rate);
    // A bounded buffer: what the link cannot take yet stays in the system, which holds the sender back.
    port->setReadBufferSize(SerialLink::max_answer_bytes);
    if (!port->open(QIODevice::ReadWrite)) {
        *error = port->errorString();
        delete_port();
        return false;
    }
    connect(port, &QSerialPort::readyRead, this, &PortOwner::on_ready_read);
    connect(port, &QSerialPort::errorOccurred, this, &PortOwner::on_error);
    return true;
}

bool PortOwner::write_bytes(const QByteArray& bytes, QString* error) {
    if (!port || !port->isOpen()) {
        *error = closed_text;
        return false;
    }
    if (port->write(bytes) != bytes.size()) {
        *error = port->errorString();
        return false;
    }
    // Push the bytes to the system now rather than on the next event loop pass.
    port->flush();
    while (port->isOpen() && port->bytesToWrite() > 0) {
        if (!port->waitForBytesWritten(write_flush_ms))
            break;
    }
    if (!port->isOpen() || port->bytesToWrite() > 0) {
        *error = port->isOpen() ? port->errorString() : closed_text;
        return false;
    }
    return true;
}

void PortOwner::close_port() {
    if (port)
        port->close();
}

void PortOwner::on_ready_read() {
    // A controller that sends without pause must not fill the memory: beyond one answer's worth of unread
    // input nothing is taken from the port until a read has made room (resume_input).
    if (!link_has_room())
        return;
    const QByteArray bytes = port->readAll();
    if (bytes.isEmpty()) {
        // A pseudo-terminal whose other end is gone can signal input and deliver nothing.
        fail(describe_failure(QSerialPort::ResourceError, {}));
        return;
    }
    link->on_bytes(bytes);
}

void PortOwner::resume_input() {
    if (port && port->isOpen() && port->bytesAvailable() > 0)
        on_ready_read();
}

bool PortOwner::link_has_room() const {
    std::lock_guard lock(link->state_mutex);
    return link->input.size() < SerialLink::max_answer_bytes;
}

void PortOwner::on_error(QSerialPort::SerialPortError code) {
    if (code == QSerialPort::NoError || code == QSerialPort::TimeoutError)
        return;
    fail(describe_failure(code, port->errorString()));
}

void PortOwner::fail(const QString& error) {
    link->on_failure(error);
    // A failed device may keep signalling; closing it stops that. The close waits for the next loop pass
    // because the port may still be inside its own notification.
    port->disconnect(this);
    QMetaObject::invokeMethod(this, &PortOwner::close_port, Qt::QueuedConnection);
}

void PortOwner::delete_port() {
    if (!port)
        return;
    port->disconnect(this);
    delete port;
    port = nullptr;
}

std::shared_ptr<SerialLink> SerialLink::open(const QString& port_name, qint32 baud_rate,
                                             std::chrono::milliseconds read_timeout, QString* error,
                                             LossHandler on_device_lost) {
    if (port_name.trimmed().isEmpty()) {
        *error = no_name_text;
        return nullptr;
    }
    std::shared_ptr<SerialLink> link(new SerialLink);
    link->read_timeout = read_timeout;
    link->on_device_lost = std::move(on_device_lost);
    link->io_thread = new QThread;
    link->io_thread->setObjectName(QStringLiteral("serial-io"));
    link->owner = new PortOwner(link.get());
    link->owner->moveToThread(link->io_thread);
    // The owner, and the port with it, is deleted in its own thread when the thread ends.
    QObject::connect(link->io_thread, &QThread::finished, link->owner, &QObject::deleteLater);
    link->io_thread->start();

    bool opened = false;
    QString open_error;
    PortOwner* owner = link->owner;
    run_on(owner, [&] { opened = owner->open_port(port_name, baud_rate, &open_error); });
    if (!opened) {
        *error = open_error;
        return nullptr;
    }
    std::lock_guard lock(link->state_mutex);
    link->open_flag = true;
    link->last_input = std::chrono::steady_clock::now();
    return link;
}

SerialLink::~SerialLink() {
    if (!io_thread)
        return;
    io_thread->quit();
    io_thread->wait();
    delete io_thread;
}

bool SerialLink::write_line(const QByteArray& text, QString* error) {
    {
        std::lock_guard lock(state_mutex);
        if (!failure.isEmpty()) {
            if (error)
                *error = failure;
            return false;
        }
    }
    const QByteArray line = text + '\r';
    bool written = false;
    QString write_error;
    run_on(owner, [&] { written = owner->write_bytes(line, &write_error); });
    if (!written && error) {
        std::lock_guard lock(state_mutex);
        *error = failure.isEmpty() ? write_error : failure;
    }
    return written;
}

ReadResult SerialLink::read_answer() {
    std::lock_guard read_lock(read_mutex);
    const ReadResult result = [this]() -> ReadResult {
        std::unique_lock lock(state_mutex);
        const auto started = std::chrono::steady_clock::now();
        while (true) {
            // Once the operator has closed the link nothing more is read. When the device failed (and the
            // link was closed for that or not), what it had sent before is still delivered: only a missing
            // or unfinished answer is the failure.
            if (!open_flag && !lost_device)
                return {false, {}, failure};
            const qsizetype line_feed = input.indexOf('\n');
            if (line_feed >= 0 && line_feed < max_answer_bytes)
                return {true, take_input(line_feed + 1), {}};
            if (input.size() >= max_answer_bytes)
                return {true, take_input(max_answer_bytes), {}};
            if (!failure.isEmpty())
                return {false, {}, failure};
            const auto silent_until = std::max(started, last_input) + read_timeout;
            if (std::chrono::steady_clock::now() >= silent_until)
                return {true, take_input(input.size()), {}};
            input_arrived.wait_until(lock, silent_until);
        }
    }();
    // The read made room for input the port may have held back.
    PortOwner* port_owner = owner;
    QMetaObject::invokeMethod(
        owner, [port_owner] { port_owner->resume_input(); }, Qt::QueuedConnection);
    return result;
}

bool SerialLink::is_open() const {
    std::lock_guard lock(state_mutex);
    return open_flag && failure.isEmpty();
}

bool SerialLink::device_lost() const {
    std::lock_guard lock(state_mutex);
    return lost_device;
}

void SerialLink::close() {
    {
        std::lock_guard lock(state_mutex);
        if (!open_flag)
            return;
        open_flag = false;
        if (failure.isEmpty())
            failure = closed_text;
    }
    input_arrived.notify_all();
    PortOwner* port_owner = owner;
    QMetaObject::invokeMethod(
        owner, [port_owner] { port_owner->close_port(); }, Qt::QueuedConnection);
}

QByteArray SerialLink::take_input(qsizetype count) {
    const QByteArray taken = input.left(count);
    input.remove(0, count);
    return taken;
}

void SerialLink::on_bytes(const QByteArray& bytes) {
    {
        std::lock_guard lock(state_mutex);
        input.append(bytes);
        last_input = std::chrono::steady_clock::now();
    }
    input_arrived.notify_all();
}

void SerialLink::on_failure(const QString& error) {
    QString lost_with;
    {
        std::lock_guard lock(state_mutex);
        if (!failure.isEmpty())
            return; // closed or failed already
        failure = error.isEmpty() ? QStringLiteral("Device failed") : error;
        lost_device = true;
        lost_with = failure;
    }
    input_arrived.notify_all();
    if (on_device_lost)
        on_device_lost(lost_with);
}

#include "serial_link.moc"
