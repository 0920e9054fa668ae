// keldro-screenshots: takes the user guide's pictures from the real window. For each language it builds the
// window, connects it to an in-process controller simulator, brings it into each scene's state by clicking
// its buttons, and saves the window as PNG. Runs on any platform plugin, offscreen included.
//
// Usage: keldro-screenshots OUTPUT_DIR
//        keldro-screenshots --list
// Writes OUTPUT_DIR/images/<scene>-<lang>.png, and the README's pictures OUTPUT_DIR/screenshot.png and
// OUTPUT_DIR/flight_preview.png; --list prints the paths it writes, relative to OUTPUT_DIR, without taking them.

#include "app/application.h"
#include "app/drone_controller.h"
#include "flight/flight_session.h"
#include "flight/rehearsal.h"
#include "tools/sim/controller_simulator.h"
#include "window/dialogs.h"
#include "window/window_placement.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct Language {
    QString code;   // file name suffix
    QString locale; // the locale the window starts in
};

const Language languages[] = {
    {u"ko"_s, u"ko_KR"_s}, {u"en"_s, u"en_US"_s}, {u"zh"_s, u"zh_CN"_s}, {u"ja"_s, u"ja_JP"_s}, {u"vi"_s, u"vi_VN"_s},
};

// Boxes are not shown modally: the last one is kept, to be drawn over the window's picture.
class PictureDialogs : public Dialogs {
public:
    void show_error(QWidget*, const QString& title, const QString& text) override {
        last = {QMessageBox::Critical, title, text};
    }
    void show_warning(QWidget*, const QString& title, const QString& text) override {
        last = {QMessageBox::Warning, title, text};
    }
    void show_information(QWidget*, const QString& title, const QString& text) override {
        last = {QMessageBox::Information, title, text};
    }
    QString ask_save_path(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString ask_open_path(QWidget*, const QString&) override { return {}; }
    bool open_url(const QUrl&) override { return true; }

    struct Box {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
    };
    std::optional<Box> last;
};

QImage fail(const char* step) {
    std::fprintf(stderr, "%s failed\n", step);
    return {};
}

bool wait_for(const std::function<bool()>& condition, int timeout_ms = 20000) {
    const QDeadlineTimer deadline(timeout_ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    QCoreApplication::processEvents();
    return true;
}

// One window in one language, connected to its own simulated controller.
class Scene {
public:
    Scene(const Language& language, std::chrono::milliseconds tick, int settle_ticks,
          QSize size = preferred_window_size)
        : dialogs(std::make_shared<PictureDialogs>()) {
        ControllerOptions options;
        options.port_lister = [] { return QList<PortDescription>{}; };
        options.list_ports_while_building = true;
        options.dialogs = dialogs;
        options.locale_name = language.locale;
        options.timing.tick = tick;
        options.timing.settle_ticks = settle_ticks;
        controller = new DroneController(&window, std::move(options));
        // The size it opens with on a large screen, whatever the screen the pictures are taken on.
        window.setWindowState(Qt::WindowNoState);
        window.resize(size);
        window.show();
        wait_for([this] { return window.isVisible(); });
    }

    QPushButton* button(const QString& name) { return window.findChild<QPushButton*>(name); }
    QLabel* timer() { return window.findChild<QLabel*>(u"timer_label"_s); }
    QListWidget* list() { return window.findChild<QListWidget*>(u"que_listbox"_s); }

    bool press(const QString& name) {
        QPushButton* target = button(name);
        if (!target || !target->isEnabled())
            return false;
        target->click();
        return true;
    }

    // Types into a parameter entry and presses Enter there.
    void enter(const QString& name, const QString& text) {
        auto* entry = window.findChild<QLineEdit*>(name);
        entry->setText(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(entry, &press);
    }

    bool connect_to_simulator() { return connect_to(simulator.device_path()); }

    // The practice controller inside the program, whose drone the flight view shows.
    bool connect_to_practice_drone() { return connect_to(u"simulator"_s); }

    bool press_all(const QStringList& names) {
        return std::all_of(names.begin(), names.end(), [this](const QString& name) { return press(name); });
    }

    bool idle() const { return !controller->session().command_in_flight() && !controller->session().run_in_progress(); }

    // Presses each button in RC mode, each after the previous command's answer.
    bool fly(const QStringList& names) {
        for (const QString& name : names) {
            if (!wait_for([this] { return idle(); }) || !press(name))
                return false;
            // Presses closer together than the program's repeat guard are dropped.
            QThread::msleep(250);
        }
        return wait_for([this] { return idle(); });
    }

    int highlighted_line() { return line_in(QColor(u"#FFD700"_s)); }

    int line_in(const QColor& colour) {
        for (int i = 0; i < list()->count(); ++i) {
            if (list()->item(i)->background().color() == colour)
                return i;
        }
        return -1;
    }

    QImage picture() {
        QCoreApplication::processEvents();
        QImage image = window.grab().toImage();
        if (dialogs->last)
            draw_box(image, *dialogs->last);
        return image;
    }

    QMainWindow window;
    DroneController* controller = nullptr;
    std::shared_ptr<PictureDialogs> dialogs;
    ControllerSimulator simulator;

private:
    bool connect_to(const QString& port) {
        window.findChild<QComboBox*>(u"port_entry"_s)->setEditText(port);
        return press(u"conn_btn"_s) && controller->is_connected();
    }

    // The box as the operator sees it: centred on the window, with a title bar.
    void draw_box(QImage& image, const PictureDialogs::Box& box) {
        QMessageBox message(box.icon, box.title, box.text, QMessageBox::Ok, &window);
        message.show();
        wait_for([&message] { return message.isVisible(); });
        const QImage body = message.grab().toImage();
        const int title_height = 30;
        const QRect frame(QPoint((image.width() - body.width()) / 2, (image.height() - body.height()) / 2 - 40),
                          QSize(body.width(), body.height() + title_height));
        QPainter painter(&image);
        painter.fillRect(frame.adjusted(-1, -1, 1, 1), QColor(u"#5A5A5A"_s));
        painter.fillRect(QRect(frame.topLeft(), QSize(frame.width(), title_height)), QColor(u"#E8E8E8"_s));
        painter.setPen(Qt::black);
        painter.drawText(QRect(frame.topLeft(), QSize(frame.width(), title_height)), Qt::AlignCenter, box.title);
        painter.drawImage(frame.topLeft() + QPoint(0, title_height), body);
        message.close();
    }
};

const QStringList coding_list = {u"start_btn"_s,   u"takeoff_btn"_s, u"up_btn"_s,  u"cw_btn"_s,
                                 u"forward_btn"_s, u"hover_btn"_s,   u"land_btn"_s};

// Connected in RC mode after a short flight: the log shows each command and the controller's answer.
QImage rc_mode(const Language& language) {
    Scene scene(language, std::chrono::milliseconds(2), 60);
    if (!scene.connect_to_simulator() || !scene.fly({u"start_btn"_s, u"takeoff_btn"_s, u"up_btn"_s, u"cw_btn"_s}))
        return {};
    return scene.picture();
}

// Coding mode, a list running: its fourth line is highlighted while the big timer counts down.
QImage coding_run(const Language& language) {
    Scene scene(language, std::chrono::milliseconds(50), 4);
    if (!scene.connect_to_simulator() || !scene.press(u"mode_que_btn"_s))
        return fail("switching to Coding mode");
    for (const QString& name : coding_list) {
        if (!scene.press(name))
            return fail(qPrintable(name));
    }
    const int running_line = 3;
    if (!scene.press(u"run_que_btn"_s) || !wait_for([&scene] {
            const bool counting = scene.timer()->text().endsWith(u"ms"_s);
            return counting && scene.highlighted_line() == running_line;
        }))
        return fail(qPrintable(u"waiting for the run: "_s + scene.timer()->text() + u" "_s +
                               QString::number(scene.highlighted_line())));
    QImage image = scene.picture();
    scene.controller->handle_run_stop_click();
    wait_for([&scene] { return scene.idle(); });
    return image;
}

// The controller gave a wrong answer in RC mode: the box that asks to check the controller.
QImage error_box(const Language& language) {
    Scene scene(language, std::chrono::milliseconds(2), 60);
    if (!scene.connect_to_simulator() || !scene.fly({u"start_btn"_s}))
        return {};
    scene.simulator.queue_reply(SimReply::line(u"error"_s));
    if (!scene.fly({u"takeoff_btn"_s}) || !wait_for([&scene] { return scene.dialogs->last.has_value(); }))
        return {};
    return scene.picture();
}

// Coding mode, a list planned and its fifth line selected: the execution panel with the flight preview under the
// list.
QImage planned_flight(const Language& language) {
    Scene scene(language, std::chrono::milliseconds(2), 60);
    if (!scene.connect_to_simulator() || !scene.press(u"mode_que_btn"_s))
        return fail("switching to Coding mode");
    if (!scene.press_all({u"takeoff_btn"_s, u"up_btn"_s, u"forward_btn"_s}))
        return fail("planning the way out");
    scene.enter(u"power_entry"_s, u"90"_s); // a quarter turn
    if (!scene.press_all({u"cw_btn"_s}))
        return fail("planning the turn");
    scene.enter(u"power_entry"_s, u"150"_s);
    if (!scene.press_all({u"forward_btn"_s, u"hover_btn"_s, u"right_btn"_s, u"down_btn"_s, u"land_btn"_s}))
        return fail("planning the way back");
    scene.list()->setCurrentRow(4);
    QCoreApplication::processEvents();
    return scene.window.findChild<QWidget*>(u"right_que_frame"_s)->grab().toImage();
}

// The size of a classroom laptop's screen, which the window fills.
const QSize laptop_screen(1366, 768);

// A square with a climb and a descent, flown in Coding mode: each press with its lever value and time (a turn of
// 90 for a second is a quarter turn).
struct Press {
    QString button;
    int power = 0; // 0: as set
    int ms = 0;
};
const QList<Press> square_list = {{u"start_btn"_s},
                                  {u"takeoff_btn"_s},
                                  {u"forward_btn"_s, 150, 1500},
                                  {u"cw_btn"_s, 90, 1000},
                                  {u"forward_btn"_s, 150, 1500},
                                  {u"cw_btn"_s, 90, 1000},
                                  {u"up_btn"_s, 150, 1500},
                                  {u"forward_btn"_s, 150, 1500},
                                  {u"down_btn"_s, 150, 1500},
                                  {u"land_btn"_s}};

bool plan_square(Scene& scene) {
    if (!scene.press(u"mode_que_btn"_s))
        return false;
    for (const Press& press : square_list) {
        if (press.power > 0) {
            scene.enter(u"power_entry"_s, QString::number(press.power));
            scene.enter(u"time_entry"_s, QString::number(press.ms));
        }
        if (!scene.press(press.button))
            return false;
    }
    return true;
}

// The practice drone in the flight view, flying line 7 of a run.
QImage live_view(const Language& language) {
    Scene scene(language, std::chrono::milliseconds(50), 10, laptop_screen);
    if (!scene.connect_to_practice_drone() || !plan_square(scene))
        return fail("planning the square");
    const int running_line = 6;
    if (!scene.press(u"run_que_btn"_s) ||
        !wait_for(
            [&scene] { return scene.highlighted_line() == running_line && scene.timer()->text().endsWith(u"ms"_s); },
            60000))
        return fail("waiting for line 7");
    // Half way through the line's time, the drone between its corners.
    wait_for([&scene] { return scene.timer()->text().startsWith(u"7"_s); }, 3000);
    QImage image = scene.picture();
    scene.controller->handle_run_stop_click();
    wait_for([&scene] { return scene.idle(); });
    return image;
}

// Lands, then moves on: the practice drone refuses the move, and the rehearsal stops on its line.
const QStringList refused_list = {u"start_btn"_s, u"takeoff_btn"_s, u"forward_btn"_s, u"cw_btn"_s,
                                  u"land_btn"_s,  u"forward_btn"_s, u"land_btn"_s};

bool rehearse_at(Scene& scene, int speed_index) {
    auto* speed = scene.window.findChild<QComboBox*>(u"rehearse_speed"_s);
    speed->setCurrentIndex(speed_index);
    return scene.press(u"rehearse_btn"_s);
}

// A rehearsal at 4x that stopped on the line the drone refused.
QImage rehearsal(const Language& language) {
    Scene scene(language, std::chrono::milliseconds(50), 60, laptop_screen);
    if (!scene.connect_to_practice_drone() || !scene.press(u"mode_que_btn"_s))
        return fail("switching to Coding mode");
    scene.enter(u"power_entry"_s, u"50"_s);
    scene.enter(u"time_entry"_s, u"1000"_s);
    if (!scene.press_all(refused_list) || !rehearse_at(scene, 2))
        return fail("starting the rehearsal");
    if (!wait_for([&scene] { return !scene.controller->rehearsal().is_running(); }, 120000))
        return fail("waiting for the refusal");
    return scene.picture();
}

// The class view for the projector during a rehearsal, the drone on its way along the square.
QImage class_view(const Language& language) {
    Scene scene(language, std::chrono::milliseconds(50), 20, laptop_screen);
    if (!scene.connect_to_practice_drone() || !plan_square(scene) || !rehearse_at(scene, 0))
        return fail("starting the rehearsal");
    const int running_line = 5;
    if (!wait_for([&scene] { return scene.highlighted_line() == running_line; }, 120000))
        return fail("waiting for line 6");
    scene.controller->set_class_view_open(true);
    QWidget* view = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"class_view"_s)
            view = top;
    }
    if (!view || !wait_for([view] { return view->isVisible(); }))
        return fail("opening the class view");
    view->setWindowState(Qt::WindowNoState);
    view->resize(laptop_screen);
    wait_for([&scene] { return scene.timer()->text().endsWith(u"ms"_s); }, 5000);
    QCoreApplication::processEvents();
    QImage image = view->grab().toImage();
    scene.controller->set_class_view_open(false);
    scene.controller->handle_rehearse_click();
    wait_for([&scene] { return !scene.controller->rehearsal().is_running(); });
    return image;
}

struct Picture {
    QString name;
    QImage (*take)(const Language&);
};

const Picture pictures[] = {
    {u"rc-mode"_s, rc_mode},     {u"coding-run"_s, coding_run}, {u"error-box"_s, error_box},
    {u"live-view"_s, live_view}, {u"rehearsal"_s, rehearsal},   {u"class-view"_s, class_view},
};

const QString screenshot_file = u"screenshot.png"_s;
const QString flight_preview_file = u"flight_preview.png"_s;

QString picture_path(const Picture& picture, const Language& language) {
    return u"images/%1-%2.png"_s.arg(picture.name, language.code);
}

// Every path the tool writes, relative to its output folder.
QStringList picture_paths() {
    QStringList paths{screenshot_file, flight_preview_file};
    for (const Language& language : languages) {
        for (const Picture& picture : pictures)
            paths.append(picture_path(picture, language));
    }
    return paths;
}

bool save(const QImage& image, const QString& path) {
    if (image.isNull() || !image.save(path, "PNG")) {
        std::fprintf(stderr, "could not take %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const QString& path : picture_paths())
            std::printf("%s\n", qPrintable(path));
        return 0;
    }
    Application app(argc, argv);
    if (argc != 2) {
        std::fputs("Usage: keldro-screenshots OUTPUT_DIR | --list\n", stderr);
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    if (!output.mkpath(u"images"_s)) {
        std::fprintf(stderr, "cannot create %s/images\n", argv[1]);
        return 1;
    }
    bool all_taken = true;
    for (const Language& language : languages) {
        for (const Picture& picture : pictures) {
            const QImage image = picture.take(language);
            all_taken &= save(image, output.filePath(picture_path(picture, language)));
            if (picture.take == coding_run && language.code == u"en"_s)
                all_taken &= save(image, output.filePath(screenshot_file));
        }
        if (language.code == u"en"_s)
            all_taken &= save(planned_flight(language), output.filePath(flight_preview_file));
    }
    return all_taken ? 0 : 1;
}
