#pragma once

#include "link/port_device.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;
class QTimer;
class PortOwner;

// The result of reading one answer.
struct ReadResult {
    bool ok = false;  // false: the port failed or was closed; error says why
    QByteArray bytes; // the raw answer, line feed included when one came
    QString error;
    bool lost = false; // the failure is the device's: it went away
};

// The open link to the controller. The device (a serial port, or the practice controller) is not
// thread-safe, so one I/O thread owns it: it opens it, takes in the bytes the controller sends and performs
// every write but an emergency stop on an idle line, which goes out from the writer's own thread. This object
// lives on the thread that opened it and frames the answers there, driven by the I/O thread's hand-offs and a
// silence timer: nothing on that thread ever waits for the controller or the device.
class SerialLink : public QObject {
    Q_OBJECT

public:
    // Largest answer kept: a controller that sends bytes without a line feed cannot hold a read forever.
    static constexpr qsizetype max_answer_bytes = 4096;
    static constexpr std::chrono::milliseconds default_write_timeout{1000};
    // Most bytes waiting to be handed to the device; a device that falls this far behind has failed.
    static constexpr qsizetype max_queued_bytes = 64 * 1024;

    using ReadCallback = std::function<void(const ReadResult&)>;

    // Opens the port (a name such as "COM3" or a device path) at baud_rate: the device make_device gives, or
    // without one the system's serial port of that name. Returns null and sets error when it cannot be opened.
    // A line the device has not taken write_timeout after it was handed over fails the link.
    static std::shared_ptr<SerialLink> open(const QString& port_name, qint32 baud_rate,
                                            std::chrono::milliseconds read_timeout, OpenError* error,
                                            PortDeviceFactory make_device = {},
                                            std::chrono::milliseconds write_timeout = default_write_timeout);
    ~SerialLink() override;

    // Writes a command, text and one carriage return, as one write: hands it to the I/O thread and returns at
    // once, never waiting for the device or an answer. Lines go out in the order written, one whole line
    // after the other; a line the device has not taken within the write time-out fails the link (device_lost).
    // Whatever the controller sent that no read has taken when the command goes out is dropped first
    // (late_answers_dropped tells what), so the reads asked from now on take only what came after this line.
    // Returns the command's number on this link (1, 2, ...), or 0, with error set, when the link has failed
    // or is closed. Any thread may write; lines never interleave.
    quint64 write_line(const QByteArray& text, QString* error = nullptr);
    // Writes the emergency stop, text and one carriage return, never waiting either: at once from this thread
    // when nothing is being written, else right after the line the device is taking, which goes out whole;
    // the commands queued behind that line are dropped and never sent (their reads fail). Nobody reads its
    // answer and it cuts no input: a read still waiting for an earlier command's answer goes on.
    bool write_emergency(const QByteArray& text, QString* error = nullptr);

    // Asks for the answer to the last command written (or for the next line when none was): the bytes up to
    // and including the next line feed, or whatever arrived before the line fell silent for the read
    // time-out (possibly nothing), or max_answer_bytes of a line that never ends. Only bytes that came after
    // the command was written count. A read still waiting when the next command is written ends there: with
    // the rest of a line that was arriving at that moment, up to its end, or with nothing. Reads are served
    // one after the other in the order asked; done runs on this object's thread, never inside this call.
    void read_answer(ReadCallback done);

    // After a read that ended with nothing the line is out of step: that command's answer may still be on its way,
    // and the next command's read would take it for its own. It is out of step too while a read is still waiting.
    // It is back in step once a line has come that no read took (the next write drops it as a late answer), or
    // once the line has been silent for the grace time since that read ended and since its last byte, or once a
    // command is written all the same.
    bool is_out_of_step() const;
    // Calls done on this object's thread, never inside this call, once the line is back in step; also when the
    // link fails or is closed meanwhile (the next write then finds out). At once when the line is in step.
    void when_in_step(std::function<void()> done);
    void set_out_of_step_grace(std::chrono::milliseconds grace) { out_of_step_grace = grace; }
    static constexpr std::chrono::milliseconds default_out_of_step_grace{3000};

    bool is_open() const;
    // Any thread: the device failed (unplugged, hung up) before the operator closed the link.
    bool device_failed() const { return failed_flag.load(); }
    QString port_name() const { return name; }

    // The operator's disconnect: returns at once. Reads waiting and later reads and writes fail.
    void close();

signals:
    // The device failed while open (unplugged, hung up, an I/O error): emitted once, on this object's thread.
    // error holds the system's words, kind what the failure means.
    void device_lost(const QString& error, DeviceFailure kind);
    // Before command number `command` was written, lines (not blank) that no read had taken were dropped:
    // late answers, first_line the first of them. At most once per command, on this object's thread.
    void late_answers_dropped(quint64 command, const QByteArray& first_line, int lines);

private:
    explicit SerialLink(std::chrono::milliseconds read_timeout);
    struct PendingRead {
        ReadCallback done;
        quint64 after_command = 0; // the command it reads the answer of
        std::chrono::steady_clock::time_point started{};
        bool serving = false;
        bool cut_off = false;   // a later command was written: only the line arriving then is still its own
        bool owns_line = false; // cut off while that line was arriving
    };
    // Input dropped before a command was written, while the rest of a line cut short by the write comes in.
    struct Dropping {
        quint64 command = 0;
        QByteArray bytes;
        bool line_open = false;   // the last line has not ended yet
        qsizetype rest_bytes = 0; // of that line, taken since the write
    };

    void take_bytes(QByteArray bytes);                            // handed over from the I/O thread
    void take_failure(const QString& error, DeviceFailure kind);  // handed over from the I/O thread
    void pass_command(quint64 command, const QByteArray& before); // handed over from the I/O thread
    void take_unsent(const std::vector<quint64>& numbers);        // handed over from the I/O thread
    void serve_reads();
    bool serve_cut_off_read(PendingRead& front);
    void finish_front(const ReadResult& result);
    void fail_reads_later(const QString& error);
    std::optional<QString> write_refusal() const;
    bool is_refused(QString* error) const;
    void wake_sender();
    void fail_writes(const QString& error);
    qsizetype write_directly(const QByteArray& line);
    QByteArray take_input(qsizetype count);
    void release_input(qsizetype count);
    void drop_rest_of_line(QByteArray& bytes);
    void report_dropped();
    bool grace_running(std::chrono::steady_clock::time_point now) const;
    void check_step();
    void release_step_waiters();

    friend class PortOwner;

    QString name;
    QString device; // the device the name leads to, where the system tells; else the name
    std::chrono::milliseconds read_timeout;
    QThread* io_thread = nullptr;
    PortOwner* owner = nullptr;

    QByteArray input; // received and not yet read
    std::chrono::steady_clock::time_point last_input;
    std::atomic<qsizetype> unread_bytes{0}; // input's size, for the I/O thread's flow control
    bool open_flag = false;
    QString failure; // set once the port failed or was closed
    std::atomic<bool> failed_flag{false};
    std::atomic<bool> closed_flag{false};     // close() was called: what a writer on another thread goes by
    std::atomic<bool> release_pending{false}; // the operator closed the link and the port is not yet released
    std::deque<PendingRead> reads;
    QTimer* silence_timer = nullptr;
    bool serve_scheduled = false;

    std::chrono::milliseconds out_of_step_grace = default_out_of_step_grace;
    std::optional<std::chrono::steady_clock::time_point> unanswered_at; // the end of a read that took nothing
    std::vector<std::function<void()>> step_waiters;
    QTimer* grace_timer = nullptr;

    // A line waiting to be handed to the device.
    struct Outgoing {
        QByteArray bytes;
        quint64 command = 0; // 0: the emergency stop
    };
    // Shared by the writers and the I/O thread.
    std::mutex out_mutex;
    std::deque<Outgoing> outbox;          // in the order they go out
    qsizetype outbox_bytes = 0;           // their size
    std::vector<quint64> unsent_commands; // dropped for the emergency stop, not yet told to this thread
    bool send_posted = false;             // the I/O thread will look at the outbox again
    bool device_busy = false;             // the I/O thread is handing a line over, or the device is taking it
    int line_handle = -1;                 // the device's, for the stop to go out from the writer's thread

    std::vector<quint64> unsent;              // commands the emergency stop overtook, the last few
    std::atomic<quint64> commands_written{0}; // numbered in the order they go out
    quint64 commands_passed = 0;              // the last command whose write the input has been cut at
    std::optional<Dropping> dropping;         // late answers being dropped, not yet reported
    bool drop_line_feed = false;              // a line that ended with a carriage return was dropped or read
};
