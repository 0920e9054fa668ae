#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal standing in for the controller's serial port. The program opens slave_path() as its
// port; the test plays the controller on the master side. The slave is raw, so CR and LF pass unchanged.
// The pair keeps its own slave descriptor open, so the line does not hang up when the program closes its
// port; close_master() is how a test makes the device disappear.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool is_valid() const { return master >= 0; }
    QString slave_path() const { return slave_name; }
    int master_fd() const { return master; }

    // Writes all of bytes to the master side. False when the master is closed or the write fails.
    bool write_master(const QByteArray& bytes);

    // Waits up to timeout_ms for input on the master side and returns what has arrived (empty when nothing).
    QByteArray read_master(int timeout_ms);

    // Reads until the input holds terminator or timeout_ms passes; returns everything read.
    QByteArray read_master_until(const QByteArray& terminator, int timeout_ms);

    // The device disappears: the program's side of the line fails from now on.
    void close_master();

private:
    int master = -1;
    int slave = -1;
    QString slave_name;
};

// Writes filler (the letter f over and over) into the device at device_path, the program's side of a
// pseudo-terminal, until the line to the controller takes no more: as it ends up when the controller stops
// reading. Returns the bytes written, -1 when the device cannot be opened.
qsizetype fill_line_to_controller(const QString& device_path);
