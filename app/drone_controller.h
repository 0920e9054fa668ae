#pragma once

#include "app/list_editor.h"
#include "app/product.h"
#include "app/recovery_copy.h"
#include "flight/timing.h"
#include "i18n/language_table.h"
#include "link/port_discovery.h"
#include "window/log_line.h"
#include "window/window_fonts.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class ActivityLogView;
class ClassViewPresenter;
class CommandList;
class ConnectionPanel;
class ConnectionPresenter;
class ControlPad;
class Dialogs;
class ExecutionPanel;
class FlightViewPresenter;
class FileDropFilter;
class FlightLogPresenter;
class FlightSession;
class HelpPresenter;
class KeyFilter;
class LanguagePresenter;
class ListFilesPresenter;
class LogFileSaver;
class ParameterPanel;
class PracticeDroneWatch;
class QMainWindow;
class QUndoStack;
class RcFlightPresenter;
class Rehearsal;
class RehearsalPresenter;
class RunPresenter;
class WindowMenus;

// What a program or a test may set before the controller builds itself.
struct ControllerOptions {
    PortLister port_lister = list_serial_ports; // port discovery
    // The port entry is filled once the window has drawn its first frame (listing the system's ports reads
    // many files); true fills it while the window is built, for a window that is read before it is shown.
    bool list_ports_while_building = false;
    std::shared_ptr<Dialogs> dialogs;   // null: the real modal dialogs
    Timing timing;                      // the countdown tick, the settling pause, the read time-out
    std::optional<QString> locale_name; // null: the user's default locale
    QString settings_path;              // an INI file for the recent files; empty: the user's own settings
    // The folder of the unsaved list's recovery copy (user_recovery_folder() for the user's own); empty: no copy
    // is kept or offered, so that a window made by a test or a tool leaves nothing in the user's folder.
    QString recovery_folder;
    std::chrono::milliseconds recovery_delay = recovery_copy_delay; // from a change of the list to its copy
};

// Builds the window on the flight core and wires it: the command list and the flight session hold the state,
// the panels show it, and a presenter for each job (the language, the link, flying by hand, runs, editing the
// list, its files, the log file, the Help menu) joins the two. The operations below are what the panels'
// buttons, the menus and the keys call; each hands over to its presenter.
class DroneController : public QObject {
    Q_OBJECT

public:
    explicit DroneController(QMainWindow* root, ControllerOptions options = {});
    ~DroneController() override;

    FlightSession& session() const { return *flight; }
    Rehearsal& rehearsal() const { return *rehearsing; }
    PracticeDroneWatch& practice_drone() const { return *practice_watch; }
    CommandList& command_list() const { return *cmd_queue; }
    QUndoStack& list_steps() const;

    void log(const QString& message, LogTag tag = LogTag::system);
    QString resource_path(const QString& name) const;

    // Languages.
    void change_lang(const QString& code);
    const TextTable& texts() const;
    QString current_language() const;

    // Controller link.
    void refresh_port();
    // Lists the ports again, keeping a port name the operator typed or chose; nothing while connected.
    void refresh_port_list();
    void toggle_serial();
    void send_emergency();
    void on_space_press();
    bool is_connected() const;

    // Flight commands.
    void send_command(const QString& action, bool is_move, double delay);
    void update_timer_to_mode_name();
    void show_speed_temporarily();
    void toggle_speed();
    int speed_step() const;

    // Command list and runner.
    void delete_que_item();
    void clear_queue();
    void update_queue_text_to_current_lang();
    void handle_run_stop_click();
    // Starts a rehearsal of the list on a practice drone of its own, or stops the one under way.
    void handle_rehearse_click();
    // View ▸ Class View.
    void set_class_view_open(bool open);
    bool is_class_view_open() const;
    void start_queue_execution();
    void reset_run_button_ui(bool completed = false);
    void save_queue();
    void load_queue();
    // Loads a file named on the command line, dropped on the window or chosen in Open Recent, as Load does
    // once its dialog has answered.
    void open_list_file(const QString& path);
    QStringList recent_files() const;
    void clear_recent_files();
    // Writes the activity log to a text file that the operator chooses.
    void save_log();

    // Editing the command list: every change is one step that undo() takes back. None works during a run.
    void move_selected_lines(int direction); // -1 up, +1 down
    void move_lines(const QList<int>& rows, int before_row);
    void duplicate_selected_lines();
    void edit_selected_line();
    void undo();
    void redo();
    // True when the list holds lines that were not saved since the last save or load.
    bool has_unsaved_changes() const;
    // Offers the lists that ended windows kept unsaved (once the window shows, at start).
    void offer_recovery_copies();
    // Writes the unsaved list's recovery copy at once: the program is being ended by a signal or the session.
    void keep_recovery_copy_now();

    // Operator panel.
    void update_button_states(bool enabled);
    void set_exec_mode(bool is_immediate);
    void show_version_info();
    void show_flight_keys();
    void open_website();

    const QString version = product::version;
    const QString app_name = product::name;
    const QString icon_name = QStringLiteral("icon.ico");
    static inline const QString maker_web_address = product::maker_web_address;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose_default_font_family();
    void setup_ui();
    void make_presenters(const ControllerOptions& options);
    void connect_panels();
    void connect_language();
    void connect_session();
    void install_keys();
    void install_file_drops();
    bool flight_keys_fly() const;

    QMainWindow* root;
    std::shared_ptr<Dialogs> dialogs;
    PortLister port_lister;
    bool list_ports_while_building;
    std::optional<QString> locale_name;
    bool closing_settled = false; // the operator let the window close

    CommandList* cmd_queue;
    FlightSession* flight;
    Rehearsal* rehearsing;
    // Made after the session, so that it goes after it too: the practice controllers on the session's links hand
    // their drone over to it until the links are gone.
    PracticeDroneWatch* practice_watch;

    QString default_font_family;
    WindowFonts fonts;

    ConnectionPanel* connection = nullptr;
    ParameterPanel* parameters = nullptr;
    ControlPad* pad = nullptr;
    ActivityLogView* activity_log = nullptr;
    ExecutionPanel* execution = nullptr;
    WindowMenus* menus = nullptr;
    KeyFilter* key_filter = nullptr;
    FileDropFilter* drop_filter = nullptr;

    LanguagePresenter* language = nullptr;
    FlightLogPresenter* flight_log = nullptr;
    RcFlightPresenter* rc_flight = nullptr;
    RunPresenter* runs = nullptr;
    RehearsalPresenter* rehearsals = nullptr;
    ClassViewPresenter* class_view = nullptr;
    ConnectionPresenter* link = nullptr;
    ListEditor* editor = nullptr;
    ListFilesPresenter* files = nullptr;
    LogFileSaver* log_file = nullptr;
    HelpPresenter* help = nullptr;
    FlightViewPresenter* flight_view = nullptr;
};
