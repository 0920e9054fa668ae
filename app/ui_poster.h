#pragma once

#include <QObject>

#include <functional>
#include <mutex>

// Hands closures from any thread to the UI thread, in the order posted. Workers hold it by shared pointer:
// once the window is gone (detach), posting does nothing, so a late worker never touches freed objects.
class UiPoster {
public:
    explicit UiPoster(QObject* receiver);

    // Any thread. Does not wait for the task to run.
    void post(std::function<void()> task);

    // UI thread, before the receiver is destroyed.
    void detach();

private:
    std::mutex mutex;
    QObject* receiver;
};
