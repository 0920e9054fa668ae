#include "app/drone_controller.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    DroneController controller(&window);
    window.show();
    return app.exec();
}
