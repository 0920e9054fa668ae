#pragma once

#include <QApplication>

// The program's application object: a failure that escapes an event handler ends that handler, is written
// to the error output, and the event loop goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
