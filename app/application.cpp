#include "app/application.h"

#include <exception>
#include <iostream>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        std::cerr << "unexpected failure in an event handler: " << failure.what() << std::endl;
    } catch (...) {
        std::cerr << "unexpected failure in an event handler" << std::endl;
    }
    return false;
}
