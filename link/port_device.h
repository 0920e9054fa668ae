#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Why a device could not be opened. The kinds are for the window and keldro-fly to word.
struct OpenError {
    enum class Kind {
        other,          // no such device, or any other reason
        permission,     // the device exists but this user may not open it
        in_use,         // another program (or another link of this one) holds the device, under whatever name
        not_serial_port // the name leads to something else: a regular file, a directory, a device that is no terminal
    };
    Kind kind = Kind::other;
    QString text; // the system's words for it
    // For in_use, the program that holds the device when the system tells: its name and process id (0: not known).
    QString holder_name;
    qint64 holder_pid = 0;
};

// Why an open device stopped working. The kinds are for the window and keldro-fly to word.
enum class DeviceFailure {
    other, // the system's words say what
    gone   // the device went away: unplugged, switched off, or its other end hung up
};

// The byte device at the end of the link: a serial port, or the practice controller. The link's I/O thread
// creates it, calls it and receives its signals; nothing else touches it, so an implementation needs no locks.
class PortDevice : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False, with error set, when the device cannot be opened.
    virtual bool open(qint32 baud_rate, OpenError* error) = 0;
    virtual bool is_open() const = 0;
    // Hands all of bytes to the device. One that cannot take them at once keeps the rest (bytes_to_write)
    // and signals bytes_written as they go; false, with error set, when it cannot take them at all.
    virtual bool write(const QByteArray& bytes, QString* error) = 0;
    // A descriptor that any thread may write whole lines to while nothing else is being written, or -1.
    virtual int line_handle() const { return -1; }
    // Bytes handed to write() that the system has not taken yet.
    virtual qint64 bytes_to_write() const { return 0; }
    // Waits up to timeout_ms for the system to take some of them; false when it took nothing (or the wait
    // ended early for another reason).
    virtual bool wait_for_written(int timeout_ms) {
        Q_UNUSED(timeout_ms);
        return true;
    }
    virtual qint64 bytes_available() const = 0;
    // Everything received and not read yet.
    virtual QByteArray read_all() = 0;
    // Everything received, including what the system holds and has not announced yet: what came before a
    // write is told apart from what comes after it.
    virtual QByteArray read_all_now() { return read_all(); }
    // May be called on a device that is closed already. Emits nothing.
    virtual void close() = 0;

signals:
    // Bytes arrived. A device whose other end is gone may signal this and deliver nothing.
    void ready_read();
    // The system took some of the bytes that write() kept.
    void bytes_written();
    // The device broke while open (unplugged, hung up, an I/O error): error holds the system's words.
    void failed(const QString& error, DeviceFailure kind);
};

// Makes the device a link opens. The link calls it on its I/O thread, where the device then lives.
using PortDeviceFactory = std::function<std::unique_ptr<PortDevice>()>;
