#include "app/drone_controller.h"

#include "app/ui_poster.h"
#include "app/window_placement.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLocale>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <thread>

#ifdef Q_OS_WIN
#include <QLibrary>
#include <windows.h>
#endif

const QString DroneController::maker_web_address = QStringLiteral("https://www.keldro.com");

namespace {

// Where the program's own data files (the icon) are: resources/ beside the executable when run from the
// build tree, the installed data directory, else the working directory.
QString resource_directory() {
    const QString app_dir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {app_dir + QStringLiteral("/resources"),
                                    app_dir + QStringLiteral("/../share/keldro-drone-controller")};
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir(candidate).absolutePath();
    }
    return QDir::current().absolutePath();
}

} // namespace

DroneController::DroneController(QMainWindow* root, ControllerOptions options)
    : QObject(root), root(root), shared(std::make_shared<SharedState>()),
      dialogs(options.dialogs ? std::move(options.dialogs) : std::make_shared<Dialogs>()),
      port_lister(std::move(options.port_lister)), locale_name(std::move(options.locale_name)) {
    shared->poster = std::make_shared<UiPoster>(this);
    shared->timing = options.timing;

    root->setWindowTitle(app_name);
    apply_window_identity();
    icon_full_path = resource_path(icon_name);
    if (QFileInfo::exists(icon_full_path)) {
        const QIcon icon(icon_full_path);
        if (!icon.isNull()) {
            root->setWindowIcon(icon);
            QApplication::setWindowIcon(icon);
        }
    }
    choose_default_font_family();
    place_window();
    setup_ui();
    setup_menu();
    change_lang(detect_language(locale_name.value_or(QLocale().name())));
    update_button_states(false);
    qApp->installEventFilter(this);
}

DroneController::~DroneController() {
    qApp->removeEventFilter(this);
    shared->poster->detach();
    // Workers still running see the flags fall and end on their own; the shared state outlives them.
    shared->execution_active.clear();
    shared->is_moving.clear();
}

void DroneController::apply_window_identity() {
#ifdef Q_OS_WIN
    using SetAppId = HRESULT(WINAPI*)(PCWSTR);
    if (auto set_app_id = reinterpret_cast<SetAppId>(
            QLibrary::resolve(QStringLiteral("shell32"), "SetCurrentProcessExplicitAppUserModelID")))
        set_app_id(L"keldro.drone.controller.final");
#endif
}

// 1300 × 900 where the screen has the room, else as large as the screen's free area holds.
void DroneController::place_window() {
    const QScreen* screen = root->screen();
    if (!screen) {
        root->resize(preferred_window_size);
        return;
    }
    const WindowPlacement placement = opening_window_placement(screen->availableGeometry());
    root->resize(placement.size);
    root->move(placement.frame_position);
}

void DroneController::choose_default_font_family() {
    const QStringList installed = QFontDatabase::families();
    default_font_family = QStringLiteral("Arial");
    for (const QString& family : {QStringLiteral("나눔고딕"), QStringLiteral("맑은 고딕")}) {
        if (installed.contains(family)) {
            default_font_family = family;
            break;
        }
    }
    font_normal = QFont(default_font_family, 10);
    font_bold = QFont(default_font_family, 10, QFont::Bold);
    font_small = QFont(default_font_family, 9);
    font_small_bold = QFont(default_font_family, 9, QFont::Bold);
    f_timer = QFont(default_font_family, 44, QFont::Bold);
}

QString DroneController::resource_path(const QString& name) const {
    return QDir(resource_directory()).filePath(name);
}

void DroneController::setup_ui() {
    auto* central = new QWidget(root);
    central->setObjectName(QStringLiteral("central_widget"));
    auto* columns = new QHBoxLayout(central);

    left_ui_frame = new QWidget(central);
    left_ui_frame->setObjectName(QStringLiteral("left_ui_frame"));
    auto* left = new QVBoxLayout(left_ui_frame);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);
    setup_connection_panel(left_ui_frame);
    setup_parameter_panel(left_ui_frame);
    setup_control_groups(left_ui_frame);
    setup_log(left_ui_frame);
    left->addWidget(conn_frame);
    left->addWidget(param_frame);
    left->addWidget(main_ctrl_frame);
    left->addWidget(log_frame, 1);

    setup_execution_panel(central);
    columns->addWidget(left_ui_frame, 1);
    columns->addWidget(right_que_frame);
    root->setCentralWidget(central);
}

void DroneController::setup_log(QWidget* parent) {
    log_frame = new QGroupBox(parent);
    log_frame->setObjectName(QStringLiteral("log_frame"));
    log_frame->setFont(font_normal);
    auto* layout = new QVBoxLayout(log_frame);
    layout->setContentsMargins(10, 5, 10, 5);
    log_display = new QPlainTextEdit(log_frame);
    log_display->setObjectName(QStringLiteral("log_display"));
    log_display->setFont(QFont(QStringLiteral("Consolas"), 10));
    log_display->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: #1e1e1e; color: #d4d4d4; }"));
    // The log takes the height the other panels leave, down to three lines on a small screen.
    log_display->setMinimumHeight(QFontMetrics(log_display->font()).lineSpacing() * 3 +
                                  2 * (log_display->frameWidth() + int(log_display->document()->documentMargin())));
    layout->addWidget(log_display);
}

void DroneController::log(const QString& message, LogTag tag) {
    QTextCharFormat format;
    format.setForeground(log_tag_color(tag));
    format.setFontWeight(log_tag_is_bold(tag) ? QFont::Bold : QFont::Normal);
    QTextCursor cursor(log_display->document());
    cursor.movePosition(QTextCursor::End);
    if (!log_display->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(format_log_line(QTime::currentTime(), message), format);
    log_display->verticalScrollBar()->setValue(log_display->verticalScrollBar()->maximum());
}

void DroneController::post(std::function<void()> task) {
    shared->poster->post(std::move(task));
}

DroneController::WorkerContext DroneController::worker_context() {
    return {shared, texts(), QPointer(this)};
}

void DroneController::start_worker(std::function<void()> work) {
    shared->running_workers.fetch_add(1);
    std::thread([shared = shared, work = std::move(work)] {
        work();
        shared->running_workers.fetch_sub(1);
    }).detach();
}

void DroneController::post_to_controller(const WorkerContext& ctx, std::function<void(DroneController&)> task) {
    ctx.shared->poster->post([controller = ctx.controller, task = std::move(task)] {
        if (controller)
            task(*controller);
    });
}
