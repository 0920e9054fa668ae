/*
 * Opens a raw pseudo-terminal pair and lets a test talk through its master end. Reads wait in poll
 * and then take what is there without blocking, while a write goes on until all its bytes are gone
 * or the master fails. A descriptor of -1 means closed or never opened: reads then return nothing
 * and writes return false. A separate function opens the other end by its path and fills the line.
 */
#include "tests/support/pty_pair.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Keeps programs the test starts from inheriting the descriptor: a copy there would hold the line
// open after close_master.
void set_close_on_exec(int fd) {
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// Waits up to timeout_ms for input on fd; true when there is some.
bool wait_readable(int fd, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    // A hang-up or error without POLLIN counts as no input.
    return ready > 0 && (entry.revents & POLLIN);
}

// Reads what is available on fd without waiting.
QByteArray read_available(int fd) {
    QByteArray bytes;
    char chunk[4096];
    // The descriptor blocks, so each read needs a poll first: a read on an empty line would wait.
    while (wait_readable(fd, 0)) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count <= 0)
            break;
        bytes.append(chunk, count);
    }
    return bytes;
}

} // namespace

PtyPair::PtyPair() {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        master = slave = -1;
        return;
    }
    set_close_on_exec(master);
    set_close_on_exec(slave);
    termios settings{};
    ::tcgetattr(slave, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(slave, TCSANOW, &settings);
    slave_name = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair() {
    close_master();
    if (slave >= 0)
        ::close(slave);
}

bool PtyPair::write_master(const QByteArray& bytes) {
    qsizetype done = 0;
    while (master >= 0 && done < bytes.size()) {
        const ssize_t count = ::write(master, bytes.constData() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        // A write may take only part of the bytes; the next one goes on from there.
        done += count;
    }
    return master >= 0;
}

QByteArray PtyPair::read_master(int timeout_ms) {
    if (master < 0 || !wait_readable(master, timeout_ms))
        return {};
    return read_available(master);
}

QByteArray PtyPair::read_master_until(const QByteArray& terminator, int timeout_ms) {
    QByteArray bytes;
    const QDeadlineTimer deadline(timeout_ms);
    // The search covers all bytes so far, so a terminator split over two reads is found. Bytes
    // read after it are returned too.
    while (!bytes.contains(terminator) && !deadline.hasExpired())
        bytes += read_master(int(deadline.remainingTime()));
    return bytes;
}

void PtyPair::close_master() {
    if (master < 0)
        return;
    ::close(master);
    master = -1;
}

qsizetype fill_line_to_controller(const QString& device_path) {
    // Non-blocking, so that a full line makes write fail instead of waiting for a reader.
    const int line = ::open(device_path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (line < 0)
        return -1;
    // The system moves what the line holds on in steps, and each step makes room again: the line is full
    // once it has stayed without room for a while.
    constexpr int full_for_ms = 100;
    const QByteArray filler(256, 'f');
    qsizetype filled = 0;
    for (;;) {
        const ssize_t count = ::write(line, filler.constData(), size_t(filler.size()));
        if (count > 0) {
            filled += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        pollfd entry{line, POLLOUT, 0};
        if (::poll(&entry, 1, full_for_ms) <= 0 || !(entry.revents & POLLOUT))
            break;
    }
    ::close(line);
    return filled;
}
