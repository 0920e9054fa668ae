#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

// The program's application object: a failure that escapes an event handler ends that handler, is written
// to the error output, and the event loop goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The command list file named among the program's arguments (the program's name first, the toolkit's own
// options already taken out): the first argument that is no option, or after "--" the first argument;
// a "file:" address gives its local path. Empty when there is none.
QString list_file_argument(const QStringList& arguments);
