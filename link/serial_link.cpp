#include "link/serial_link.h"

#include "link/answer.h"

#ifdef Q_OS_WIN
#include "link/win32_port_device.h"
#else
#include "link/serial_port_device.h"
#endif

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

const QString closed_text = QStringLiteral("port closed");
const QString unavailable_text = QStringLiteral("device unavailable");
const QString no_name_text = QStringLiteral("No port name given");
const QString write_timed_out_text = QStringLiteral("write timed out: the device takes nothing");
const QString write_failed_text = QStringLiteral("write failed");
const QString queue_full_text = QStringLiteral("write failed: the device takes no more");
const QString not_sent_text = QStringLiteral("not sent: the emergency stop went first");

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

// Text of its own for the thread that makes it. An implicitly shared string handed to another thread is
// released on one thread and freed or changed in place on the other, ordered by a reference count that Qt
// keeps inside its library, out of ThreadSanitizer's sight; with a copy each thread keeps to its own.
QString own_copy(const QString& text) {
    return QString(text.constData(), text.size());
}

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

// The operator's disconnect returns at once and the I/O thread releases the port a moment later; a connect to
// the same port in that moment waits for the release instead of finding the port still held. The standard
// library's mutex, not QMutex: ThreadSanitizer sees a contended QMutex hand over only inside uninstrumented Qt.
class ClosingPorts {
public:
    void closing(const QString& name) {
        const std::lock_guard lock(mutex);
        ++pending[name];
    }
    void released(const QString& name) {
        {
            const std::lock_guard lock(mutex);
            if (--pending[name] <= 0)
                pending.remove(name);
        }
        all_released.notify_all();
    }
    void wait_for_release(const QString& name) {
        std::unique_lock lock(mutex);
        all_released.wait_for(lock, release_wait, [&] { return !pending.contains(name); });
    }

private:
    static constexpr std::chrono::milliseconds release_wait{2000};
    std::mutex mutex;
    std::condition_variable all_released;
    QHash<QString, int> pending;
};

// What the closing ports are known by: the device a name leads to, so that a connect under another name of it (a
// symbolic link, the terminal's own path) waits for the release too.
QString device_key(const QString& port_name) {
#ifdef Q_OS_UNIX
    const QString device = QFileInfo(serial_device_path(port_name)).canonicalFilePath();
    if (!device.isEmpty())
        return device;
#endif
    return port_name;
}

ClosingPorts& closing_ports() {
    static ClosingPorts ports;
    return ports;
}

} // namespace

// Lives in the I/O thread and is the only code that touches the device.
class PortOwner : public QObject {
    Q_OBJECT

public:
    PortOwner(SerialLink* link, std::chrono::milliseconds write_timeout);

    bool open_device(const QString& name, const PortDeviceFactory& make, qint32 baud_rate, OpenError* error);
    // Hands the queued lines to the device, one at a time: the next once the device has taken the last.
    void send_queued();
    // Before the link goes: the lines written so far go out, within the write time-out.
    void finish_writing();
    void close_device();
    // Passes on input that was held back while the link's unread input was full.
    void resume_input();
    void fail(const QString& error, DeviceFailure kind = DeviceFailure::other);

private:
    PortDevice* make_device(const QString& name, const PortDeviceFactory& make);
    void write_next(const SerialLink::Outgoing& line);
    void set_idle();
    void stop_direct_writes();
    void on_bytes_written();
    void on_ready_read();
    bool link_has_room() const;

    SerialLink* link;
    PortDevice* device = nullptr;
    QTimer* write_deadline;
    std::chrono::milliseconds write_timeout;
    bool writing = false; // the device holds bytes of a line it has not taken yet
    bool failed = false;
};

PortOwner::PortOwner(SerialLink* link, std::chrono::milliseconds write_timeout)
    : link(link), write_deadline(new QTimer(this)), write_timeout(write_timeout) {
    write_deadline->setSingleShot(true);
    write_deadline->setInterval(write_timeout);
    connect(write_deadline, &QTimer::timeout, this, [this] { fail(write_timed_out_text); });
}

PortDevice* PortOwner::make_device(const QString& name, const PortDeviceFactory& make) {
    if (make) {
        PortDevice* made = make().release();
        made->setParent(this);
        return made;
    }
    // A bounded buffer: what the link cannot take yet stays in the system, which holds the sender back.
#ifdef Q_OS_WIN
    return new Win32PortDevice(name, SerialLink::max_answer_bytes, this);
#else
    return new SerialPortDevice(name, SerialLink::max_answer_bytes, this);
#endif
}

bool PortOwner::open_device(const QString& name, const PortDeviceFactory& make, qint32 baud_rate, OpenError* error) {
    device = make_device(name, make);
    if (!device->open(baud_rate, error)) {
        delete device;
        device = nullptr;
        return false;
    }
    connect(device, &PortDevice::ready_read, this, &PortOwner::on_ready_read);
    connect(device, &PortDevice::bytes_written, this, &PortOwner::on_bytes_written);
    connect(device, &PortDevice::failed, this, &PortOwner::fail);
    const std::lock_guard lock(link->out_mutex);
    link->line_handle = device->line_handle();
    return true;
}

// From now on only this thread writes, and the device may go.
void PortOwner::stop_direct_writes() {
    const std::lock_guard lock(link->out_mutex);
    link->line_handle = -1;
}

void PortOwner::send_queued() {
    for (;;) {
        std::optional<SerialLink::Outgoing> next;
        std::vector<quint64> unsent;
        {
            const std::lock_guard lock(link->out_mutex);
            link->send_posted = false;
            unsent = std::exchange(link->unsent_commands, {});
            if (!writing && !failed && !link->outbox.empty()) {
                next = std::move(link->outbox.front());
                link->outbox.pop_front();
                link->outbox_bytes -= next->bytes.size();
                link->device_busy = true;
            }
        }
        if (!unsent.empty())
            QMetaObject::invokeMethod(
                link, [link = link, unsent = std::move(unsent)] { link->take_unsent(unsent); }, Qt::QueuedConnection);
        if (!next)
            return;
        write_next(*next);
    }
}

// A command first hands over the input that came before it, queued after every piece handed over before:
// the link cuts its input exactly there.
void PortOwner::write_next(const SerialLink::Outgoing& line) {
    if (!device || !device->is_open()) {
        set_idle();
        return;
    }
    if (line.command) {
        QByteArray before = device->read_all_now();
        link->unread_bytes += before.size();
        QMetaObject::invokeMethod(
            link,
            [link = link, command = line.command, before = std::move(before)] { link->pass_command(command, before); },
            Qt::QueuedConnection);
    }
    QString error;
    if (!device->write(line.bytes, &error)) {
        fail(error.isEmpty() ? write_failed_text : error);
        set_idle();
        return;
    }
    if (!failed && device->bytes_to_write() > 0) {
        writing = true;
        write_deadline->start();
        return;
    }
    set_idle();
}

void PortOwner::set_idle() {
    const std::lock_guard lock(link->out_mutex);
    link->device_busy = false;
}

void PortOwner::on_bytes_written() {
    if (!writing || device->bytes_to_write() > 0)
        return;
    writing = false;
    write_deadline->stop();
    set_idle();
    send_queued();
}

void PortOwner::finish_writing() {
    const QDeadlineTimer deadline(write_timeout);
    send_queued();
    while (writing && !failed && device && device->is_open()) {
        if (deadline.hasExpired()) {
            fail(write_timed_out_text);
            return;
        }
        device->wait_for_written(int(std::max<qint64>(1, deadline.remainingTime())));
        on_bytes_written();
    }
}

// What the device has not taken yet is dropped: the operator has disconnected, or the link has failed.
void PortOwner::close_device() {
    stop_direct_writes();
    write_deadline->stop();
    writing = false;
    if (device)
        device->close();
}

void PortOwner::on_ready_read() {
    // A controller that sends without pause must not fill the memory: beyond one answer's worth of unread
    // input nothing is taken from the device until a read has made room (resume_input).
    if (!link_has_room())
        return;
    QByteArray bytes = device->read_all();
    if (bytes.isEmpty()) {
        // A pseudo-terminal whose other end is gone can signal input and deliver nothing.
        fail(unavailable_text, DeviceFailure::gone);
        return;
    }
    link->unread_bytes += bytes.size();
    // Moved, not shared: this thread keeps no reference to what the link's thread takes over.
    QMetaObject::invokeMethod(
        link, [link = link, bytes = std::move(bytes)]() mutable { link->take_bytes(std::move(bytes)); },
        Qt::QueuedConnection);
}

void PortOwner::resume_input() {
    if (device && device->is_open() && device->bytes_available() > 0)
        on_ready_read();
}

bool PortOwner::link_has_room() const {
    return link->unread_bytes.load() < SerialLink::max_answer_bytes;
}

void PortOwner::fail(const QString& error, DeviceFailure kind) {
    if (std::exchange(failed, true))
        return;
    stop_direct_writes();
    write_deadline->stop();
    {
        const std::lock_guard lock(link->out_mutex);
        link->outbox.clear(); // never written: the link has failed
        link->outbox_bytes = 0;
    }
    link->failed_flag = true;
    QMetaObject::invokeMethod(
        link, [link = link, error = own_copy(error), kind] { link->take_failure(error, kind); }, Qt::QueuedConnection);
    // A failed device may keep signalling; closing it stops that. The close waits for the next loop pass
    // because the device may still be inside its own notification.
    if (!device)
        return;
    device->disconnect(this);
    QMetaObject::invokeMethod(this, &PortOwner::close_device, Qt::QueuedConnection);
}

SerialLink::SerialLink(std::chrono::milliseconds read_timeout) : read_timeout(read_timeout) {
    silence_timer = new QTimer(this);
    silence_timer->setSingleShot(true);
    silence_timer->setTimerType(Qt::PreciseTimer);
    connect(silence_timer, &QTimer::timeout, this, &SerialLink::serve_reads);
    grace_timer = new QTimer(this);
    grace_timer->setSingleShot(true);
    grace_timer->setTimerType(Qt::PreciseTimer);
    connect(grace_timer, &QTimer::timeout, this, &SerialLink::check_step);
}

std::shared_ptr<SerialLink> SerialLink::open(const QString& port_name, qint32 baud_rate,
                                             std::chrono::milliseconds read_timeout, OpenError* error,
                                             PortDeviceFactory make_device, std::chrono::milliseconds write_timeout) {
    if (port_name.trimmed().isEmpty()) {
        *error = {OpenError::Kind::other, no_name_text, {}, 0};
        return nullptr;
    }
    std::shared_ptr<SerialLink> link(new SerialLink(read_timeout));
    link->name = port_name;
    link->device = device_key(port_name);
    link->io_thread = new QThread;
    link->io_thread->setObjectName(QStringLiteral("serial-io"));
    link->owner = new PortOwner(link.get(), write_timeout);
    link->owner->moveToThread(link->io_thread);
    // The owner, and the port with it, is deleted in its own thread when the thread ends.
    QObject::connect(link->io_thread, &QThread::finished, link->owner, &QObject::deleteLater);
    link->io_thread->start();

    closing_ports().wait_for_release(link->device);
    bool opened = false;
    OpenError open_error;
    PortOwner* owner = link->owner;
    run_on(owner, [&] { opened = owner->open_device(own_copy(port_name), make_device, baud_rate, &open_error); });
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
    release_step_waiters();
    if (!io_thread)
        return;
    // What was written on an open link goes out before the thread ends (an emergency stop just before the
    // program exits), within the write time-out.
    if (open_flag && !failed_flag.load() && io_thread->isRunning()) {
        PortOwner* port_owner = owner;
        run_on(port_owner, [port_owner] { port_owner->finish_writing(); });
    }
    io_thread->quit();
    io_thread->wait();
    delete io_thread;
    {
        // What the ended I/O thread left is taken over under the lock it used: the thread's end is a hand-off
        // inside Qt that ThreadSanitizer cannot see.
        const std::lock_guard lock(out_mutex);
        outbox.clear();
        unsent_commands.clear();
    }
    // The thread may have ended before it came to the close; the port is released all the same.
    if (release_pending.exchange(false))
        closing_ports().released(device);
}

quint64 SerialLink::write_line(const QByteArray& text, QString* error) {
    if (is_refused(error))
        return 0;
    QByteArray line = text + '\r';
    const qsizetype size = line.size();
    quint64 number = 0;
    bool wake = false;
    {
        const std::lock_guard lock(out_mutex);
        if (outbox_bytes + size <= max_queued_bytes) {
            number = ++commands_written;
            outbox_bytes += size;
            outbox.push_back({std::move(line), number});
            wake = !std::exchange(send_posted, true);
        }
    }
    if (number == 0) {
        // The device has stopped taking what is written.
        fail_writes(queue_full_text);
        if (error)
            *error = queue_full_text;
        return 0;
    }
    if (wake)
        wake_sender();
    return number;
}

bool SerialLink::write_emergency(const QByteArray& text, QString* error) {
    if (is_refused(error))
        return false;
    QByteArray line = text + '\r';
    bool wake = false;
    {
        const std::lock_guard lock(out_mutex);
        // The stop overtakes the commands waiting behind a line the device is still taking: those never go
        // out. With the device idle they are on their way already and go out first.
        for (auto queued = outbox.begin(); device_busy && queued != outbox.end();) {
            if (queued->command == 0) {
                ++queued;
                continue;
            }
            unsent_commands.push_back(queued->command);
            outbox_bytes -= queued->bytes.size();
            queued = outbox.erase(queued);
        }
        if (!device_busy && outbox.empty()) {
            // Nothing is being written: the stop goes out from here, without waiting for the I/O thread.
            const qsizetype written = write_directly(line);
            if (written == line.size())
                return true;
            line.remove(0, written); // the I/O thread writes the rest, or finds out what is wrong
        }
        outbox_bytes += line.size();
        outbox.push_back({std::move(line), 0});
        wake = !std::exchange(send_posted, true);
    }
    if (wake)
        wake_sender();
    return true;
}

// With out_mutex held. How much of line the system took at once, without waiting.
qsizetype SerialLink::write_directly(const QByteArray& line) {
#ifdef Q_OS_UNIX
    if (line_handle < 0)
        return 0;
    ssize_t written;
    do {
        written = ::write(line_handle, line.constData(), size_t(line.size()));
    } while (written < 0 && errno == EINTR);
    return std::max<qsizetype>(0, written);
#else
    Q_UNUSED(line);
    return 0;
#endif
}

bool SerialLink::is_refused(QString* error) const {
    const std::optional<QString> refusal = write_refusal();
    if (refusal && error)
        *error = *refusal;
    return refusal.has_value();
}

void SerialLink::wake_sender() {
    PortOwner* port_owner = owner;
    QMetaObject::invokeMethod(
        owner, [port_owner] { port_owner->send_queued(); }, Qt::QueuedConnection);
}

// Any thread: the link fails as when the device fails, and writes are refused from now on.
void SerialLink::fail_writes(const QString& error) {
    failed_flag = true;
    PortOwner* port_owner = owner;
    QMetaObject::invokeMethod(
        owner, [port_owner, error = own_copy(error)] { port_owner->fail(error); }, Qt::QueuedConnection);
}

// Why a write is refused now, if it is. The failure's text lives on the link's own thread; a writer on another
// thread goes by the atomic flags alone.
std::optional<QString> SerialLink::write_refusal() const {
    if (QThread::currentThread() == thread() && !failure.isEmpty())
        return failure;
    if (failed_flag.load())
        return unavailable_text;
    if (closed_flag.load())
        return closed_text;
    return std::nullopt;
}

void SerialLink::read_answer(ReadCallback done) {
    reads.push_back({std::move(done), commands_written.load()});
    if (serve_scheduled)
        return;
    serve_scheduled = true;
    QMetaObject::invokeMethod(this, &SerialLink::serve_reads, Qt::QueuedConnection);
}

namespace {

// Where the first line in bytes ends: its carriage return or line feed, or -1.
qsizetype line_end(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n')
            return i;
    }
    return -1;
}

bool ends_a_line(const QByteArray& bytes) {
    return bytes.endsWith('\r') || bytes.endsWith('\n');
}

} // namespace

void SerialLink::serve_reads() {
    serve_scheduled = false;
    const QPointer<SerialLink> alive(this); // a read's callback may destroy the link
    while (alive && !reads.empty()) {
        PendingRead& front = reads.front();
        // Once the operator has closed the link nothing more is read. When the device failed, what it had
        // sent before is still delivered: only a missing or unfinished answer is the failure.
        if (!failure.isEmpty() && !open_flag && !failed_flag.load()) {
            finish_front({false, {}, failure});
            continue;
        }
        if (front.after_command > commands_passed) {
            // Its command's write has not come through yet: the input may still hold what came before it.
            if (!failure.isEmpty()) {
                finish_front({false, {}, failure, failed_flag.load()});
                continue;
            }
            break;
        }
        if (std::find(unsent.begin(), unsent.end(), front.after_command) != unsent.end()) {
            finish_front({false, {}, not_sent_text});
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!front.serving) {
            front.serving = true;
            front.started = now;
        }
        if (front.cut_off && serve_cut_off_read(front))
            continue;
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
    if (!alive)
        return;
    silence_timer->stop();
    check_step();
}

// A read that a later command's write cut off: it ends with the line that was arriving then, at that line's
// end, or at once with nothing. False when that line goes on and the usual rules end the read.
bool SerialLink::serve_cut_off_read(PendingRead& front) {
    if (!front.owns_line) {
        finish_front(failure.isEmpty() ? ReadResult{true, {}, {}} : ReadResult{false, {}, failure, failed_flag.load()});
        return true;
    }
    const qsizetype end = line_end(input);
    if (end < 0 || end >= max_answer_bytes)
        return false;
    qsizetype count = end + 1;
    if (input[end] == '\r') {
        if (count == input.size())
            drop_line_feed = true; // the line feed of a CR LF may follow
        else if (input[count] == '\n')
            ++count;
    }
    finish_front({true, take_input(count), {}});
    return true;
}

// The I/O thread wrote a command; before holds what it still found on the device just before the write.
// What the earlier reads do not take now is no answer to this command: it is dropped and reported, along
// with the rest of a line that was arriving at that moment.
void SerialLink::pass_command(quint64 command, const QByteArray& before) {
    report_dropped(); // a dropped line still open ends at this write
    unanswered_at.reset();
    input += before;
    if (!before.isEmpty())
        last_input = std::chrono::steady_clock::now();
    const QPointer<SerialLink> alive(this);
    serve_reads(); // the reads of earlier commands take the lines that are complete
    if (!alive)
        return;
    bool front = true;
    for (PendingRead& read : reads) {
        if (read.after_command >= command)
            break;
        if (!read.cut_off) {
            read.cut_off = true;
            read.owns_line = front && !input.isEmpty();
        }
        front = false;
    }
    const bool line_owned = !reads.empty() && reads.front().owns_line;
    if (!line_owned && !input.isEmpty()) {
        dropping = Dropping{command, take_input(input.size()), false};
        dropping->line_open = !ends_a_line(dropping->bytes);
        if (dropping->bytes.endsWith('\r'))
            drop_line_feed = true;
    }
    commands_passed = command;
    if (dropping && !dropping->line_open)
        report_dropped();
    if (alive)
        serve_reads();
}

// Commands the emergency stop overtook: they never went out, and no write cuts the input for them.
void SerialLink::take_unsent(const std::vector<quint64>& numbers) {
    constexpr std::size_t kept = 16; // far more than are ever waiting to be read
    unsent.insert(unsent.end(), numbers.begin(), numbers.end());
    if (unsent.size() > kept)
        unsent.erase(unsent.begin(), unsent.end() - kept);
    commands_passed = std::max(commands_passed, numbers.back());
    serve_reads();
}

// Takes the rest of a dropped line from the front of bytes: up to its end, or max_answer_bytes at most.
void SerialLink::drop_rest_of_line(QByteArray& bytes) {
    const qsizetype end = line_end(bytes);
    const qsizetype room = max_answer_bytes - dropping->rest_bytes;
    qsizetype count = end >= 0 ? end + 1 : bytes.size();
    bool ended = end >= 0;
    if (count > room) {
        count = room;
        ended = true;
    } else if (end >= 0 && bytes[end] == '\r') {
        if (count == bytes.size())
            drop_line_feed = true;
        else if (bytes[count] == '\n')
            ++count;
    }
    dropping->bytes += bytes.left(count);
    dropping->rest_bytes += count;
    bytes.remove(0, count);
    release_input(count);
    if (ended) {
        dropping->line_open = false;
        report_dropped();
    }
}

void SerialLink::report_dropped() {
    if (!dropping)
        return;
    const Dropping dropped = std::move(*dropping);
    dropping.reset();
    const DroppedAnswers summary = summarize_dropped(dropped.bytes);
    if (summary.lines > 0)
        emit late_answers_dropped(dropped.command, summary.first_line.left(max_answer_bytes), summary.lines);
}

void SerialLink::finish_front(const ReadResult& result) {
    ReadCallback done = std::move(reads.front().done);
    if (result.ok && result.bytes.isEmpty() && !reads.front().cut_off)
        unanswered_at = std::chrono::steady_clock::now();
    reads.pop_front();
    if (done)
        done(result);
}

// ---- Out of step ----

bool SerialLink::grace_running(std::chrono::steady_clock::time_point now) const {
    return unanswered_at && line_end(input) < 0 && now < std::max(*unanswered_at, last_input) + out_of_step_grace;
}

bool SerialLink::is_out_of_step() const {
    return failure.isEmpty() && (!reads.empty() || grace_running(std::chrono::steady_clock::now()));
}

void SerialLink::when_in_step(std::function<void()> done) {
    step_waiters.push_back(std::move(done));
    check_step();
}

// Called whenever a read ends, input comes or the grace time may be over.
void SerialLink::check_step() {
    if (step_waiters.empty())
        return;
    if (!failure.isEmpty()) {
        release_step_waiters();
        return;
    }
    if (!reads.empty())
        return; // checked again when the read has ended
    const auto now = std::chrono::steady_clock::now();
    if (!grace_running(now)) {
        unanswered_at.reset();
        grace_timer->stop();
        release_step_waiters();
        return;
    }
    const auto until = std::max(*unanswered_at, last_input) + out_of_step_grace;
    grace_timer->start(int(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
}

// On a later pass of the event loop, even when the link is gone by then.
void SerialLink::release_step_waiters() {
    for (auto& done : std::exchange(step_waiters, {})) {
        if (done && QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(done), Qt::QueuedConnection);
    }
}

bool SerialLink::is_open() const {
    return open_flag && failure.isEmpty();
}

void SerialLink::close() {
    if (!open_flag)
        return;
    open_flag = false;
    closed_flag = true;
    if (failure.isEmpty())
        failure = closed_text;
    PortOwner* port_owner = owner;
    closing_ports().closing(device);
    release_pending = true;
    QMetaObject::invokeMethod(
        owner,
        [this, port_owner] {
            port_owner->close_device();
            if (release_pending.exchange(false))
                closing_ports().released(device);
        },
        Qt::QueuedConnection);
    silence_timer->stop();
    fail_reads_later(failure);
    release_step_waiters();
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
    release_input(count);
    return taken;
}

// Bytes handed over leave the link's input: room for input the port may have held back.
void SerialLink::release_input(qsizetype count) {
    if (count <= 0)
        return;
    unread_bytes -= count;
    PortOwner* port_owner = owner;
    QMetaObject::invokeMethod(
        owner, [port_owner] { port_owner->resume_input(); }, Qt::QueuedConnection);
}

void SerialLink::take_bytes(QByteArray bytes) {
    if (drop_line_feed && !bytes.isEmpty()) {
        drop_line_feed = false;
        if (bytes.front() == '\n') {
            bytes.remove(0, 1);
            release_input(1);
        }
    }
    if (dropping && dropping->line_open)
        drop_rest_of_line(bytes);
    if (bytes.isEmpty())
        return;
    input.append(bytes);
    last_input = std::chrono::steady_clock::now();
    serve_reads();
}

void SerialLink::take_failure(const QString& error, DeviceFailure kind) {
    if (!failure.isEmpty())
        return;
    failure = error.isEmpty() ? QStringLiteral("Device failed") : error;
    const bool was_open = open_flag;
    const QPointer<SerialLink> alive(this); // a failed read's callback may destroy the link
    serve_reads();
    if (was_open && alive)
        emit device_lost(failure, kind);
}

#include "serial_link.moc"
