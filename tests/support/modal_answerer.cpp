/*
 * A 10 ms timer finds the active modal widget and hands each new one to the next handler.
 */
#include "tests/support/modal_answerer.h"

#include <QApplication>
#include <QDialog>

ModalAnswerer::ModalAnswerer(QList<Handler> handlers) : handlers(std::move(handlers)) {
    QObject::connect(&poll, &QTimer::timeout, [this] { answer(); });
    poll.start(10);
}

void ModalAnswerer::answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == last || answered >= handlers.size())
        return;
    // Noted before the handler runs, so a tick during the handler skips this dialog.
    last = modal;
    handlers[answered++](modal);
    if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
        dialog->reject();
}
