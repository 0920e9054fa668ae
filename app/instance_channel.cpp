/*
 * Passes a file path from a newly started program to the one already running, over a Unix socket
 * or a Windows named pipe. The sender connects, checks that the other end belongs to the same
 * user, writes the path with its closing zero byte and waits for a one-byte answer, all against
 * one deadline. The listener works from the event loop: notifiers gather the bytes until the zero
 * byte arrives, the answer goes out, and file_handed follows from a zero timer. The two platform
 * halves define the same functions and the same class, each with its own Native state.
 */
#include "app/instance_channel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#ifdef Q_OS_WIN
#include <QWinEventNotifier>

#include <windows.h>

#include <sddl.h>
#else
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A path longer than any a file system takes: whatever sends more is not the program.
constexpr qsizetype longest_message = 64 * 1024;
// How long a connected sender may take to send its path before the listener drops it.
constexpr int sender_patience_ms = 5000;
// The sender accepts this byte alone as success; a connection closed without it counts as a path
// not taken.
constexpr char taken = '1';

// The path is made absolute because the receiving program may have another working directory:
// "a.kdr" given in /home/u goes out as "/home/u/a.kdr" and a zero byte. A stream keeps no message
// borders, so that zero byte is how the receiver knows the path is complete.
QByteArray message_for(const QString& path) {
    QByteArray message = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toUtf8();
    message.append('\0');
    return message;
}

} // namespace

#ifndef Q_OS_WIN

namespace {

// A folder of this user's that no one else may enter, or false.
bool is_private_folder(const QByteArray& folder) {
    // A folder that exists already is no failure yet: the checks below judge it by the same rules
    // as a new one.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status {};
    // lstat looks at a symbolic link itself, so a link to a folder fails S_ISDIR. The mask 077
    // picks the rights of group and others: mode 0700 leaves 0 and passes, 0750 leaves 050 and
    // fails.
    return ::lstat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
           (status.st_mode & 077) == 0;
}

// Fills address for bind or connect. An empty name, or one that does not fit sun_path together
// with its closing zero, gives false, so an empty channel fails here for sender and listener
// alike. The zero itself comes from clearing address first.
bool socket_address(const QString& channel, sockaddr_un& address) {
    const QByteArray path = QFile::encodeName(channel);
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Owns one descriptor and closes it on each early return. release() gives the ownership away and
// leaves -1, so the destructor then closes nothing.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    int get() const { return fd; }
    int release() { return std::exchange(fd, -1); }

private:
    int fd;
};

// True once fd is ready for one of the events; false at the deadline, on a poll error, or when
// poll reports only an error or hang-up. A signal (EINTR) starts another round with the time then
// remaining, so interruptions do not lengthen the wait.
bool wait_for(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, int(deadline.remainingTime()));
        if (result > 0)
            return (entry.revents & events) != 0;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

// Connected within the deadline to a listener of this user, or -1.
int connect_to(const QString& channel, const QDeadlineTimer& deadline) {
    sockaddr_un address;
    if (!socket_address(channel, address))
        return -1;
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return -1;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A full backlog (a listener that stopped accepting) says EAGAIN: it gets its deadline too.
        if (errno != EINPROGRESS && errno != EAGAIN)
            return -1;
        int error = 0;
        socklen_t length = sizeof error;
        if (!wait_for(fd.get(), POLLOUT, deadline) ||
            ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return -1;
    }
    // The kernel supplies these credentials, not the other program. They are compared before the
    // descriptor is handed out, so no path goes to a listener of another user.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
        return -1;
    return fd.release();
}

} // namespace

// With XDG_RUNTIME_DIR at /run/user/1000 the folder is made in there. Without it the folder goes
// into the temporary directory, which users may share, so the user's number becomes part of its
// name.
QString instance_channel_name() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray folder = runtime.isEmpty() ? QFile::encodeName(QDir::tempPath()) + "/keldro-drone-controller-" +
                                                      QByteArray::number(::getuid())
                                                : runtime + "/keldro-drone-controller";
    if (!is_private_folder(folder))
        return {};
    return QFile::decodeName(folder) + QStringLiteral("/instance");
}

bool hand_to_running_instance(const QString& channel, const QString& path, int timeout_ms) {
    // One deadline covers connecting, sending and waiting for the answer: if connecting uses 1000
    // of 3000 ms, 2000 ms are left for the rest.
    const QDeadlineTimer deadline(timeout_ms);
    Descriptor fd(connect_to(channel, deadline));
    if (fd.get() < 0)
        return false;
    const QByteArray message = message_for(path);
    // send may take only part of the message: if 60 of 100 bytes go out, the next round starts at
    // byte 60 with 40 left. EAGAIN and EINTR return -1, which counts as 0 bytes, and the loop
    // waits again.
    for (qsizetype sent = 0; sent < message.size();) {
        if (!wait_for(fd.get(), POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL turns a listener that has gone away into an error return; without it
        // SIGPIPE could end this program.
        const ssize_t written =
            ::send(fd.get(), message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        sent += qMax<ssize_t>(written, 0);
    }
    char answer = 0;
    // recv gives 0 when the listener closed without answering, which is a refusal as well.
    return wait_for(fd.get(), POLLIN, deadline) && ::recv(fd.get(), &answer, 1, 0) == 1 && answer == taken;
}

struct InstanceListener::Native {
    int fd = -1;
    // Inode of the socket file that listen() made, by which the destructor tells it from a later
    // file of the same name.
    ino_t bound_inode = 0;
    QSocketNotifier* notifier = nullptr;
};

InstanceListener::InstanceListener(QString channel, QObject* parent)
    : QObject(parent), channel(std::move(channel)), native(std::make_unique<Native>()) {}

InstanceListener::~InstanceListener() {
    // A listen() that failed leaves fd at -1, so the socket file of the program that does hold the
    // channel is not touched.
    if (native->fd < 0)
        return;
    // Removed only while it is still the one this listener made: a later start may have taken the name over.
    struct stat status {};
    const QByteArray path = QFile::encodeName(channel);
    if (::stat(path.constData(), &status) == 0 && status.st_ino == native->bound_inode)
        ::unlink(path.constData());
    ::close(native->fd);
}

// Takes the channel in steps, holding the socket in a local Descriptor until the last one
// succeeds. Returns false as well when this object is listening already.
bool InstanceListener::listen() {
    sockaddr_un address;
    if (native->fd >= 0 || !socket_address(channel, address))
        return false;
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return false;
    const auto bind_to_channel = [&] {
        return ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    };
    if (!bind_to_channel()) {
        // Other errors, such as a folder that is missing, would not be cured by removing the file.
        if (errno != EADDRINUSE)
            return false;
        // Someone answering keeps the channel; a socket nobody listens on was left by a program that died.
        if (Descriptor probe(connect_to(channel, QDeadlineTimer(200))); probe.get() >= 0)
            return false;
        ::unlink(address.sun_path);
        // Another start may have bound the name since the unlink; there is no second attempt.
        if (!bind_to_channel())
            return false;
    }
    struct stat status {};
    if (::listen(fd.get(), 8) != 0 || ::stat(address.sun_path, &status) != 0)
        return false;
    // The native state is set only from here on, so a call that failed earlier leaves the object
    // marked as not listening.
    native->bound_inode = status.st_ino;
    native->fd = fd.release();
    native->notifier = new QSocketNotifier(native->fd, QSocketNotifier::Read, this);
    connect(native->notifier, &QSocketNotifier::activated, this, [this] {
        // Takes one sender per activation; the notifier fires again while others are queued. The
        // new socket does not block, so a slow sender cannot hold up the event loop in recv.
        const int client = ::accept4(native->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return;
        // Each sender has its own notifier, timer and buffer, so several can be read side by side.
        // The timer is a child of the notifier and is deleted with it; the buffer lives as long as
        // the lambda that shares it.
        auto* reader = new QSocketNotifier(client, QSocketNotifier::Read, this);
        auto* patience = new QTimer(reader);
        auto received = std::make_shared<QByteArray>();
        // Ends one sender. The timer repeats, so it must stop: a second run would close a number
        // that may by then belong to another descriptor. The notifier is disabled before the close
        // for a like reason, and deleted later because this can run inside its own signal.
        const auto drop = [reader, patience, client] {
            patience->stop();
            reader->setEnabled(false);
            ::close(client);
            reader->deleteLater();
        };
        connect(patience, &QTimer::timeout, reader, drop);
        patience->start(sender_patience_ms);
        connect(reader, &QSocketNotifier::activated, this, [this, client, received, drop] {
            char chunk[4096];
            const ssize_t count = ::recv(client, chunk, sizeof chunk, 0);
            if (count < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            if (count > 0)
                received->append(chunk, count);
            const qsizetype end = received->indexOf('\0');
            // Reading goes on only while the zero byte is missing, the sender is still connected
            // (count above 0) and the size is within the limit. Otherwise the sender is finished
            // with here, answered or not.
            if (end < 0 && count > 0 && received->size() <= longest_message)
                return;
            // For "/a.kdr" and its zero byte end is 6, and the path is taken. An end of 0 (empty
            // path) or -1 (no zero byte) is dropped without an answer, so the sender sees false.
            if (end > 0) {
                ::send(client, &taken, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                // Told once the sender is answered, so that a box the window opens does not keep it waiting.
                QTimer::singleShot(0, this,
                                   [this, path = QString::fromUtf8(received->left(end))] { emit file_handed(path); });
            }
            drop();
        });
    });
    return true;
}

#else

namespace {

// Owns one handle. CreateFileW reports failure as INVALID_HANDLE_VALUE while other calls use null;
// turning the first into the second lets callers test for null alone.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle)
            CloseHandle(handle);
    }
    HANDLE get() const { return handle; }

private:
    HANDLE handle;
};

// The account a process runs as, as a string, or empty.
QString process_user(HANDLE process) {
    HANDLE token_handle = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token_handle))
        return {};
    const Handle token(token_handle);
    DWORD size = 0;
    // Called without a buffer just to learn the size needed; its failure is expected, and a size
    // still at 0 means nothing was learned.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return {};
    wchar_t* text = nullptr;
    // The Sid points into buffer, which must live until this conversion is done. The string is
    // allocated by the system and has to be given back with LocalFree.
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    const QString user = QString::fromWCharArray(text);
    LocalFree(text);
    return user;
}

// Whether the pipe's server runs as this process's user: another user could have made a pipe of the name.
bool served_by_this_user(HANDLE pipe) {
    ULONG server_id = 0;
    if (!GetNamedPipeServerProcessId(pipe, &server_id))
        return false;
    const Handle server(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server_id));
    const QString user = process_user(GetCurrentProcess());
    // The empty check keeps two failed lookups from comparing equal and passing as the same user.
    if (!server.get() || user.isEmpty() || process_user(server.get()) != user)
        return false;
    // The running window may then come to the front when it shows the list.
    AllowSetForegroundWindow(server_id);
    return true;
}

// Overlapped I/O on the pipe that gives up at the deadline.
bool transfer(HANDLE pipe, bool writing, void* data, DWORD size, const QDeadlineTimer& deadline) {
    const Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    const BOOL started =
        writing ? WriteFile(pipe, data, size, nullptr, &overlapped) : ReadFile(pipe, data, size, nullptr, &overlapped);
    // ERROR_IO_PENDING means the transfer is under way. One that finished at once signals the
    // event too, so both cases go through the same wait.
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return false;
    DWORD done = 0;
    // The floor of 0 matters because -1 as a DWORD would be INFINITE.
    if (WaitForSingleObject(event.get(), DWORD(qMax<qint64>(deadline.remainingTime(), 0))) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        // Waits until the cancelled operation has really ended: until then the system may still
        // write to overlapped, a local here, and to the caller's data.
        GetOverlappedResult(pipe, &overlapped, &done, TRUE);
        return false;
    }
    // A transfer that ended short of size counts as failed.
    return GetOverlappedResult(pipe, &overlapped, &done, FALSE) && done == size;
}

} // namespace

// The name holds the account's SID and the session number, so one account logged on in two
// sessions has two separate channels.
QString instance_channel_name() {
    const QString user = process_user(GetCurrentProcess());
    DWORD session = 0;
    if (user.isEmpty() || !ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return {};
    return QStringLiteral("\\\\.\\pipe\\keldro-drone-controller-%1-%2").arg(user).arg(session);
}

bool hand_to_running_instance(const QString& channel, const QString& path, int timeout_ms) {
    if (channel.isEmpty())
        return false;
    const QDeadlineTimer deadline(timeout_ms);
    const std::wstring name = channel.toStdWString();
    HANDLE opened = INVALID_HANDLE_VALUE;
    // The pipe has a single instance, so it is busy while another sender is being served; just
    // that error is worth another try. A wait that succeeds reserves nothing, hence the new
    // CreateFileW each round.
    for (;;) {
        opened = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
        if (opened != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY || deadline.hasExpired())
            break;
        // At least 1 ms, because 0 would mean the pipe's default wait and not "no wait".
        WaitNamedPipeW(name.c_str(), DWORD(qMax<qint64>(deadline.remainingTime(), 1)));
    }
    const Handle pipe(opened);
    // The server's user is checked before a byte of the path is written.
    if (!pipe.get() || !served_by_this_user(pipe.get()))
        return false;
    QByteArray message = message_for(path);
    char answer = 0;
    return transfer(pipe.get(), true, message.data(), DWORD(message.size()), deadline) &&
           transfer(pipe.get(), false, &answer, 1, deadline) && answer == taken;
}

// One pipe instance that waits for a sender, reads its path, answers and waits for the next.
struct InstanceListener::Native {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    QWinEventNotifier* notifier = nullptr;
    QTimer* patience = nullptr;
    // Tells which operation overlapped stands for: false while waiting for a sender to connect,
    // true while reading. The notifier's handler chooses its next step by it.
    bool reading = false;
    QByteArray received;
    // Target of the pending read, kept in the object because the read outlives the call that
    // starts it.
    char chunk[4096];

    ~Native() {
        if (pipe != INVALID_HANDLE_VALUE) {
            // The system may write to overlapped and chunk until the cancelled operation is over,
            // so the destructor waits for that before these members go.
            CancelIo(pipe);
            DWORD done = 0;
            GetOverlappedResult(pipe, &overlapped, &done, TRUE);
            CloseHandle(pipe);
        }
        if (event)
            CloseHandle(event);
    }
    // Returns to the starting state with nothing received. The timer stops, since waiting for a
    // sender to appear has no limit.
    void wait_for_sender() {
        reading = false;
        received.clear();
        patience->stop();
        ResetEvent(event);
        overlapped = {};
        overlapped.hEvent = event;
        if (ConnectNamedPipe(pipe, &overlapped) || GetLastError() == ERROR_IO_PENDING)
            return;
        // The sender came before this call, so no completion will signal the event and reading
        // must start from here.
        if (GetLastError() == ERROR_PIPE_CONNECTED)
            read_more();
        else
            drop_sender();
    }
    // Starts the timer afresh with each read, so the limit counts from the latest read.
    void read_more() {
        reading = true;
        patience->start(sender_patience_ms);
        ResetEvent(event);
        overlapped = {};
        overlapped.hEvent = event;
        // Even a read that completes at once signals the event, so its bytes are handled by the
        // notifier and not here.
        if (!ReadFile(pipe, chunk, sizeof chunk, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING)
            drop_sender();
    }
    // Ends the current sender and makes the same pipe instance ready for the next. The cancelled
    // operation must be over before wait_for_sender() clears overlapped for a new one.
    void drop_sender() {
        CancelIo(pipe);
        DWORD done = 0;
        GetOverlappedResult(pipe, &overlapped, &done, TRUE);
        DisconnectNamedPipe(pipe);
        wait_for_sender();
    }
};

InstanceListener::InstanceListener(QString channel, QObject* parent)
    : QObject(parent), channel(std::move(channel)), native(std::make_unique<Native>()) {}

InstanceListener::~InstanceListener() {
    // Unwatched before the pipe and its event close.
    if (native->notifier)
        native->notifier->setEnabled(false);
}

bool InstanceListener::listen() {
    if (channel.isEmpty() || native->pipe != INVALID_HANDLE_VALUE)
        return false;
    // A pipe goes when its last handle closes, so a name in use belongs to a live program: it keeps it.
    native->pipe = CreateNamedPipeW(
        channel.toStdWString().c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0, nullptr);
    if (native->pipe == INVALID_HANDLE_VALUE)
        return false;
    native->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    native->patience = new QTimer(this);
    native->patience->setSingleShot(true);
    connect(native->patience, &QTimer::timeout, this, [this] { native->drop_sender(); });
    native->notifier = new QWinEventNotifier(native->event, this);
    // Runs when the connect or read in progress has completed, then starts the next operation or
    // drops the sender, so that one is pending at a time.
    connect(native->notifier, &QWinEventNotifier::activated, this, [this] {
        Native& pipe = *native;
        DWORD count = 0;
        const bool done = GetOverlappedResult(pipe.pipe, &pipe.overlapped, &count, FALSE);
        // The activation belongs to an earlier operation and the present one is still running: it
        // will signal again.
        if (!done && GetLastError() == ERROR_IO_INCOMPLETE)
            return;
        if (!done) {
            pipe.drop_sender();
            return;
        }
        if (!pipe.reading) {
            pipe.read_more();
            return;
        }
        pipe.received.append(pipe.chunk, qsizetype(count));
        const qsizetype end = pipe.received.indexOf('\0');
        if (end < 0 && count > 0 && pipe.received.size() <= longest_message) {
            pipe.read_more();
            return;
        }
        if (end > 0) {
            char answer = taken;
            transfer(pipe.pipe, true, &answer, 1, QDeadlineTimer(1000));
            // Disconnecting discards what the sender has not read yet, so the flush waits for the
            // answer to be read before drop_sender().
            FlushFileBuffers(pipe.pipe);
            // The path is copied into the lambda now, because drop_sender() clears received.
            QTimer::singleShot(0, this,
                               [this, path = QString::fromUtf8(pipe.received.left(end))] { emit file_handed(path); });
        }
        pipe.drop_sender();
    });
    native->wait_for_sender();
    return true;
}

#endif
