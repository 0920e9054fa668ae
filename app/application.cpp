/*
 * Keeps the event loop running when an event handler throws, and finds the list file to open among
 * the program's arguments.
 */
#include "app/application.h"

#include <QUrl>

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
    // Reached only after a caught exception: the event counts as not handled.
    return false;
}

QString list_file_argument(const QStringList& arguments) {
    bool options_ended = false;
    for (const QString& argument : arguments.mid(1)) {
        if (!options_ended && argument == QLatin1String("--")) {
            options_ended = true;
            continue;
        }
        // With "-x", "--", "-a.txt" after the program's name, "-x" is skipped as an option and
        // "-a.txt" is returned, because "--" came before it.
        if (argument.isEmpty() || (!options_ended && argument.startsWith(QLatin1Char('-'))))
            continue;
        const QUrl url(argument);
        return url.isLocalFile() ? url.toLocalFile() : argument;
    }
    return {};
}
