// The yardstick of the start-up benchmark: an application with an empty main window of the program's size.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1300, 900);
    window.show();
    return app.exec();
}
