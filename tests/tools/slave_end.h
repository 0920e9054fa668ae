#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// The program's end of the simulator's pseudo-terminal, with plain POSIX calls: what a serial port sees.
class SlaveEnd {
public:
    using ms = std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;

    explicit SlaveEnd(const QString& path) {
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios settings{};
        if (fd >= 0 && tcgetattr(fd, &settings) == 0) {
            cfmakeraw(&settings);
            tcsetattr(fd, TCSANOW, &settings);
        }
    }
    ~SlaveEnd() { close(); }
    SlaveEnd(const SlaveEnd&) = delete;
    SlaveEnd& operator=(const SlaveEnd&) = delete;

    bool is_open() const { return fd >= 0; }

    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    bool send(const QByteArray& bytes) { return ::write(fd, bytes.constData(), bytes.size()) == bytes.size(); }

    // The bytes up to and including the next line feed, or all that came before the deadline.
    QByteArray read_line(ms timeout = ms(3000)) {
        const auto deadline = Clock::now() + timeout;
        while (!buffer.contains('\n') && fill(deadline)) {
        }
        const qsizetype end = buffer.indexOf('\n');
        return take(end < 0 ? buffer.size() : end + 1);
    }

    // Everything that arrives until the line has been quiet for quiet.
    QByteArray read_until_quiet(ms quiet) {
        while (fill(Clock::now() + quiet)) {
        }
        return take(buffer.size());
    }

    // At least count bytes, or all that came before the deadline.
    QByteArray read_at_least(qsizetype count, ms timeout = ms(3000)) {
        const auto deadline = Clock::now() + timeout;
        while (buffer.size() < count && fill(deadline)) {
        }
        return take(buffer.size());
    }

    // True when the controller's side went away (end of file, I/O error or hang-up) before the deadline.
    bool wait_for_hangup(ms timeout = ms(3000)) {
        const auto deadline = Clock::now() + timeout;
        while (!gone && fill(deadline)) {
        }
        return gone;
    }

private:
    // Waits until the deadline for more bytes; false when none came or the line is gone.
    bool fill(Clock::time_point deadline) {
        for (;;) {
            const auto left = std::chrono::duration_cast<ms>(deadline - Clock::now()).count();
            if (left < 0 || gone)
                return false;
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, static_cast<int>(left)) <= 0)
                return false;
            char bytes[4096];
            const ssize_t count = ::read(fd, bytes, sizeof bytes);
            if (count > 0) {
                buffer.append(bytes, count);
                return true;
            }
            if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
                gone = true;
                return false;
            }
        }
    }

    QByteArray take(qsizetype count) {
        const QByteArray taken = buffer.left(count);
        buffer.remove(0, count);
        return taken;
    }

    int fd = -1;
    QByteArray buffer;
    bool gone = false;
};
