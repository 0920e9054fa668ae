#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the next modal dialogs that open, one handler each in the order they open, so that the real boxes
// and file dialogs can be driven headless while the code under test waits in their exec(). A dialog its
// handler left open is rejected, so a failed check inside a handler cannot block the test.
class ModalAnswerer {
public:
    using Handler = std::function<void(QWidget*)>;

    explicit ModalAnswerer(QList<Handler> handlers);

    int answered = 0; // how many dialogs were handled

private:
    void answer();

    QList<Handler> handlers;
    QPointer<QWidget> last;
    QTimer poll;
};
