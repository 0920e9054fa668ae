#include "app/drone_controller.h"

#include "app/qt_translations.h"
#include "coding/command_list.h"
#include "coding/recent_files.h"
#include "flight/flight_session.h"
#include "practice/practice_drone_watch.h"
#include "window/activity_log_view.h"
#include "window/command_list_view.h"
#include "window/connection_panel.h"
#include "window/control_pad.h"
#include "window/dialogs.h"
#include "window/execution_panel.h"
#include "window/file_drop.h"
#include "window/flight_keys.h"
#include "window/flight_preview.h"
#include "window/key_filter.h"
#include "window/list_edit_step.h"
#include "window/menus.h"
#include "window/parameter_panel.h"
#include "window/window_placement.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#ifdef Q_OS_WIN
#include <QLibrary>
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

const QString DroneController::maker_web_address = u"https://www.keldro.com"_s;

namespace {

// Where the program's own data files (the icon) are: resources/ beside the executable when run from the
// build tree, the installed data directory, else the working directory.
QString resource_directory() {
    const QString app_dir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {app_dir + u"/resources"_s, app_dir + u"/../share/keldro-drone-controller"_s};
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir(candidate).absolutePath();
    }
    return QDir::current().absolutePath();
}

} // namespace

DroneController::DroneController(QMainWindow* root, ControllerOptions options)
    : QObject(root), root(root), dialogs(options.dialogs ? std::move(options.dialogs) : std::make_shared<Dialogs>()),
      port_lister(std::move(options.port_lister)), list_ports_while_building(options.list_ports_while_building),
      locale_name(std::move(options.locale_name)), cmd_queue(new CommandList(this)),
      flight(new FlightSession(*cmd_queue, options.timing, this)), practice_watch(new PracticeDroneWatch(this)),
      undo_stack(new QUndoStack(this)), recent(std::make_unique<RecentFiles>(options.settings_path)),
      qt_words(std::make_unique<QtTranslations>()) {
    root->setWindowTitle(app_name);
    apply_window_identity();
    apply_window_icon();
    choose_default_font_family();
    place_window();
    setup_ui();
    menus = new WindowMenus(root);
    show_recent_files();
    connect_panels();
    connect_session();
    connect_editing();
    change_lang(detect_language(locale_name.value_or(QLocale().name())));
    update_button_states(false);
    install_keys();
    drop_filter = new FileDropFilter(root, this);
    connect(drop_filter, &FileDropFilter::file_dropped, this, &DroneController::open_list_file, Qt::QueuedConnection);
    qApp->installEventFilter(drop_filter);
    root->installEventFilter(this);
}

DroneController::~DroneController() {
    stop_flight_on_exit();
    qApp->removeEventFilter(key_filter);
    qApp->removeEventFilter(drop_filter);
    // Nothing the session still has pending may reach the panels while they are taken down.
    flight->disconnect(this);
}

void DroneController::apply_window_identity() {
#ifdef Q_OS_WIN
    using SetAppId = HRESULT(WINAPI*)(PCWSTR);
    if (auto set_app_id =
            reinterpret_cast<SetAppId>(QLibrary::resolve(u"shell32"_s, "SetCurrentProcessExplicitAppUserModelID")))
        set_app_id(L"keldro.drone.controller.final");
#endif
}

// 1300 × 900 where the screen has the room, else maximised.
void DroneController::place_window() {
    const QScreen* screen = root->screen();
    if (!screen) {
        root->resize(preferred_window_size);
        return;
    }
    const WindowPlacement placement = opening_window_placement(screen->availableGeometry());
    root->resize(placement.size);
    root->move(placement.frame_position);
    if (placement.maximised)
        root->setWindowState(root->windowState() | Qt::WindowMaximized);
}

void DroneController::apply_window_icon() {
    const QString icon_full_path = resource_path(icon_name);
    if (!QFileInfo::exists(icon_full_path))
        return;
    const QIcon icon(icon_full_path);
    if (icon.isNull())
        return;
    root->setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

void DroneController::choose_default_font_family() {
    default_font_family = choose_font_family(QFontDatabase::families());
    fonts = WindowFonts::of_family(default_font_family);
}

QString DroneController::resource_path(const QString& name) const {
    return QDir(resource_directory()).filePath(name);
}

void DroneController::setup_ui() {
    auto* central = new QWidget(root);
    central->setObjectName(u"central_widget"_s);
    auto* columns = new QHBoxLayout(central);
    // Narrow above and below, whatever the style's own margins: maximised on a 1366 × 768 screen, the left
    // column shows every control without scrolling.
    columns->setContentsMargins(9, 4, 9, 4);

    auto* left_ui_frame = new QWidget(central);
    left_ui_frame->setObjectName(u"left_ui_frame"_s);
    auto* left = new QVBoxLayout(left_ui_frame);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);
    connection = new ConnectionPanel(fonts, port_lister, left_ui_frame);
    if (list_ports_while_building)
        connection->refresh_port();
    else
        connection->refresh_port_once_drawn();
    parameters = new ParameterPanel(fonts, left_ui_frame);
    pad = new ControlPad(fonts, left_ui_frame);
    activity_log = new ActivityLogView(fonts.normal, left_ui_frame);
    left->addWidget(connection);
    left->addWidget(parameters);
    left->addWidget(pad);
    left->addWidget(activity_log, 1);

    execution = new ExecutionPanel(fonts, *cmd_queue, central);
    columns->addWidget(left_ui_frame, 1);
    columns->addWidget(execution);
    root->setCentralWidget(central);
}

void DroneController::connect_panels() {
    connect(connection, &ConnectionPanel::toggle_requested, this, &DroneController::toggle_serial);
    connect(connection, &ConnectionPanel::connect_requested, this, [this] {
        if (!is_connected())
            connect_port();
    });
    connect(connection, &ConnectionPanel::refresh_requested, this, &DroneController::refresh_port);
    connect(parameters, &ParameterPanel::value_entered, this, [this] { root->setFocus(); });
    connect(pad, &ControlPad::command_pressed, this, &DroneController::send_command);
    connect(pad, &ControlPad::speed_pressed, this, &DroneController::toggle_speed);
    connect(pad, &ControlPad::emergency_pressed, this, &DroneController::send_emergency);
    connect(execution, &ExecutionPanel::mode_requested, this, &DroneController::set_exec_mode);
    connect(execution, &ExecutionPanel::run_stop_clicked, this, &DroneController::handle_run_stop_click);
    connect(execution, &ExecutionPanel::clear_clicked, this, &DroneController::clear_queue);
    connect(execution->que_listbox, &CommandListView::delete_requested, this, &DroneController::delete_que_item);
    connect(execution->speed_display_timer, &QTimer::timeout, this, &DroneController::update_timer_to_mode_name);
    connect(menus, &WindowMenus::save_requested, this, &DroneController::save_queue);
    connect(menus, &WindowMenus::load_requested, this, &DroneController::load_queue);
    connect(menus, &WindowMenus::recent_file_chosen, this, &DroneController::open_list_file);
    connect(menus, &WindowMenus::recent_clear_requested, this, &DroneController::clear_recent_files);
    connect(menus, &WindowMenus::save_log_requested, this, &DroneController::save_log);
    connect(menus, &WindowMenus::keys_requested, this, &DroneController::show_flight_keys);
    connect(menus, &WindowMenus::language_chosen, this, &DroneController::change_lang);
    connect(menus, &WindowMenus::website_requested, this, &DroneController::open_website);
    connect(menus, &WindowMenus::version_requested, this, &DroneController::show_version_info);
}

// The space stops the drone; the flight keys press their buttons of the pad in RC mode.
void DroneController::install_keys() {
    key_filter = new KeyFilter(
        root, [this] { on_space_press(); }, this);
    QHash<int, QAbstractButton*> buttons;
    for (const FlightKey& flight_key : flight_keys())
        buttons.insert(flight_key.key, pad->button_of(flight_key.button_key));
    key_filter->set_flight_keys(buttons, [this] { return flight_keys_fly(); });
    qApp->installEventFilter(key_filter);
}

bool DroneController::flight_keys_fly() const {
    return flight->is_rc_mode() && is_connected();
}

void DroneController::log(const QString& message, LogTag tag) {
    activity_log->log(message, tag);
}

// ---- Languages ----

const TextTable& DroneController::texts() const {
    static const TextTable empty;
    const auto it = language_table().constFind(current_lang);
    return it == language_table().cend() ? empty : *it;
}

void DroneController::change_lang(const QString& code) {
    if (!language_table().contains(code))
        return;
    current_lang = code;
    qt_words->use_language(code);
    const TextTable& d = texts();

    menus->relabel(d);
    menus->mark_language(code);
    connection->relabel(d, is_connected());
    parameters->relabel(d);
    activity_log->setTitle(d[u"status_title"_s]);
    execution->relabel(d, flight->run_in_progress());
    if (flight->is_idle()) {
        if (flight->is_rc_mode())
            update_timer_to_mode_name();
        else
            show_coding_ready();
    }
    pad->relabel(d, speed);
    update_queue_text_to_current_lang();
    for (int i = 0; i < undo_stack->count(); ++i)
        static_cast<ListEditStep*>(const_cast<QUndoCommand*>(undo_stack->command(i)))->relabel(d);
    update_edit_actions();
    if (fonts_language != code) {
        apply_language_fonts();
        fonts_language = code;
    }
}

// Han characters look different in Korean, Chinese and Japanese: after each widget's own family, try the
// CJK family of the language in use.
void DroneController::apply_language_fonts() {
    const QStringList fallbacks = han_fallback_families(current_lang);
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        QFont font = widget->font();
        QStringList families{font.families().value(0, font.family())};
        families += fallbacks;
        font.setFamilies(families);
        widget->setFont(font);
    }
}

// ---- Menus ----

void DroneController::show_version_info() {
    const QString text =
        app_name + u'\n' + u"© KELDRO Corporation. All rights reserved."_s + u"\n\n"_s + u"Version: "_s + version;
    dialogs->show_information(root, u"Information"_s, text);
}

void DroneController::open_website() {
    if (!dialogs->open_url(QUrl(maker_web_address)))
        dialogs->show_information(root, texts()[u"m_web"_s], texts()[u"web_no_browser"_s].arg(maker_web_address));
}

void DroneController::show_flight_keys() {
    const TextTable& d = texts();
    dialogs->show_information(root, d[u"m_keys"_s], flight_keys_help(d));
}
