/*
 * Plays the controller's end of a serial line over a pseudo-terminal. One thread carries all
 * traffic: it polls the master side, collects bytes up to a CR, takes the reply from the script
 * queue, the override or the drone model, and schedules it; due bytes move to the output buffer
 * and then to the line. Other threads change the shared state under one mutex and write to a pipe
 * when the poll has to be interrupted. Two condition variables report that commands arrived or
 * answers left. The thread has to be joined before the destructor closes the descriptors.
 */
#include "tools/sim/controller_simulator.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace {

const QByteArray babble_chunk = QByteArray("babble-").repeated(64); // no CR, no LF
const QString answer_wrong = QStringLiteral("instruction error!");

[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Reads the flags first so that the ones already set survive. get and set must belong together:
// F_GETFL with F_SETFL, or F_GETFD with F_SETFD.
void set_flag(int fd, int get, int set, int flag) {
    const int flags = fcntl(fd, get);
    if (flags < 0 || fcntl(fd, set, flags | flag) < 0)
        throw_errno("fcntl");
}

// Raw mode, so that a CR reaches the controller as a CR and nothing is echoed.
void make_raw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) < 0)
        throw_errno("tcgetattr");
    cfmakeraw(&settings);
    if (tcsetattr(fd, TCSANOW, &settings) < 0)
        throw_errno("tcsetattr");
}

// The -1 makes a second call harmless: after an unplug the destructor closes the same two members
// again.
void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Bytes of their own for the simulator's thread. A shared QByteArray would be released on one thread and
// reused or freed on the other through a reference count that Qt keeps out of sight of ThreadSanitizer.
QByteArray own_copy(const QByteArray& bytes) {
    return QByteArray(bytes.constData(), bytes.size());
}

// The answer with bytes that no UTF-8 decoder accepts.
QByteArray garbled(const QString& answer) {
    // 0xFF and 0xFE never occur in UTF-8, and 0xC3 opens a two-byte sequence that the CR appended
    // by decide() cannot complete.
    return QByteArray("\xFF\xFE") + answer.toUtf8() + QByteArray("\xC3");
}

} // namespace

SimReply SimReply::line(const QString& text, std::chrono::milliseconds delay) {
    return {text.toUtf8() + "\r\n", delay, true};
}

SimReply SimReply::raw(const QByteArray& bytes, std::chrono::milliseconds delay) {
    return {bytes, delay, true};
}

// No value differs from an empty QByteArray: the latter still counts as an answer and gets
// scheduled. The drone carries the command out in both cases.
SimReply SimReply::none() {
    return {std::nullopt, {}, true};
}

ControllerSimulator::ControllerSimulator(const SimOptions& options)
    : sim_options(options), model(options.strict, options.battery), last_advance(Clock::now()) {
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) < 0)
        throw_errno("openpty");
    path = QString::fromLocal8Bit(name);
    open_slave_side();
}

ControllerSimulator::ControllerSimulator(int master_fd, const SimOptions& options)
    : master(master_fd), sim_options(options), model(options.strict, options.battery), last_advance(Clock::now()) {
    char name[128] = {};
    if (ptsname_r(master, name, sizeof name) != 0)
        throw_errno("ptsname_r");
    path = QString::fromLocal8Bit(name);
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of this process.
    slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0)
        throw_errno("open");
    open_slave_side();
}

// Common end of both constructors, with master and slave already open. The thread starts last
// because run() uses the descriptors and the pipe at once.
void ControllerSimulator::open_slave_side() {
    make_raw(slave);
    // O_NONBLOCK belongs to the open file description, so a dup() of the master kept by the caller
    // becomes non-blocking too.
    set_flag(master, F_GETFL, F_SETFL, O_NONBLOCK);
    set_flag(master, F_GETFD, F_SETFD, FD_CLOEXEC);
    set_flag(slave, F_GETFD, F_SETFD, FD_CLOEXEC);
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) < 0)
        throw_errno("pipe2");
    thread = std::thread([this] { run(); });
}

ControllerSimulator::~ControllerSimulator() {
    stop();
    close_fd(master);
    close_fd(slave);
    close_fd(wake_pipe[0]);
    close_fd(wake_pipe[1]);
}

QString ControllerSimulator::device_path() const {
    return path;
}

void ControllerSimulator::set_options(const SimOptions& options) {
    std::lock_guard lock(mutex);
    sim_options = options;
    // Strictness is the one option the model takes over here; its battery level stays as it is.
    // Switching babble on has no effect until the next command reaches decide(), while switching
    // it off stops the stream here.
    model.set_strict(options.strict);
    if (!options.babble)
        babbling = false;
}

SimOptions ControllerSimulator::options() const {
    std::lock_guard lock(mutex);
    return sim_options;
}

void ControllerSimulator::queue_reply(const SimReply& reply) {
    SimReply own = reply;
    // The plain copy above still shares its bytes with the caller, so they are replaced before the
    // reply enters the queue.
    if (own.bytes)
        own.bytes = own_copy(*own.bytes);
    std::lock_guard lock(mutex);
    queued.push_back(std::move(own));
}

void ControllerSimulator::send_unasked(const QByteArray& bytes) {
    {
        std::lock_guard lock(mutex);
        unasked += own_copy(bytes);
        // Set together with the bytes, so that a wait_for_answers_written() right after this call
        // cannot return before they are written.
        answers_pending = true;
    }
    wake();
}

void ControllerSimulator::set_reply_override(ReplyOverride replacement) {
    std::lock_guard lock(mutex);
    reply_override = std::move(replacement);
}

void ControllerSimulator::set_trace_sink(std::function<void(const TraceEvent&)> sink) {
    std::lock_guard lock(mutex);
    trace_sink = std::move(sink);
}

QStringList ControllerSimulator::received() const {
    std::lock_guard lock(mutex);
    return commands;
}

bool ControllerSimulator::wait_for_commands(qsizetype count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex);
    // Compares with the current record, so after forget_received() the count starts again from
    // zero.
    return commands_arrived.wait_for(lock, timeout, [&] { return commands.size() >= count; });
}

void ControllerSimulator::forget_received() {
    std::lock_guard lock(mutex);
    forgotten += commands.size();
    commands.clear();
}

bool ControllerSimulator::wait_for_answers_written(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex);
    return answers_written.wait_for(lock, timeout, [&] { return !answers_pending; });
}

DroneState ControllerSimulator::drone() const {
    std::lock_guard lock(mutex);
    // Charges the battery for the time since the last command, so the caller sees the present
    // level and not an old one.
    advance_clock();
    return model.state();
}

void ControllerSimulator::unplug() {
    {
        std::lock_guard lock(mutex);
        if (unplugged || stopping)
            return;
        unplug_now = true;
    }
    wake();
    // On return the thread has ended. A callback running on the simulator's own thread cannot join
    // itself; there the request is met at the start of the next round of run().
    if (thread.joinable() && std::this_thread::get_id() != thread.get_id())
        thread.join();
}

bool ControllerSimulator::is_unplugged() const {
    std::lock_guard lock(mutex);
    return unplugged;
}

void ControllerSimulator::stop() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake();
    if (thread.joinable() && std::this_thread::get_id() != thread.get_id())
        thread.join();
}

// The result can be ignored: if the pipe is full the write fails, but the bytes already in it wake
// the poll just as well.
void ControllerSimulator::wake() {
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wake_pipe[1], &byte, 1);
}

void ControllerSimulator::run() {
    for (;;) {
        bool want_output = false;
        {
            std::lock_guard lock(mutex);
            // Tested before the unplug requests, so a stopped simulator leaves its device open.
            if (stopping)
                return;
            if (unplug_now || (unplug_pending && answers_delivered())) {
                close_device();
                return;
            }
            // POLLOUT is requested just when there is something to write; on an idle line it would
            // be ready all the time and turn the poll into a busy loop.
            want_output = !output.isEmpty() || babbling;
        }
        pollfd fds[2] = {{master, static_cast<short>(POLLIN | (want_output ? POLLOUT : 0)), 0},
                         {wake_pipe[0], POLLIN, 0}};
        if (poll(fds, 2, poll_timeout_ms()) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            // Emptied completely, or the next poll would return at once. The non-blocking pipe
            // ends the loop with an error when nothing is left.
            while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
            read_input();
        {
            std::lock_guard lock(mutex);
            output += unasked;
            unasked.clear();
        }
        const auto now = Clock::now();
        while (!scheduled.empty() && scheduled.begin()->first <= now) {
            output += scheduled.begin()->second;
            scheduled.erase(scheduled.begin());
        }
        write_output();
        std::lock_guard lock(mutex);
        // Worked out anew under the mutex, including unasked, because send_unasked() may have
        // added bytes since they were collected above.
        answers_pending = !scheduled.empty() || !output.isEmpty() || !unasked.isEmpty();
        if (!answers_pending)
            answers_written.notify_all();
    }
}

// After unplug-after N what the program sends goes nowhere.
bool ControllerSimulator::is_going_away() const {
    std::lock_guard lock(mutex);
    return unplug_pending;
}

int ControllerSimulator::poll_timeout_ms() const {
    if (!scheduled.empty()) {
        // Rounded up: an answer due in 0.4 ms would otherwise give a timeout of 0 and make the
        // loop spin until then. Overdue answers give 0.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(scheduled.begin()->first - Clock::now());
        return static_cast<int>(std::max<qint64>(0, wait.count()));
    }
    // Nothing signals that the program has read its last answer, so that is checked at intervals;
    // otherwise the poll sleeps until an event.
    return is_going_away() ? static_cast<int>(delivery_check.count()) : -1;
}

// Closing the master side throws away what the program has not read yet, so after unplug-after N the
// last answers wait until the program has read them (or has given up on them for good).
bool ControllerSimulator::answers_delivered() const {
    // A babbling line has no last answer to wait for.
    if (babbling)
        return true;
    if (!scheduled.empty() || !output.isEmpty())
        return false;
    const auto now = Clock::now();
    if (now - unplug_requested_at > max_delivery_wait)
        return true;
    int unread = 0;
    if (ioctl(slave, FIONREAD, &unread) < 0)
        return true;
    // Just-written bytes may still be on their way to the program's side, where FIONREAD counts them.
    return unread == 0 && now - last_write >= delivery_check;
}

void ControllerSimulator::read_input() {
    char buffer[4096];
    const ssize_t count = ::read(master, buffer, sizeof buffer);
    if (count <= 0) {
        // Without a reader the master side reports a hang-up; the slave we hold makes that rare, but a
        // busy loop must not follow from it.
        if (count == 0 || (errno != EAGAIN && errno != EINTR))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return;
    }
    // Asked again for each byte, since handle_command() may start the unplug in the middle of a
    // buffer. An unfinished command stays in line for the next read.
    for (ssize_t i = 0; i < count && !is_going_away(); ++i) {
        const char byte = buffer[i];
        if (byte == '\n')
            continue;
        if (byte != '\r') {
            if (line.size() < max_command_bytes)
                line += byte;
            // Counts the dropped bytes too: of a 300-byte command 256 are kept, and the count of
            // 300 shows that it was cut.
            ++line_bytes;
            continue;
        }
        const bool too_long = line_bytes > max_command_bytes;
        const QString command = QString::fromUtf8(line);
        line.clear();
        line_bytes = 0;
        if (command.isEmpty())
            continue;
        handle_command(too_long ? command + QStringLiteral("…") : command);
    }
}

void ControllerSimulator::handle_command(const QString& command) {
    std::optional<SimReply> scripted;
    ReplyOverride ask;
    {
        std::lock_guard lock(mutex);
        if (!queued.empty()) {
            scripted = queued.front();
            queued.pop_front();
        } else {
            ask = reply_override;
        }
    }
    // Called on a copy and without the mutex, so the override may call members of the simulator
    // that lock it, and may be replaced meanwhile.
    if (ask)
        scripted = ask(command);

    TraceEvent event;
    std::function<void(const TraceEvent&)> sink;
    {
        std::lock_guard lock(mutex);
        // Has to come before the command changes the motors: ten seconds with motors off before a
        // "start" must not drain the battery.
        advance_clock();
        const Outcome outcome = scripted ? carry_out(*scripted, command) : decide(command);
        event = {QTime::currentTime(), command, outcome.bytes, outcome.delay, outcome.note, model.state()};
        if (outcome.bytes) {
            // Ordered by due time, not by command: an answer without delay overtakes an earlier
            // one delayed by 500 ms. Equal times keep their order of insertion.
            scheduled.emplace(Clock::now() + outcome.delay, *outcome.bytes);
            answers_pending = true;
        }
        // Recorded once the drone carried it out, so that a waiting test sees the new state.
        commands.append(command);
        commands_arrived.notify_all();
        // With unplug_after 5, three forgotten and two recorded commands reach the limit. The
        // answer to the fifth is already scheduled and still goes out. The last condition keeps
        // the start of the waiting time from being moved.
        if (sim_options.unplug_after > 0 && forgotten + commands.size() >= sim_options.unplug_after &&
            !unplug_pending) {
            unplug_pending = true;
            unplug_requested_at = Clock::now();
            event.note = (event.note + QStringLiteral(" (device unplugged)")).trimmed();
        }
        sink = trace_sink;
    }
    if (sink)
        sink(event);
}

ControllerSimulator::Outcome ControllerSimulator::carry_out(const SimReply& reply, const QString& command) {
    if (reply.carry_out)
        model.apply(command);
    return {reply.bytes, reply.delay, reply.bytes ? QString() : QStringLiteral("(no answer: scripted)")};
}

ControllerSimulator::Outcome ControllerSimulator::decide(const QString& command) {
    if (sim_options.babble) {
        model.apply(command);
        babbling = true;
        return {std::nullopt, {}, QStringLiteral("(babbling)")};
    }
    if (command == QLatin1String("emergency")) {
        model.apply(command);
        return {std::nullopt, {}, QStringLiteral("(never answered)")};
    }
    // Babbled, scripted and "emergency" commands do not count here, silent ones do. With
    // wrong_every 3, the third, sixth and ninth counted commands are answered wrongly.
    ++answered;
    const bool wrong = sim_options.wrong_every > 0 && answered % sim_options.wrong_every == 0;
    // A command answered wrongly was not taken, so the drone does not carry it out.
    const QString answer = wrong ? answer_wrong : model.apply(command).value_or(QString());
    if (sim_options.silent)
        return {std::nullopt, {}, QStringLiteral("(no answer: silent)")};
    QByteArray bytes = sim_options.garbage ? garbled(answer) : answer.toUtf8();
    bytes += sim_options.no_newline ? "\r" : "\r\n";
    return {bytes, std::chrono::milliseconds(sim_options.delay_ms),
            wrong ? QStringLiteral("(wrong on purpose)") : QString()};
}

void ControllerSimulator::advance_clock() const {
    const auto now = Clock::now();
    model.advance(std::chrono::duration_cast<std::chrono::milliseconds>(now - last_advance));
    last_advance = now;
}

void ControllerSimulator::write_output() {
    bool refill = false;
    {
        std::lock_guard lock(mutex);
        refill = babbling && !unplug_pending;
    }
    // Tops up by one chunk when less than a chunk is left, so a program that does not read cannot
    // make the buffer grow without end.
    if (refill && output.size() < babble_chunk.size())
        output += babble_chunk;
    while (!output.isEmpty()) {
        const ssize_t written = ::write(master, output.constData(), static_cast<size_t>(output.size()));
        if (written <= 0)
            return; // the line is full (or gone); poll tells when it can take more
        // A write may take just part of the buffer; the rest stays at the front for the next try.
        output.remove(0, written);
        last_write = Clock::now();
    }
}

// Runs on the simulator's thread with the mutex held. The slave must be closed as well, since the
// simulator holds it open itself.
void ControllerSimulator::close_device() {
    close_fd(master);
    close_fd(slave);
    unplugged = true;
}
