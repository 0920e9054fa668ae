#include "link/serial_port_device.h"

#include "link/emergency_lines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#if __has_include(<sys/sysmacros.h>)
#include <sys/sysmacros.h> // major() and minor() on Linux
#endif
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const QString closed_text = QStringLiteral("port closed");
const QString hung_up_text = QStringLiteral("the line hung up");

QString system_words(int system_error) {
    return qt_error_string(system_error);
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

std::optional<speed_t> speed_for(qint32 baud_rate) {
    switch (baud_rate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return std::nullopt;
    }
}

// Raw bytes, 8 data bits, no parity, one stop bit, no flow control: what the controller speaks.
bool set_line(int fd, speed_t speed) {
    termios line{};
    if (::tcgetattr(fd, &line) != 0)
        return false;
    ::cfmakeraw(&line);
    line.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~(IXON | IXOFF | IXANY);
    line.c_cc[VMIN] = 1; // with the descriptor not blocking: nothing to read is EAGAIN, never a read of 0
    line.c_cc[VTIME] = 0;
    return ::cfsetispeed(&line, speed) == 0 && ::cfsetospeed(&line, speed) == 0 && ::tcsetattr(fd, TCSANOW, &line) == 0;
}

// A pseudo-terminal's program side outlives the program that opens it (the simulator keeps it), so an exclusive
// mark there would stay after a killed program; a real port's goes with its last close. Where the system's device
// numbers are not known, every terminal is taken for a pseudo-terminal: the lock alone holds it there.
bool is_pseudo_terminal(const struct stat& device) {
#ifdef Q_OS_LINUX
    const unsigned int device_major = major(device.st_rdev);
    return device_major >= 136 && device_major <= 143;
#else
    Q_UNUSED(device);
    return true;
#endif
}

// Errors after which the device is not there any more.
bool means_gone(int system_error) {
    return system_error == EIO || system_error == ENXIO || system_error == ENODEV || system_error == EBADF ||
           system_error == ENOTTY;
}

// The program's file name as it was started; the system's own name for the process is cut at 15 bytes.
QString process_name(qint64 pid) {
    QFile command_line(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (command_line.open(QIODevice::ReadOnly)) {
        const QByteArray program = command_line.readAll().split('\0').constFirst();
        if (!program.isEmpty())
            return QFileInfo(QFile::decodeName(program)).fileName();
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// The process holding a lock on the file with this file system device and inode, from /proc/locks: "1: FLOCK
// ADVISORY WRITE 4242 00:19:5 0 EOF", the device's major and minor in hexadecimal.
qint64 lock_holder(const struct stat& device) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    const QString wanted = QStringLiteral("%1:%2:%3")
                               .arg(major(device.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(minor(device.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(quint64(device.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) == "->")
            continue;
        if (QString::fromLatin1(fields.at(5)) == wanted)
            return fields.at(4).toLongLong();
    }
    return 0;
}

// A process other than this one with a descriptor open on the same device.
qint64 descriptor_holder(const struct stat& device) {
    const qint64 self = ::getpid();
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        bool numeric = false;
        const qint64 pid = process.toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        const QString fds = QStringLiteral("/proc/") + process + QStringLiteral("/fd");
        for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            struct stat open {};
            if (::stat(encoded(fds + QLatin1Char('/') + fd).constData(), &open) == 0 && S_ISCHR(open.st_mode) &&
                open.st_rdev == device.st_rdev)
                return pid;
        }
    }
    return 0;
}

} // namespace

QString serial_device_path(const QString& name) {
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
}

DeviceHolder find_device_holder(const QString& device_path) {
    struct stat device {};
    if (::stat(encoded(device_path).constData(), &device) != 0 || !S_ISCHR(device.st_mode))
        return {};
    qint64 pid = lock_holder(device);
    if (pid == 0)
        pid = descriptor_holder(device);
    if (pid == 0)
        return {};
    return {process_name(pid), pid};
}

SerialPortDevice::SerialPortDevice(const QString& name, qint64 read_buffer_size, QObject* parent)
    : PortDevice(parent), name(name), read_buffer_size(read_buffer_size) {}

SerialPortDevice::~SerialPortDevice() {
    close();
}

bool SerialPortDevice::open(qint32 baud_rate, OpenError* error) {
    const QString path = serial_device_path(name);
    const auto refuse = [&](OpenError::Kind kind, int system_error) {
        *error = {kind, system_words(system_error), {}, 0};
        if (kind == OpenError::Kind::in_use) {
            const DeviceHolder holder = find_device_holder(path);
            error->holder_name = holder.name;
            error->holder_pid = holder.pid;
        }
        return false;
    };
    struct stat device {};
    if (::stat(encoded(path).constData(), &device) != 0)
        return refuse(errno == EACCES ? OpenError::Kind::permission : OpenError::Kind::other, errno);
    if (!S_ISCHR(device.st_mode))
        return refuse(OpenError::Kind::not_serial_port, S_ISDIR(device.st_mode) ? EISDIR : ENOTTY);
    const std::optional<speed_t> speed = speed_for(baud_rate);
    if (!speed)
        return refuse(OpenError::Kind::other, EINVAL);

    const int opened = ::open(encoded(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        const int system_error = errno;
        if (system_error == EBUSY) // another program made the terminal exclusive
            return refuse(OpenError::Kind::in_use, system_error);
        return refuse(system_error == EACCES || system_error == EPERM ? OpenError::Kind::permission
                                                                      : OpenError::Kind::other,
                      system_error);
    }
    const auto give_up = [&](OpenError::Kind kind, int system_error) {
        ::close(opened);
        return refuse(kind, system_error);
    };
    if (!::isatty(opened))
        return give_up(OpenError::Kind::not_serial_port, ENOTTY);
    // Held by the device, not its name: every name of it meets this lock, and it goes with the process.
    if (::flock(opened, LOCK_EX | LOCK_NB) != 0)
        return give_up(errno == EWOULDBLOCK ? OpenError::Kind::in_use : OpenError::Kind::other, errno);
    if (!set_line(opened, *speed))
        return give_up(OpenError::Kind::other, errno);
    // Programs that take no lock (a terminal program, cat) are kept out too, where that mark cannot outlive us.
    exclusive = !is_pseudo_terminal(device) && ::ioctl(opened, TIOCEXCL) == 0;

    fd = opened;
    emergency_slot = emergency_lines::enrol(fd);
    read_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(read_notifier, &QSocketNotifier::activated, this, &SerialPortDevice::on_readable);
    write_notifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    write_notifier->setEnabled(false);
    connect(write_notifier, &QSocketNotifier::activated, this, &SerialPortDevice::on_writable);
    return true;
}

bool SerialPortDevice::is_open() const {
    return fd >= 0;
}

bool SerialPortDevice::write(const QByteArray& bytes, QString* error) {
    if (fd < 0) {
        *error = closed_text;
        return false;
    }
    if (failing) {
        *error = failure_text;
        return false;
    }
    output.append(bytes);
    if (!push_output()) {
        *error = failure_text;
        return false;
    }
    write_notifier->setEnabled(!output.isEmpty());
    return true;
}

int SerialPortDevice::line_handle() const {
    return fd; // opened without blocking
}

qint64 SerialPortDevice::bytes_to_write() const {
    return output.size();
}

bool SerialPortDevice::wait_for_written(int timeout_ms) {
    if (fd < 0 || output.isEmpty())
        return false;
    pollfd line{fd, POLLOUT, 0};
    if (::poll(&line, 1, timeout_ms) != 1)
        return false;
    const qsizetype before = output.size();
    on_writable();
    return output.size() < before;
}

qint64 SerialPortDevice::bytes_available() const {
    return input.size();
}

QByteArray SerialPortDevice::read_all() {
    const QByteArray bytes = std::exchange(input, QByteArray());
    if (fd >= 0 && !failing)
        read_notifier->setEnabled(true); // room again for what the system held back
    return bytes;
}

QByteArray SerialPortDevice::read_all_now() {
    QByteArray bytes = read_all();
    // What the system holds beyond the device's buffer; the descriptor never blocks.
    constexpr qsizetype max_bytes = 64 * 1024;
    char chunk[1024];
    while (fd >= 0 && bytes.size() < max_bytes) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count <= 0)
            break; // nothing more, or a failure the read notice will find
        bytes.append(chunk, count);
    }
    return bytes;
}

void SerialPortDevice::close() {
    if (fd < 0)
        return;
    emergency_lines::withdraw(std::exchange(emergency_slot, -1));
    delete std::exchange(read_notifier, nullptr);
    delete std::exchange(write_notifier, nullptr);
    if (exclusive)
        ::ioctl(fd, TIOCNXCL);
    exclusive = false;
    ::close(std::exchange(fd, -1)); // the lock goes with it
    input.clear();
    output.clear();
    failing = false;
}

void SerialPortDevice::on_readable() {
    if (fd < 0)
        return;
    bool arrived = false;
    char chunk[1024];
    while (input.size() < read_buffer_size) {
        const qsizetype room = std::min<qsizetype>(sizeof chunk, read_buffer_size - input.size());
        const ssize_t count = ::read(fd, chunk, size_t(room));
        if (count > 0) {
            input.append(chunk, count);
            arrived = true;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            break;
        // Nothing at all where input was announced: the other end hung up, or the device went away.
        fail(count == 0 ? 0 : errno);
        return;
    }
    // A full buffer takes no more until read: the rest stays in the system, which holds the sender back.
    read_notifier->setEnabled(input.size() < read_buffer_size);
    if (arrived)
        emit ready_read();
}

void SerialPortDevice::on_writable() {
    if (fd < 0)
        return;
    const qsizetype before = output.size();
    if (!push_output())
        return;
    write_notifier->setEnabled(!output.isEmpty());
    if (output.size() < before)
        emit bytes_written();
}

bool SerialPortDevice::push_output() {
    while (!output.isEmpty()) {
        const ssize_t written = ::write(fd, output.constData(), size_t(output.size()));
        if (written > 0) {
            output.remove(0, written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN)
            return true;
        fail(written < 0 ? errno : EIO);
        return false;
    }
    return true;
}

// A failed device may keep announcing input; it stays quiet from now on and is closed by its owner.
void SerialPortDevice::fail(int system_error) {
    if (std::exchange(failing, true))
        return;
    read_notifier->setEnabled(false);
    write_notifier->setEnabled(false);
    failure_text = system_error == 0 ? hung_up_text : system_words(system_error);
    const bool gone = system_error == 0 || means_gone(system_error);
    emit failed(failure_text, gone ? DeviceFailure::gone : DeviceFailure::other);
}
