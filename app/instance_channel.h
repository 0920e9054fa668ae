#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The channel through which a second start of the program hands its list file to the window already running
// for the same user (a double-click on a .kdr file while the program runs), instead of opening a second
// window that would fight the first for the serial port. On Linux a Unix domain socket in a folder only
// the user may enter (in the user's runtime folder); on Windows a named pipe named after the user's account
// and session, which only a server of the same user is believed. Our own, over the system's calls: the
// Windows Qt here has no network module.
//
// The message is the file's absolute path in UTF-8 ended by a zero byte; the running window answers one
// byte once it has taken it.

// The channel's name for this user: a socket path on Linux, a pipe name on Windows. Empty when no private
// place could be made (the program then starts on its own, as without the channel).
QString instance_channel_name();

// Hands the list file at path (made absolute here) to the program listening on the channel. True once that
// program has taken it; false at once when nothing listens (a channel left by a program that died), and
// after timeout_ms when the listener does not answer (a hung program): the caller then starts on its own.
bool hand_to_running_instance(const QString& channel, const QString& path, int timeout_ms = 3000);

// The running window's end of the channel.
class InstanceListener : public QObject {
    Q_OBJECT
public:
    explicit InstanceListener(QString channel, QObject* parent = nullptr);
    ~InstanceListener() override;

    // Starts listening. A channel left by a program that died is taken over; one that a live program
    // listens on is left to it, and this returns false.
    bool listen();

signals:
    void file_handed(const QString& path);

private:
    struct Native;
    QString channel;
    std::unique_ptr<Native> native;
};
