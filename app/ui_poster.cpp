#include "app/ui_poster.h"

#include <QMetaObject>

UiPoster::UiPoster(QObject* receiver) : receiver(receiver) {}

void UiPoster::post(std::function<void()> task) {
    // The lock keeps detach() from letting the receiver go while the event is being queued.
    std::lock_guard lock(mutex);
    if (receiver)
        QMetaObject::invokeMethod(receiver, std::move(task), Qt::QueuedConnection);
}

void UiPoster::detach() {
    std::lock_guard lock(mutex);
    receiver = nullptr;
}
