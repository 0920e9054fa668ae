#pragma once

#include "practice/drone_model.h"
#include "tools/sim/sim_options.h"
#include "tools/sim/trace.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

// What the simulator puts on the line for one command when a test scripts it.
struct SimReply {
    std::optional<QByteArray> bytes;    // exactly these bytes, line ending included; nothing: no answer
    std::chrono::milliseconds delay{0}; // how long after the command they go out
    bool carry_out = true;              // whether the virtual drone carries the command out

    // text followed by CR LF.
    static SimReply line(const QString& text, std::chrono::milliseconds delay = {});
    static SimReply raw(const QByteArray& bytes, std::chrono::milliseconds delay = {});
    static SimReply none();
};

// Scripts the reply to a command; nothing means "answer as usual".
using ReplyOverride = std::function<std::optional<SimReply>(const QString& command)>;

// The controller's side of the line, on the master side of a pseudo-terminal. The program opens
// device_path() like a serial port. A thread reads commands ended by CR and answers each with one line
// ended by CR LF, following the virtual drone (DroneModel) and the fault options.
//
// Every member function may be called from any thread.
class ControllerSimulator {
public:
    static constexpr qsizetype max_command_bytes = 256; // a longer command is cut and answered as malformed
    // How long unplug-after N waits for the program to read the last answers: longer than the longest
    // movement the program counts down before it reads.
    static constexpr std::chrono::seconds max_delivery_wait{15};

    // Opens a new pseudo-terminal. Throws std::system_error when the system has none to give.
    explicit ControllerSimulator(const SimOptions& options = {});
    // Serves the pseudo-terminal whose master side is master_fd and takes the descriptor over (pass a
    // dup() to keep one of your own; unplug() then cannot make the device disappear).
    ControllerSimulator(int master_fd, const SimOptions& options);
    ~ControllerSimulator();
    ControllerSimulator(const ControllerSimulator&) = delete;
    ControllerSimulator& operator=(const ControllerSimulator&) = delete;

    // The device to open, for example /dev/pts/3.
    QString device_path() const;

    // Strictness and faults for the commands that follow (link_path and battery are not used here).
    void set_options(const SimOptions& options);
    SimOptions options() const;

    // Scripted replies: queued ones serve the next commands in order (any command, "emergency" included);
    // the override is asked about every command the queue does not serve. Both take precedence over
    // the fault options.
    void queue_reply(const SimReply& reply);
    void set_reply_override(ReplyOverride reply_override);

    // Puts bytes on the line now, unasked: a test that scripted no reply answers this way at the moment
    // it chooses.
    void send_unasked(const QByteArray& bytes);

    // Called on the simulator's thread after each command.
    void set_trace_sink(std::function<void(const TraceEvent&)> sink);

    // The commands received so far, in order, without their CR.
    QStringList received() const;
    // Blocks until count commands were received in all; false when timeout passed first.
    bool wait_for_commands(qsizetype count, std::chrono::milliseconds timeout) const;
    // Empties the record of received commands, which otherwise grows with every command (a long run's
    // memory figures would count it). Counting for unplug_after goes on.
    void forget_received();
    // Blocks until every answer to the commands received so far (delayed ones included) has been written
    // to the line; false when timeout passed first.
    bool wait_for_answers_written(std::chrono::milliseconds timeout) const;
    DroneState drone() const;

    // The device disappears at once: the program's reads and writes fail, reopening fails.
    void unplug();
    bool is_unplugged() const;

    // Ends the thread: nothing more is read or answered, but the device stays until destruction.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds delivery_check{20};

    struct Outcome {
        std::optional<QByteArray> bytes;
        std::chrono::milliseconds delay{0};
        QString note;
    };

    void open_slave_side();
    void run();
    void read_input();
    void handle_command(const QString& command);
    Outcome decide(const QString& command);                           // with mutex held
    Outcome carry_out(const SimReply& reply, const QString& command); // with mutex held
    void advance_clock() const;                                       // with mutex held
    int poll_timeout_ms() const;
    bool is_going_away() const;
    bool answers_delivered() const; // with mutex held
    void write_output();
    void close_device();
    void wake();

    int master = -1;
    int slave = -1; // kept open so the line does not hang up when the program closes its port
    int wake_pipe[2] = {-1, -1};
    QString path;

    // Only the simulator's thread touches these.
    QByteArray line;
    qsizetype line_bytes = 0;
    std::multimap<Clock::time_point, QByteArray> scheduled;
    QByteArray output;
    Clock::time_point last_write;

    mutable std::mutex mutex;
    mutable std::condition_variable commands_arrived;
    mutable std::condition_variable answers_written;
    bool answers_pending = false; // an answer is scheduled or not yet all written
    QByteArray unasked;           // bytes a test wants on the line, not yet taken by the simulator's thread
    SimOptions sim_options;
    mutable DroneModel model;
    mutable Clock::time_point last_advance;
    QStringList commands;
    qsizetype forgotten = 0; // commands dropped from the record by forget_received()
    std::deque<SimReply> queued;
    ReplyOverride reply_override;
    std::function<void(const TraceEvent&)> trace_sink;
    qint64 answered = 0;
    bool babbling = false;
    bool unplug_pending = false; // once the program has read the last answers
    Clock::time_point unplug_requested_at;
    bool unplug_now = false;
    bool stopping = false;
    bool unplugged = false;

    std::thread thread;
};
