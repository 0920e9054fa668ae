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
#include <optional>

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
// every write. This object lives on the thread that opened it and frames the answers there, driven by the I/O
// thread's hand-offs and a silence timer: nothing on that thread ever waits for the controller.
class SerialLink : public QObject {
    Q_OBJECT

public:
    // Largest answer kept: a controller that sends bytes without a line feed cannot hold a read forever.
    static constexpr qsizetype max_answer_bytes = 4096;

    using ReadCallback = std::function<void(const ReadResult&)>;

    // Opens the port (a name such as "COM3" or a device path) at baud_rate: the device make_device gives, or
    // without one the system's serial port of that name. Returns null and sets error when it cannot be opened.
    static std::shared_ptr<SerialLink> open(const QString& port_name, qint32 baud_rate,
                                            std::chrono::milliseconds read_timeout, OpenError* error,
                                            PortDeviceFactory make_device = {});
    ~SerialLink() override;

    // Writes text and one carriage return as one write and returns once the system has taken the bytes.
    // Never waits for an answer. Returns false and sets error when the port has failed or is closed.
    // Any thread may write; writes from several threads never interleave.
    bool write_line(const QByteArray& text, QString* error = nullptr);

    // Asks for the next answer: the bytes up to and including the next line feed, or whatever arrived
    // before the line fell silent for the read time-out (possibly nothing), or max_answer_bytes of a line
    // that never ends. Reads are served one after the other in the order asked; done runs on this
    // object's thread, never inside this call. Unread input is kept for the next read.
    void read_answer(ReadCallback done);

    bool is_open() const;
    // Any thread: the device failed (unplugged, hung up) before the operator closed the link.
    bool device_failed() const { return failed_flag.load(); }
    QString port_name() const { return name; }

    // The operator's disconnect: returns at once. Reads waiting and later reads and writes fail.
    void close();

signals:
    // The device failed while open (unplugged, hung up, an I/O error): emitted once, on this object's thread.
    void device_lost(const QString& error);

private:
    explicit SerialLink(std::chrono::milliseconds read_timeout);
    struct PendingRead {
        ReadCallback done;
        std::chrono::steady_clock::time_point started{};
        bool serving = false;
    };

    void take_bytes(const QByteArray& bytes); // handed over from the I/O thread
    void take_failure(const QString& error);  // handed over from the I/O thread
    void serve_reads();
    void finish_front(const ReadResult& result);
    void fail_reads_later(const QString& error);
    std::optional<QString> write_refusal() const;
    QByteArray take_input(qsizetype count);

    friend class PortOwner;

    QString name;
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
};
