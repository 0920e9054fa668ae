#include "app/application.h"
#include "app/drone_controller.h"

#include <QMainWindow>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    Application app(argc, argv);
    int exit_code = 0;
    {
        QMainWindow window;
        DroneController controller(&window);
        window.show();
        exit_code = app.exec();
    }
    // Workers still counting down or reading are abandoned with the process: leave without running the
    // static destructors under their feet.
    std::fflush(nullptr);
    std::quick_exit(exit_code);
}
