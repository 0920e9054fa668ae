#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Why a device could not be opened.
struct OpenError {
    enum class Kind {
        other,     // no such device, busy, or any other reason
        permission // the device exists but this user may not open it
    };
    Kind kind = Kind::other;
    QString text; // the system's words for it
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
    // Writes all of bytes and returns once the device has taken them; false, with error set, when it cannot.
    virtual bool write(const QByteArray& bytes, QString* error) = 0;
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
    // The device broke while open (unplugged, hung up, an I/O error).
    void failed(const QString& error);
};
