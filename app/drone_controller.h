#pragma once

#include "flight/log_line.h"
#include "flight/timing.h"
#include "i18n/language_table.h"
#include "link/port_discovery.h"
#include "practice/drone_flight.h"
#include "window/window_fonts.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ActivityLogView;
class CommandList;
class ConnectionPanel;
class ControlPad;
class Dialogs;
class ExecutionPanel;
class FileDropFilter;
class FlightSession;
class KeyFilter;
class ParameterPanel;
class PracticeDroneWatch;
class QtTranslations;
class QMainWindow;
class QUndoStack;
class RecentFiles;
class WindowMenus;
struct ControlInputs;
struct StepName;

// How many list edits undo can take back. A step holds the list before and after it, up to a thousand commands
// each; a day's editing and loading would otherwise pile them up without end.
inline constexpr int list_undo_limit = 100;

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
};

// Builds the window on the flight core: the command list and the flight session hold the state, the panels
// show it, and the operations below are what the panels' buttons, the menus and the keys call.
class DroneController : public QObject {
    Q_OBJECT

public:
    explicit DroneController(QMainWindow* root, ControllerOptions options = {});
    ~DroneController() override;

    FlightSession& session() const { return *flight; }
    CommandList& command_list() const { return *cmd_queue; }
    QUndoStack& list_steps() const { return *undo_stack; }

    void log(const QString& message, LogTag tag = LogTag::system);
    QString resource_path(const QString& name) const;

    // Languages.
    void change_lang(const QString& code);
    const TextTable& texts() const;
    QString current_language() const { return current_lang; }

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
    int speed_step() const { return speed; }

    // Command list and runner.
    void delete_que_item();
    void clear_queue();
    void update_queue_text_to_current_lang();
    void handle_run_stop_click();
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

    // Operator panel.
    void update_button_states(bool enabled);
    void set_exec_mode(bool is_immediate);
    void show_version_info();
    void show_flight_keys();
    void open_website();

    const QString version = QStringLiteral("v." KELDRO_VERSION);
    const QString app_name = QStringLiteral("KELDRO Drone Controller");
    const QString icon_name = QStringLiteral("icon.ico");
    static const QString maker_web_address;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply_window_identity();
    void apply_window_icon();
    void place_window();
    void choose_default_font_family();
    void setup_ui();
    void connect_panels();
    void connect_session();
    void apply_language_fonts();

    void connect_port();
    void disconnect_port();
    void show_connected(bool connected);
    void show_practice_drone(const DroneMoment& moment);
    void on_link_lost(const QString& error);
    void hand_back_controls();
    void show_connection_error();
    void show_coding_ready();
    void show_timer(const QString& text, const QString& color);
    void end_rc_command();
    bool settle_flight_before_closing();
    void stop_flight_on_exit();
    ControlInputs control_inputs(bool enabled) const;
    void update_run_button();

    void connect_editing();
    void push_list_step(StepName name, const std::function<void()>& change, const QList<int>& rows_before = {},
                        const QList<int>& rows_after = {});
    StepName line_step(const QString& key, int row) const;
    // The Edit menu's steps, Edit Values and Load, enabled as far as they can work now.
    void update_edit_actions();
    bool save_list();
    // Asks about unsaved changes; false when the operator cancels or the save he chose did not happen.
    bool settle_unsaved_changes();
    void show_file_in_title(const QString& path);
    void load_list_from(const QString& path);
    void remember_file(const QString& path);
    void show_recent_files();
    void install_keys();
    bool flight_keys_fly() const;

    QMainWindow* root;
    std::shared_ptr<Dialogs> dialogs;
    PortLister port_lister;
    bool list_ports_while_building;
    std::optional<QString> locale_name;

    CommandList* cmd_queue;
    FlightSession* flight;
    // Made after the session, so that it goes after it too: the practice controllers on the session's links hand
    // their drone over to it until the links are gone.
    PracticeDroneWatch* practice_watch;
    QUndoStack* undo_stack;
    QString titled_file; // the file whose name the title carries with the [*] mark, if any

    QString current_lang = QStringLiteral("EN");
    QString fonts_language; // the language whose Han fallback faces the widgets carry
    QString default_font_family;
    WindowFonts fonts;
    int speed = 1;
    bool device_gone = false; // the controller went away after the last connect

    ConnectionPanel* connection = nullptr;
    ParameterPanel* parameters = nullptr;
    ControlPad* pad = nullptr;
    ActivityLogView* activity_log = nullptr;
    ExecutionPanel* execution = nullptr;
    WindowMenus* menus = nullptr;
    KeyFilter* key_filter = nullptr;
    FileDropFilter* drop_filter = nullptr;
    std::unique_ptr<RecentFiles> recent;
    std::unique_ptr<QtTranslations> qt_words;
};
