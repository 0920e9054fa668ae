/*
 * Hands out the tokens of the owned flags and guards the link and the command queue, each with its
 * own mutex.
 */
#include "app/shared_state.h"

namespace {
// Starts at 1, since an owner of 0 means a clear flag.
std::atomic<quint64> next_token{1};
}

quint64 OwnedFlag::raise() {
    const quint64 token = next_token.fetch_add(1);
    latest.store(token);
    owner.store(token);
    return token;
}

bool OwnedFlag::clear_for(quint64 token) {
    quint64 expected = token;
    // If token 5 was followed by a raise with 6, the exchange fails and the flag stays set.
    return token != 0 && owner.compare_exchange_strong(expected, 0);
}

std::shared_ptr<SerialLink> SharedState::link() const {
    std::lock_guard lock(link_mutex);
    // The returned copy keeps the link alive even if set_link() replaces it meanwhile.
    return ser;
}

void SharedState::set_link(std::shared_ptr<SerialLink> link) {
    std::lock_guard lock(link_mutex);
    ser = std::move(link);
}

bool SharedState::copy_item(qsizetype index, QueueItem* item) {
    std::lock_guard lock(queue_mutex);
    if (index < 0 || index >= cmd_queue.size())
        return false;
    *item = cmd_queue.at(index);
    return true;
}

qsizetype SharedState::queue_size() {
    std::lock_guard lock(queue_mutex);
    return cmd_queue.size();
}
