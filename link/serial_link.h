#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class PortOwner;

// The result of reading one answer.
struct ReadResult {
    bool ok = false;  // false: the port failed or was closed; error says why
    QByteArray bytes; // the raw answer, line feed included when one came
    QString error;
};

// The open link to the controller. QSerialPort is not thread-safe, so one I/O thread owns the port: it
// opens it, collects incoming bytes into a buffer and performs writes. This class is the thread-safe
// front: any thread may write a line or read an answer, and the object stays valid while anyone holds it.
class SerialLink {
public:
    // Largest answer kept: a controller that sends bytes without a line feed cannot hold a read forever.
    static constexpr qsizetype max_answer_bytes = 4096;

    // Told the system's words for it when the device fails (unplugged, hung up) before close(). Called
    // once, on the link's I/O thread: it must only hand the news on, for example by posting it.
    using LossHandler = std::function<void(const QString& error)>;

    // Opens the port (a name such as "COM3" or a device path) at baud_rate. Returns null and sets error
    // when the port cannot be opened.
    static std::shared_ptr<SerialLink> open(const QString& port_name, qint32 baud_rate,
                                            std::chrono::milliseconds read_timeout, QString* error,
                                            LossHandler on_device_lost = {});
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Any thread. Writes text and one carriage return as one write; never waits for a read in progress.
    // Returns false and sets error when the port has failed or is closed.
    bool write_line(const QByteArray& text, QString* error = nullptr);

    // Any thread; reads are serialised. The bytes up to and including the next line feed, or whatever
    // arrived before the line fell silent for the read time-out (possibly nothing), or max_answer_bytes
    // bytes of a line that never ends. Unread input is kept for the next read.
    ReadResult read_answer();

    bool is_open() const;
    // True once the device failed while the link was open; false when close() ended the link first.
    bool device_lost() const;

    // Returns at once. A read or write in progress fails promptly; later ones fail at once.
    void close();

private:
    SerialLink() = default;
    QByteArray take_input(qsizetype count); // state_mutex held
    void on_bytes(const QByteArray& bytes); // I/O thread
    void on_failure(const QString& error);  // I/O thread

    friend class PortOwner;

    std::chrono::milliseconds read_timeout{1000};
    QThread* io_thread = nullptr;
    PortOwner* owner = nullptr;

    mutable std::mutex state_mutex;
    std::condition_variable input_arrived;
    QByteArray input; // received and not yet read
    std::chrono::steady_clock::time_point last_input;
    bool open_flag = false;
    QString failure;          // set once the port failed or was closed
    bool lost_device = false; // the failure was the device's, not close()
    LossHandler on_device_lost;

    std::mutex read_mutex; // one reader at a time
};
