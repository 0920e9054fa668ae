#include "app/application.h"
#include "app/drone_controller.h"
#include "app/instance_channel.h"
#include "app/recovery_copy.h"
#include "flight/ending_signals.h"

#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const char* const usage_text =
    "Usage: keldro-drone-controller [--help] [--version] [FILE.kdr]\n"
    "Flies a small drone through its radio controller on a serial port: in RC mode every button press\n"
    "is flown at once, in Coding mode the presses build a command list (.kdr) that runs step by step.\n"
    "The red emergency button or the space bar stops the drone at any moment.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n"
    "A command list file given as FILE.kdr is loaded at start, as File > Load loads it; further\n"
    "arguments are ignored. To practise without a drone, type simulator into the port entry (the last\n"
    "line of its list) and press Connect: a practice controller inside the program answers.\n";

// On Windows the program is a window program, which gets no console: an answer goes to the console it was
// started from, unless its output is redirected already.
void write_to_starting_console() {
#ifdef Q_OS_WIN
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output && output != INVALID_HANDLE_VALUE && GetFileType(output) != FILE_TYPE_UNKNOWN)
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        std::freopen("CONOUT$", "w", stdout);
#endif
}

// --help and --version answer on the terminal without opening a window.
std::optional<int> answer_information_request(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            write_to_starting_console();
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            write_to_starting_console();
            std::puts("keldro-drone-controller " KELDRO_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> status = answer_information_request(argc, argv))
        return *status;
    // A crash of the program itself sends the emergency stop to the controller it has open before it dies.
    stop_controllers_on_crash();
    Application app(argc, argv);
    const QString list_file = list_file_argument(QApplication::arguments());
    // A second start with a list file (a double-click while the program runs) hands it to the running window.
    const QString channel = instance_channel_name();
    if (!list_file.isEmpty() && hand_to_running_instance(channel, list_file))
        return 0;
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.keldro.DroneController"));
    QMainWindow window;
    ControllerOptions options;
    options.recovery_folder = user_recovery_folder();
    DroneController controller(&window, std::move(options));
    // A closed terminal, Ctrl-C or the system's SIGTERM ends the program as a quit does, so that a drone in
    // flight is stopped before the port closes; the status is the one a shell gives for that signal.
    EndingSignals ending;
    // An unsaved list's recovery copy is written before anything else can go wrong.
    QObject::connect(&ending, &EndingSignals::arrived, &app, [&controller](int signal_number) {
        controller.keep_recovery_copy_now();
        QCoreApplication::exit(128 + signal_number);
    });
    InstanceListener listener(channel);
    listener.listen();
    QObject::connect(&listener, &InstanceListener::file_handed, &controller,
                     [&window, &controller](const QString& path) {
                         window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
                         window.raise();
                         window.activateWindow();
                         controller.open_list_file(path);
                     });
    window.show();
    // Once the window shows, so that the boxes have the window to stand on: the lists that ended windows kept
    // are offered, then a file named at start is loaded (asking about a restored list's changes).
    QTimer::singleShot(0, &controller, [&controller, list_file] {
        controller.offer_recovery_copies();
        if (!list_file.isEmpty())
            controller.open_list_file(list_file);
    });
    return app.exec();
}
