#include "link/emergency_lines.h"

#include <QtGlobal>

#include <atomic>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

constexpr int max_lines = 16;
// Lock-free, so a signal handler may read them whatever the interrupted thread was doing.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> lines[max_lines] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

#ifdef Q_OS_UNIX
// The descriptor never blocks: a line that takes nothing for a moment is given up, the next is not kept waiting.
void write_line(int fd, const char* bytes, std::size_t size) {
    constexpr int full_line_wait_ms = 200;
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written > 0) {
            bytes += written;
            size -= std::size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        pollfd line{fd, POLLOUT, 0};
        if (written == 0 || errno != EAGAIN || ::poll(&line, 1, full_line_wait_ms) != 1)
            return;
    }
}
#endif

} // namespace

namespace emergency_lines {

int enrol(int fd) noexcept {
    for (int slot = 0; slot < max_lines; ++slot) {
        int free_place = -1;
        if (lines[slot].compare_exchange_strong(free_place, fd))
            return slot;
    }
    return -1;
}

void withdraw(int slot) noexcept {
    if (slot >= 0 && slot < max_lines)
        lines[slot].store(-1);
}

void write_to_all(const char* bytes, std::size_t size) noexcept {
#ifdef Q_OS_UNIX
    const int saved_errno = errno;
    for (const std::atomic<int>& line : lines) {
        const int fd = line.load();
        if (fd >= 0)
            write_line(fd, bytes, size);
    }
    errno = saved_errno;
#else
    Q_UNUSED(bytes);
    Q_UNUSED(size);
#endif
}

} // namespace emergency_lines
