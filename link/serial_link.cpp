#include "link/serial_link.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#include <algorithm>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

const QString closed_text = QStringLiteral("port closed");
const QString no_name_text = QStringLiteral("No port name given");

// How long the I/O thread waits for the system to take the bytes of one write.
constexpr int write_flush_ms = 1000;

// Qt hands a blocking call over through its event queue and a semaphore, both built on futexes that the
// thread sanitizer cannot see; under it these tell it about that hand-off. Nothing in other builds.
#if defined(__SANITIZE_THREAD__)
void handed_over(const void* token) {
    __tsan_release(const_cast<void*>(token));
}
void taken_over(const void* token) {
    __tsan_acquire(const_cast<void*>(token));
}
#else
void handed_over(const void*) {}
void taken_over(const void*) {}
#endif

// Runs task on the I/O thread and waits for it; runs it directly when already there.
template <typename Task> void run_on(QObject* context, Task task) {
    if (QThread::currentThread() == context->thread()) {
        task();
        return;
    }
    const int token = 0;
    handed_over(&token);
    QMetaObject::invokeMethod(
        context,
        [&] {
            taken_over(&token);
            task();
            handed_over(&token);
        },
        Qt::BlockingQueuedConnection);
    taken_over(&token);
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
    link->unread_bytes += bytes.size();
    QMetaObject::invokeMethod(
        link, [link = link, bytes] { link->take_bytes(bytes); }, Qt::QueuedConnection);
}

void PortOwner::resume_input() {
    if (port && port->isOpen() && port->bytesAvailable() > 0)
        on_ready_read();
}

bool PortOwner::link_has_room() const {
    return link->unread_bytes.load() < SerialLink::max_answer_bytes;
}

void PortOwner::on_error(QSerialPort::SerialPortError code) {
    if (code == QSerialPort::NoError || code == QSerialPort::TimeoutError)
        return;
    fail(describe_failure(code, port->errorString()));
}

void PortOwner::fail(const QString& error) {
    link->failed_flag = true;
    QMetaObject::invokeMethod(
        link, [link = link, error] { link->take_failure(error); }, Qt::QueuedConnection);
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

SerialLink::SerialLink(std::chrono::milliseconds read_timeout) : read_timeout(read_timeout) {
    silence_timer = new QTimer(this);
    silence_timer->setSingleShot(true);
    silence_timer->setTimerType(Qt::PreciseTimer);
    connect(silence_timer, &QTimer::timeout, this, &SerialLink::serve_reads);
}

std::shared_ptr<SerialLink> SerialLink::open(const QString& port_name, qint32 baud_rate,
                                             std::chrono::milliseconds read_timeout, QString* error) {
    if (port_name.trimmed().isEmpty()) {
        *error = no_name_text;
        return nullptr;
    }
    std::shared_ptr<SerialLink> link(new SerialLink(read_timeout));
    link->name = port_name;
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
    link->open_flag = true;
    link->last_input = std::chrono::steady_clock::now();
    return link;
}

SerialLink::~SerialLink() {
    fail_reads_later(failure.isEmpty() ? closed_text : failure);
    if (!io_thread)
        return;
    io_thread->quit();
    io_thread->wait();
    delete io_thread;
}

bool SerialLink::write_line(const QByteArray& text, QString* error) {
    if (!failure.isEmpty() || failed_flag.load()) {
        if (error)
            *error = failure.isEmpty() ? describe_failure(QSerialPort::ResourceError, {}) : failure;
        return false;
    }
    const QByteArray line = text + '\r';
    bool written = false;
    QString write_error;
    PortOwner* port_owner = owner;
    run_on(port_owner, [&] { written = port_owner->write_bytes(line, &write_error); });
    if (!written && error)
        *error = write_error;
    return written;
}

void SerialLink::read_answer(ReadCallback done) {
    reads.push_back({std::move(done), {}, false});
    if (serve_scheduled)
        return;
    serve_scheduled = true;
    QMetaObject::invokeMethod(this, &SerialLink::serve_reads, Qt::QueuedConnection);
}

void SerialLink::serve_reads() {
    serve_scheduled = false;
    const QPointer<SerialLink> alive(this); // a read's callback may destroy the link
    while (alive && !reads.empty()) {
        PendingRead& front = reads.front();
        const auto now = std::chrono::steady_clock::now();
        if (!front.serving) {
            front.serving = true;
            front.started = now;
        }
        // Once the operator has closed the link nothing more is read. When the device failed, what it had
        // sent before is still delivered: only a missing or unfinished answer is the failure.
        if (!failure.isEmpty() && !open_flag && !failed_flag.load()) {
            finish_front({false, {}, failure});
            continue;
        }
        const qsizetype line_feed = input.indexOf('\n');
        if (line_feed >= 0 && line_feed < max_answer_bytes) {
            finish_front({true, take_input(line_feed + 1), {}});
            continue;
        }
        if (input.size() >= max_answer_bytes) {
            finish_front({true, take_input(max_answer_bytes), {}});
            continue;
        }
        if (!failure.isEmpty()) {
            finish_front({false, {}, failure, failed_flag.load()});
            continue;
        }
        const auto silent_until = std::max(front.started, last_input) + read_timeout;
        if (now >= silent_until) {
            finish_front({true, take_input(input.size()), {}});
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(silent_until - now);
        silence_timer->start(int(left.count()));
        return;
    }
    if (alive)
        silence_timer->stop();
}

void SerialLink::finish_front(const ReadResult& result) {
    ReadCallback done = std::move(reads.front().done);
    reads.pop_front();
    if (done)
        done(result);
}

bool SerialLink::is_open() const {
    return open_flag && failure.isEmpty();
}

void SerialLink::close() {
    if (!open_flag)
        return;
    open_flag = false;
    if (failure.isEmpty())
        failure = closed_text;
    PortOwner* port_owner = owner;
    QMetaObject::invokeMethod(
        owner, [port_owner] { port_owner->close_port(); }, Qt::QueuedConnection);
    silence_timer->stop();
    fail_reads_later(failure);
}

// The waiting reads learn of the failure on the next pass of the event loop, never inside the call that
// ends them, and even when the link is gone by then.
void SerialLink::fail_reads_later(const QString& error) {
    while (!reads.empty()) {
        ReadCallback done = std::move(reads.front().done);
        reads.pop_front();
        if (done && QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [done, error, lost = failed_flag.load()] {
                    done({false, {}, error, lost});
                },
                Qt::QueuedConnection);
    }
}

QByteArray SerialLink::take_input(qsizetype count) {
    const QByteArray taken = input.left(count);
    input.remove(0, count);
    unread_bytes -= count;
    // The read made room for input the port may have held back.
    PortOwner* port_owner = owner;
    QMetaObject::invokeMethod(
        owner, [port_owner] { port_owner->resume_input(); }, Qt::QueuedConnection);
    return taken;
}

void SerialLink::take_bytes(const QByteArray& bytes) {
    input.append(bytes);
    last_input = std::chrono::steady_clock::now();
    serve_reads();
}

void SerialLink::take_failure(const QString& error) {
    if (!failure.isEmpty())
        return;
    failure = error.isEmpty() ? QStringLiteral("Device failed") : error;
    const bool was_open = open_flag;
    const QPointer<SerialLink> alive(this); // a failed read's callback may destroy the link
    serve_reads();
    if (was_open && alive)
        emit device_lost(failure);
}

#include "serial_link.moc"
