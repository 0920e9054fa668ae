#include "app/application.h"
#include "app/drone_controller.h"

#include <QMainWindow>

int main(int argc, char* argv[]) {
    Application app(argc, argv);
    QMainWindow window;
    DroneController controller(&window);
    window.show();
    return app.exec();
}
