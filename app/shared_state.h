#pragma once

#include "coding/queue_item.h"

#include <QList>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class SerialLink;
class UiPoster;

// A flag that remembers which run or command raised it. A worker that was stopped can then neither go on
// under a newer run's flag nor clear it: it only ever tests and clears its own token.
class OwnedFlag {
public:
    // Sets the flag with a fresh token and returns the token.
    quint64 raise();
    bool is_set() const { return owner.load() != 0; }
    bool is_set_for(quint64 token) const { return token != 0 && owner.load() == token; }
    // Clears the flag whoever raised it (the stop and emergency buttons).
    void clear() { owner.store(0); }
    // Clears the flag only if token still owns it.
    bool clear_for(quint64 token);
    // True while nothing has raised the flag since token did.
    bool is_latest(quint64 token) const { return latest.load() == token; }

private:
    std::atomic<quint64> owner{0};
    std::atomic<quint64> latest{0};
};

// Durations that tests may shorten; the program uses these defaults.
struct Timing {
    std::chrono::milliseconds tick{50};           // one countdown or settling step
    int settle_ticks = 60;                        // the settling pause after an acknowledged run item
    std::chrono::milliseconds read_timeout{1000}; // silence that ends an answer without a line feed
};

// What the UI thread shares with its workers. Workers hold it by shared pointer, so it outlives the window.
struct SharedState {
    OwnedFlag execution_active;             // a coding run is in progress
    OwnedFlag is_moving;                    // an RC-mode command is in flight
    std::atomic<bool> immediate_mode{true}; // true = RC mode, false = Coding mode

    std::mutex queue_mutex;
    QList<QueueItem> cmd_queue; // guarded by queue_mutex

    // Held while a worker checks that it may still send and writes its command, and while the emergency
    // stop goes out and clears the flags: a command is never put on the wire after an emergency stop
    // that was pressed before it went out.
    std::mutex send_gate;

    std::shared_ptr<UiPoster> poster;
    Timing timing;

    // Workers started and not yet ended; a worker ends after its last post.
    std::atomic<int> running_workers{0};

    // The open link, or null while not connected.
    std::shared_ptr<SerialLink> link() const;
    void set_link(std::shared_ptr<SerialLink> link);

    // Copies item index of the list, if it still exists.
    bool copy_item(qsizetype index, QueueItem* item);
    qsizetype queue_size();

private:
    mutable std::mutex link_mutex;
    std::shared_ptr<SerialLink> ser;
};
