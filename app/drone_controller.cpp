/*
 * Builds the main window's contents and joins the panels, the presenters and the two engines
 * behind them, the flight session and the rehearsal, which share one command list. Signals carry
 * the traffic: from panels and menus to the presenters, from the session back to them, and from
 * the language presenter to whatever shows words. Filters on the application add the space bar,
 * the flight keys and dropped files; one on the window holds a close back until the flight and the
 * unsaved changes are settled. Construction order matters, since later steps use the objects of
 * earlier ones.
 */
#include "app/drone_controller.h"

#include "app/class_view_presenter.h"
#include "app/connection_presenter.h"
#include "app/flight_log_presenter.h"
#include "app/flight_view_presenter.h"
#include "app/help_presenter.h"
#include "app/language_presenter.h"
#include "app/list_editor.h"
#include "app/list_files_presenter.h"
#include "app/log_file_saver.h"
#include "app/rc_flight_presenter.h"
#include "app/rehearsal_presenter.h"
#include "app/run_presenter.h"
#include "app/window_shell.h"
#include "coding/command_list.h"
#include "flight/flight_session.h"
#include "flight/rehearsal.h"
#include "practice/practice_drone_watch.h"
#include "window/activity_log_view.h"
#include "window/connection_panel.h"
#include "window/control_pad.h"
#include "window/dialogs.h"
#include "window/execution_panel.h"
#include "window/file_drop.h"
#include "window/fitting_scroll_area.h"
#include "window/flight_keys.h"
#include "window/key_filter.h"
#include "window/menus.h"
#include "window/parameter_panel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

using namespace Qt::StringLiterals;

// The options are only partly moved from: dialogs, port_lister and locale_name go into members,
// while the paths and the recovery delay stay behind for make_presenters(). Without dialogs in the
// options a plain Dialogs object is made, so the presenters can take it by reference. The session
// and the rehearsal get the same command list and the same timing.
DroneController::DroneController(QMainWindow* root, ControllerOptions options)
    : QObject(root), root(root), dialogs(options.dialogs ? std::move(options.dialogs) : std::make_shared<Dialogs>()),
      port_lister(std::move(options.port_lister)), list_ports_while_building(options.list_ports_while_building),
      locale_name(std::move(options.locale_name)), cmd_queue(new CommandList(this)),
      flight(new FlightSession(*cmd_queue, options.timing, this)),
      rehearsing(new Rehearsal(*cmd_queue, options.timing, this)), practice_watch(new PracticeDroneWatch(this)) {
    root->setWindowTitle(app_name);
    apply_window_identity();
    apply_window_icon(root, resource_path(icon_name));
    choose_default_font_family();
    place_window(root);
    setup_ui();
    // Made before the presenters, several of which take the menus by reference.
    menus = new WindowMenus(root);
    make_presenters(options);
    // The connect steps need the objects made above: given a null sender or receiver, connect()
    // makes no connection and only prints a warning.
    connect_panels();
    connect_language();
    connect_session();
    // Follows connect_language(), so that the first texts reach the panels by the same signal as
    // later ones. A locale name given in the options, such as "ko_KR", wins over the default
    // locale's.
    change_lang(detect_language(locale_name.value_or(QLocale().name())));
    update_button_states(false);
    // The filters come last because their handlers go through the presenters, which an earlier
    // event would find not yet made.
    install_keys();
    install_file_drops();
    root->installEventFilter(this);
}

DroneController::~DroneController() {
    // Comes first, while the session is still fully connected: with a link open, a drone under way
    // or perhaps in the air gets the emergency stop. Otherwise nothing is sent.
    link->stop_flight_on_exit();
    // Both filters sit on the application and see its events during the teardown too; left there,
    // they could still call presenters that are going away.
    qApp->removeEventFilter(key_filter);
    qApp->removeEventFilter(drop_filter);
    // Nothing the session still has pending may reach the panels while they are taken down.
    for (const QObject* receiver :
         std::initializer_list<const QObject*>{this, rc_flight, runs, link, editor, flight_view})
        flight->disconnect(receiver);
    // Without arguments this cuts the rehearsal's signals from every receiver, where the loop
    // above names the session's receivers one by one.
    rehearsing->disconnect();
    // The undo stack empties itself as it goes, which is no change of the list: the recovery copy stays.
    QObject::disconnect(&editor->steps(), nullptr, files, nullptr);
}

// Has to run before setup_ui() and make_presenters(): the panels and the class view take the fonts
// in their constructors.
void DroneController::choose_default_font_family() {
    default_font_family = choose_font_family(QFontDatabase::families());
    fonts = WindowFonts::of_family(default_font_family);
}

// The leading :: picks the free function; without it the method would call itself without end.
QString DroneController::resource_path(const QString& name) const {
    return ::resource_path(name);
}

// Needs the fonts, the port lister and the command list in place. Each widget is made with a
// parent that deletes it, so nothing here is freed by hand.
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
    // The outer layout already sets the margins; the column's own would be added to them.
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);
    connection = new ConnectionPanel(fonts, port_lister, left_ui_frame);
    // Both branches ask the panel itself, because the presenter that refresh_port() goes through
    // is made only later, in make_presenters().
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
    // Stretch 1 gives the log the column's spare height; the three panels above it have stretch 0
    // and do not compete for it.
    left->addWidget(activity_log, 1);

    // The execution panel scrolls up and down where the window is short (a small screen, large text); the left
    // column, with the emergency button, never scrolls away.
    auto* right_scroll_area = new ColumnScrollArea(central);
    right_scroll_area->setObjectName(u"right_scroll_area"_s);
    execution = new ExecutionPanel(fonts, *cmd_queue, right_scroll_area);
    right_scroll_area->setWidget(execution);
    right_scroll_area->follow_focus();
    // Spare width goes to the left column in the same way, while the scroll area with stretch 0
    // stays near the width it asks for.
    columns->addWidget(left_ui_frame, 1);
    columns->addWidget(right_scroll_area);
    root->setCentralWidget(central);
}

// The order follows the references the constructors take: language before nearly everything,
// rc_flight before runs, runs before link and rehearsals, editor before files. Moving one up past
// an object it needs would dereference a pointer that is not set yet.
void DroneController::make_presenters(const ControllerOptions& options) {
    language = new LanguagePresenter(root, this);
    // Gets a function instead of a table, so that each call reads the texts in use at that moment.
    // The return type is spelled out because a lambda without it would return a copy of the table.
    flight_log = new FlightLogPresenter(
        *flight, [this]() -> const TextTable& { return language->texts(); }, this);
    connect(flight_log, &FlightLogPresenter::line_logged, this, &DroneController::log);
    rc_flight = new RcFlightPresenter(*flight, *pad, *parameters, *execution, *language, this);
    runs = new RunPresenter(*flight, *rehearsing, *cmd_queue, *connection, *pad, *parameters, *execution, *rc_flight,
                            *language, this);
    link = new ConnectionPresenter(root, *flight, *practice_watch, *connection, *activity_log, *dialogs, *runs,
                                   *rc_flight, *language, this);
    rehearsals = new RehearsalPresenter(*rehearsing, *flight, *execution, *runs, *rc_flight, *language, this);
    // Its constructor already shows the plan of the list and connects to the execution panel and
    // the menus, so all three must exist by now.
    class_view = new ClassViewPresenter(root, fonts, *execution, *cmd_queue, *menus, this);
    editor = new ListEditor(root, *flight, *rehearsing, *cmd_queue, *execution, *menus, *dialogs, *language, this);
    files = new ListFilesPresenter(root, *flight, *cmd_queue, *editor, *menus, *activity_log, *dialogs, *language,
                                   options.settings_path, options.recovery_folder, options.recovery_delay, this);
    log_file = new LogFileSaver(root, *activity_log, *dialogs, *language, this);
    help = new HelpPresenter(root, *dialogs, *language, this);
    flight_view = new FlightViewPresenter(*flight, *practice_watch, *rehearsing, *execution, this);
}

void DroneController::connect_panels() {
    connect(connection, &ConnectionPanel::toggle_requested, link, &ConnectionPresenter::toggle_serial);
    connect(connection, &ConnectionPanel::connect_requested, link, &ConnectionPresenter::connect_unless_connected);
    connect(connection, &ConnectionPanel::refresh_requested, link, &ConnectionPresenter::refresh_port);
    // Moves the focus out of the parameter entry, so that the keys pressed next are not typed into
    // it.
    connect(parameters, &ParameterPanel::value_entered, this, [this] { root->setFocus(); });
    connect(pad, &ControlPad::command_pressed, rc_flight, &RcFlightPresenter::send_command);
    connect(pad, &ControlPad::speed_pressed, rc_flight, &RcFlightPresenter::toggle_speed);
    // Goes to the controller's own method and not straight to rc_flight, because the rehearsal has
    // to stop as well.
    connect(pad, &ControlPad::emergency_pressed, this, &DroneController::send_emergency);
    connect(rc_flight, &RcFlightPresenter::line_composed, editor, &ListEditor::add_line);
    // The lambda supplies the false that switches the controls off. With runs as its context
    // object, the connection ends when runs is deleted.
    connect(rc_flight, &RcFlightPresenter::controls_taken, runs, [this] { runs->update_button_states(false); });
    connect(rc_flight, &RcFlightPresenter::speed_changed, language, &LanguagePresenter::relabel);
    connect(runs, &RunPresenter::run_state_changed, editor, &ListEditor::update_edit_actions);
    connect(rehearsals, &RehearsalPresenter::rehearsal_state_changed, editor, &ListEditor::update_edit_actions);
    connect(rehearsals, &RehearsalPresenter::log_line, this, &DroneController::log);
    // A list emptied or filled: the run button and the Edit menu follow it.
    connect(cmd_queue, &CommandList::reset, runs, &RunPresenter::update_run_button);
    connect(cmd_queue, &CommandList::reset, editor, &ListEditor::update_edit_actions);
    connect(cmd_queue, &CommandList::appended, runs, &RunPresenter::update_run_button);
    connect(cmd_queue, &CommandList::appended, editor, &ListEditor::update_edit_actions);
    connect(execution, &ExecutionPanel::mode_requested, runs, &RunPresenter::set_exec_mode);
    connect(execution, &ExecutionPanel::run_stop_clicked, runs, &RunPresenter::handle_run_stop_click);
    connect(execution, &ExecutionPanel::rehearse_clicked, rehearsals, &RehearsalPresenter::handle_rehearse_click);
    // Goes through the controller, which first checks that the list is free and afterwards sets
    // the timer back.
    connect(execution, &ExecutionPanel::clear_clicked, this, &DroneController::clear_queue);
    connect(menus, &WindowMenus::save_requested, files, &ListFilesPresenter::save_queue);
    connect(menus, &WindowMenus::load_requested, files, &ListFilesPresenter::load_queue);
    connect(menus, &WindowMenus::recent_file_chosen, files, &ListFilesPresenter::open_list_file);
    connect(menus, &WindowMenus::recent_clear_requested, files, &ListFilesPresenter::clear_recent_files);
    connect(menus, &WindowMenus::save_log_requested, log_file, &LogFileSaver::save_log);
    connect(menus, &WindowMenus::keys_requested, help, &HelpPresenter::show_flight_keys);
    connect(menus, &WindowMenus::language_chosen, language, &LanguagePresenter::change_lang);
    connect(menus, &WindowMenus::website_requested, help, &HelpPresenter::open_website);
    connect(menus, &WindowMenus::version_requested, help, &HelpPresenter::show_version_info);
}

// Every text of the window, in this order, whenever the language is chosen or shown again.
void DroneController::connect_language() {
    // The text table does not say which language it is, so the lambda asks the presenter for the
    // code the menu has to mark.
    connect(language, &LanguagePresenter::language_changed, menus, [this](const TextTable& d) {
        menus->relabel(d);
        menus->mark_language(language->current_language());
    });
    connect(language, &LanguagePresenter::language_changed, link, &ConnectionPresenter::relabel);
    connect(language, &LanguagePresenter::language_changed, parameters, &ParameterPanel::relabel);
    connect(language, &LanguagePresenter::language_changed, activity_log, &ActivityLogView::relabel);
    connect(language, &LanguagePresenter::language_changed, runs, &RunPresenter::relabel);
    connect(language, &LanguagePresenter::language_changed, rc_flight, &RcFlightPresenter::relabel);
    connect(language, &LanguagePresenter::language_changed, editor, &ListEditor::relabel);
    // Stays after the editor: direct connections run in the order they were made, and the class
    // view reads its running line again from the execution panel, which by then has to show the
    // new words.
    connect(language, &LanguagePresenter::language_changed, class_view, &ClassViewPresenter::relabel);
}

void DroneController::connect_session() {
    connect(flight, &FlightSession::run_phase_shown, runs, &RunPresenter::show_run_phase);
    connect(flight, &FlightSession::countdown_shown, rc_flight, &RcFlightPresenter::show_countdown);
    connect(flight, &FlightSession::answer_refused, link, &ConnectionPresenter::show_connection_error);
    // Only the newest command hands the controls back, and only while no run owns them.
    connect(flight, &FlightSession::command_ended, runs, &RunPresenter::hand_back_controls);
    // ConnectionPresenter connected itself to this signal earlier, in make_presenters(), and would
    // run before these two if its connection were not queued. As it is, a disconnect after a
    // landing comes last and its button states hold.
    connect(flight, &FlightSession::command_ended, rc_flight, &RcFlightPresenter::update_timer_to_mode_name);
    connect(flight, &FlightSession::controls_released, runs, &RunPresenter::hand_back_controls);
    connect(flight, &FlightSession::link_lost, link, &ConnectionPresenter::on_link_lost);
    connect(practice_watch, &PracticeDroneWatch::drone_changed, link, &ConnectionPresenter::show_practice_drone);
    connect(practice_watch, &PracticeDroneWatch::battery_level_reached, link,
            &ConnectionPresenter::show_practice_battery);
    connect(flight, &FlightSession::item_started, runs, &RunPresenter::show_item_started);
    // The class view's stop notice follows the session's signal, not the key or button. It is
    // taken down when a job or a rehearsal starts, hence the two connections after this one.
    connect(flight, &FlightSession::emergency_sent, class_view, &ClassViewPresenter::show_emergency_stop);
    connect(flight, &FlightSession::job_started, class_view, &ClassViewPresenter::end_emergency_stop);
    connect(rehearsing, &Rehearsal::started, class_view, &ClassViewPresenter::end_emergency_stop);
    connect(flight, &FlightSession::item_ended, runs, &RunPresenter::show_item_ended);
    connect(flight, &FlightSession::run_ended, runs, &RunPresenter::show_run_end);
    connect(flight, &FlightSession::waiting_for_controller, runs, &RunPresenter::show_waiting_for_controller);
    // When the desktop session ends, the program may end with no close to ask in.
    connect(qApp, &QCoreApplication::aboutToQuit, link, &ConnectionPresenter::stop_flight_on_exit);
    connect(qApp, &QCoreApplication::aboutToQuit, files, &ListFilesPresenter::keep_recovery_copy_now);
#if QT_CONFIG(sessionmanager)
    // The same two steps may run again at aboutToQuit, and the stop once more in the destructor.
    // Repeating the stop is harmless: it sends nothing without a link, or when the session is idle
    // and the drone is not thought to be in the air.
    connect(qApp, &QGuiApplication::commitDataRequest, link, [this](QSessionManager&) {
        link->stop_flight_on_exit();
        files->keep_recovery_copy_now();
    });
#endif
}

// The space stops the drone; the flight keys press their buttons of the pad in RC mode.
void DroneController::install_keys() {
    key_filter = new KeyFilter(
        root, [this] { on_space_press(); }, this);
    // Handed over as a function, since the mode and the link change long after the filter is set
    // up.
    key_filter->set_flight_keys([this] { return flight_keys_fly(); });
    connect(key_filter, &KeyFilter::flight_key_pressed, pad, &ControlPad::press_button);
    // On the application the filter sees events for all its windows, the class view included, and
    // not just for the main window. That is also why the destructor has to take it off.
    qApp->installEventFilter(key_filter);
}

// Both conditions are needed: outside RC mode, or without a link, the flight keys are left to
// their ordinary use.
bool DroneController::flight_keys_fly() const {
    return flight->is_rc_mode() && is_connected();
}

void DroneController::install_file_drops() {
    drop_filter = new FileDropFilter(root, this);
    // Queued, so that the drop event is finished before the file is opened; a question box or a
    // slow read inside the handler would hold up the program the file was dragged from.
    connect(drop_filter, &FileDropFilter::file_dropped, files, &ListFilesPresenter::open_list_file,
            Qt::QueuedConnection);
    qApp->installEventFilter(drop_filter);
}

// Sees the events of the main window before the window does. A close can pass here twice: after
// "land first" it is refused, and once the landing is confirmed ConnectionPresenter calls
// root->close(), which brings it back to go on to the unsaved changes.
bool DroneController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == root && event->type() == QEvent::Close && !closing_settled) {
        // The flight is settled first, and a refusal there skips the question about the list. If
        // the operator stops the drone and then cancels at the unsaved changes, the window stays
        // open with the drone already stopped.
        if (!link->settle_flight_before_closing() || !files->settle_unsaved_changes()) {
            // Both steps are needed: ignoring the event keeps the window open, and returning true
            // keeps it from the window's own close handler, which accepts it by default.
            event->ignore();
            return true;
        }
        // The platform hands a window manager's close on more than once as the program quits: what the operator
        // answered holds, and is not asked again.
        closing_settled = true;
    }
    if (watched == root && event->type() == QEvent::WindowActivate)
        refresh_port_list();
    // An activation is only observed, and a settled close goes on to the window as usual.
    return QObject::eventFilter(watched, event);
}

// Where the lines of the flight log and of the rehearsal come in; ConnectionPresenter writes to
// the same view directly.
void DroneController::log(const QString& message, LogTag tag) {
    activity_log->log(message, tag);
}

// ---- The operations, each handed to its presenter ----

QUndoStack& DroneController::list_steps() const {
    // A reference to the editor's own stack, which goes when the editor does: callers must not
    // keep it beyond the controller's life.
    return editor->steps();
}
void DroneController::change_lang(const QString& code) {
    language->change_lang(code);
}
const TextTable& DroneController::texts() const {
    return language->texts();
}
QString DroneController::current_language() const {
    return language->current_language();
}

void DroneController::refresh_port() {
    link->refresh_port();
}
void DroneController::refresh_port_list() {
    link->refresh_port_list();
}
// The link may still be open when this returns from a disconnect: with the drone perhaps in the
// air, "cancel" and "land first" both leave it up for now.
void DroneController::toggle_serial() {
    link->toggle_serial();
}
// The rehearsal's drone stops too; a real controller gets the stop all the same.
void DroneController::send_emergency() {
    rehearsals->emergency_stop();
    rc_flight->send_emergency();
}
// Takes the same way as the pad's emergency button, so that the key and the button cannot come to
// differ.
void DroneController::on_space_press() {
    send_emergency();
}
bool DroneController::is_connected() const {
    return link->is_connected();
}

void DroneController::send_command(const QString& action, bool is_move, double delay) {
    rc_flight->send_command(action, is_move, delay);
}
void DroneController::update_timer_to_mode_name() {
    rc_flight->update_timer_to_mode_name();
}
void DroneController::show_speed_temporarily() {
    rc_flight->show_speed_temporarily();
}
void DroneController::toggle_speed() {
    rc_flight->toggle_speed();
}
int DroneController::speed_step() const {
    return rc_flight->speed_step();
}

void DroneController::delete_que_item() {
    editor->delete_que_item();
}

// While the list is in use the call does nothing and says nothing: the lines stay and the timer
// keeps what it shows.
void DroneController::clear_queue() {
    if (editor->list_in_use())
        return;
    editor->clear_queue();
    rc_flight->show_idle_timer();
}

void DroneController::update_queue_text_to_current_lang() {
    editor->update_queue_text_to_current_lang();
}
void DroneController::handle_run_stop_click() {
    runs->handle_run_stop_click();
}
void DroneController::handle_rehearse_click() {
    rehearsals->handle_rehearse_click();
}
// Asking for the state the view already has changes only the menu's mark.
void DroneController::set_class_view_open(bool open) {
    class_view->set_open(open);
}
bool DroneController::is_class_view_open() const {
    return class_view->is_open();
}
void DroneController::start_queue_execution() {
    runs->start_queue_execution();
}
void DroneController::reset_run_button_ui(bool completed) {
    runs->reset_run_button_ui(completed);
}
void DroneController::save_queue() {
    files->save_queue();
}
void DroneController::load_queue() {
    files->load_queue();
}
// Recent files from the menu and dropped files reach the same presenter method, so a change there
// affects all three ways in.
void DroneController::open_list_file(const QString& path) {
    files->open_list_file(path);
}
QStringList DroneController::recent_files() const {
    return files->recent_files();
}
void DroneController::clear_recent_files() {
    files->clear_recent_files();
}
void DroneController::save_log() {
    log_file->save_log();
}

void DroneController::move_selected_lines(int direction) {
    editor->move_selected_lines(direction);
}
void DroneController::move_lines(const QList<int>& rows, int before_row) {
    editor->move_lines(rows, before_row);
}
void DroneController::duplicate_selected_lines() {
    editor->duplicate_selected_lines();
}
void DroneController::edit_selected_line() {
    editor->edit_selected_line();
}
void DroneController::undo() {
    editor->undo();
}
void DroneController::redo() {
    editor->redo();
}
bool DroneController::has_unsaved_changes() const {
    return editor->has_unsaved_changes();
}
// Not part of the construction, so the caller chooses the moment for it.
void DroneController::offer_recovery_copies() {
    files->offer_recovery_copies();
}
// Also runs by itself when the program quits and, where session management is built in, when the
// desktop session ends.
void DroneController::keep_recovery_copy_now() {
    files->keep_recovery_copy_now();
}

// The constructor calls this with false, as no link is open yet. Later changes go from the
// presenters straight to runs, so code added here would miss them.
void DroneController::update_button_states(bool enabled) {
    runs->update_button_states(enabled);
}
void DroneController::set_exec_mode(bool is_immediate) {
    runs->set_exec_mode(is_immediate);
}
void DroneController::show_version_info() {
    help->show_version_info();
}
void DroneController::show_flight_keys() {
    help->show_flight_keys();
}
void DroneController::open_website() {
    help->open_website();
}
