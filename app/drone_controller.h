#pragma once

#include "app/activity_log.h"
#include "app/dialogs.h"
#include "app/shared_state.h"
#include "coding/queue_item.h"
#include "i18n/language_table.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"

#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct CommandFileContents;

class QAction;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QPlainTextEdit;
class QTimer;
class QWidget;

// What a program or a test may set before the controller builds itself.
struct ControllerOptions {
    PortLister port_lister = list_serial_ports; // port discovery
    std::shared_ptr<Dialogs> dialogs;           // null: the real modal dialogs
    Timing timing;                              // the countdown tick, the settling pause, the read time-out
    std::optional<QString> locale_name;         // null: the user's default locale
};

// The one controller object: it owns every widget and all state, and its operations are spread over the
// folders of their subsystems (link/, commands/, coding/, panel/, i18n/).
class DroneController : public QObject {
    Q_OBJECT

public:
    explicit DroneController(QMainWindow* root, ControllerOptions options = {});
    ~DroneController() override;

    // Activity log (UI thread).
    void log(const QString& message, LogTag tag = LogTag::system);
    // Any thread: runs task on the UI thread after the current event, in the order posted.
    void post(std::function<void()> task);
    QString resource_path(const QString& name) const;

    // Languages.
    void change_lang(const QString& code);
    const TextTable& texts() const;

    // Controller link.
    void refresh_port();
    void toggle_serial();
    void update_status_label();
    void send_emergency();
    void on_space_press();
    bool is_connected() const;
    bool run_in_progress() const;   // execution_active
    bool command_in_flight() const; // is_moving
    bool is_rc_mode() const;        // immediate_mode
    // What the workers share with the UI thread; it outlives the window while a worker still holds it.
    std::shared_ptr<const SharedState> shared_state() const { return shared; }

    // Flight commands.
    void send_command(const QString& action, bool is_move, double delay);
    void update_timer_to_mode_name();
    void show_speed_temporarily();

    // Command list and runner.
    void refresh_que_list_display();
    void delete_que_item();
    void clear_queue();
    void update_queue_text_to_current_lang();
    void highlight_que_item(int index);
    void unhighlight_que_item(int index);
    // The one way the whole list is replaced (loading, clearing): the items, then a redraw.
    void replace_queue(const QList<QueueItem>& items);
    QList<QueueItem> queue_snapshot() const;
    void handle_run_stop_click();
    void start_queue_execution();
    void reset_run_button_ui(bool completed = false);
    void save_queue();
    void load_queue();
    // True from the choice of a file in File ▸ Load until its list or its failure box is shown.
    bool load_in_progress() const;

    // Operator panel.
    void sync_entry_from_slider(const QString& target);
    void sync_slider_from_entry(const QString& target);
    void toggle_speed();
    void update_button_states(bool enabled);
    void set_exec_mode(bool is_immediate);
    void show_version_info();
    void open_website();

    // State read by tests and tools.
    QString current_lang;
    int speed_step = 1;
    int power_value = 200;
    int time_value = 1000;
    int que_count = 1;
    const QString version = QStringLiteral("v.2.21");
    const QString app_name = QStringLiteral("KELDRO Drone Controller");
    const QString icon_name = QStringLiteral("icon.ico");
    QString icon_full_path;
    QString default_font_family;
    static const QString maker_web_address;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a worker thread takes along: everything it may touch, kept alive by shared ownership.
    struct WorkerContext {
        std::shared_ptr<SharedState> shared;
        TextTable d;                          // the language in use when the worker started
        QPointer<DroneController> controller; // read only inside posted tasks, on the UI thread
    };
    WorkerContext worker_context();
    // Runs work on a detached worker thread, counted in running_workers until it returns.
    void start_worker(std::function<void()> work);
    // Posts task to the UI thread; it runs only if the controller still exists.
    static void post_to_controller(const WorkerContext& ctx, std::function<void(DroneController&)> task);
    static void run_countdown(const WorkerContext& ctx, double seconds, bool show_counter,
                              const std::function<bool()>& keep_going);

    // Start-up.
    void apply_window_identity();
    void place_window();
    void choose_default_font_family();
    void setup_ui();
    void setup_log(QWidget* parent);
    void setup_menu();
    void setup_connection_panel(QWidget* parent);
    void setup_parameter_panel(QWidget* parent);
    void setup_control_groups(QWidget* parent);
    // A command button of the system or function row: its label key, action, background and delay.
    struct RowButton {
        QString key, action, background;
        double delay;
    };
    void add_row_buttons(QGroupBox* group, QHBoxLayout* row, const QList<RowButton>& row_buttons);
    void setup_execution_panel(QWidget* parent);
    void setup_que_listbox(QWidget* parent);
    void setup_timer_label(QWidget* parent);
    void setup_run_buttons(QWidget* parent);
    void apply_mode_buttons_look();
    void apply_language_fonts();
    QPushButton* create_custom_button(QWidget* parent, const QString& action, bool is_move = false, double delay = 0.5,
                                      const QString& background = {}, const QString& text_color = {}, int width = 10,
                                      int height = 2, const QFont& font = QFont());
    QPushButton* make_panel_button(QWidget* parent, const QString& name, int width, int height, const QFont& font,
                                   const QString& background, const QString& text_color = {});
    void relabel_menus();

    // Connection.
    void connect_port();
    void disconnect_port();
    SerialLink::LossHandler device_loss_reporter(quint64 connection);
    void on_device_lost(quint64 connection, const QString& error);
    // The end of a command or run: the controls come back, unless the device went away meanwhile.
    void hand_back_controls();

    // RC mode: the worker of one command.
    static void _do_send_async(WorkerContext ctx, quint64 token, std::shared_ptr<SerialLink> link, QString cmd,
                               double wait, bool show_timer, QString send_error);
    void finish_rc_command(quint64 token);

    // Coding mode.
    void append_que_line(const QString& text);
    void insert_into_queue(const QueueItem& item, const QString& log_desc);
    static void queue_worker_thread(WorkerContext ctx, quint64 run);
    // How one item of a run ended: go on with the next, leave the run, or leave it with the line lit.
    enum class ItemEnd { next, leave, leave_highlighted };
    static ItemEnd run_queue_item(const WorkerContext& ctx, quint64 run, const QueueItem& item);
    static ItemEnd end_for_lost_device(SharedState& shared, quint64 run);
    static void post_panel(const WorkerContext& ctx, quint64 run, std::function<void(DroneController&)> task);
    static void post_log(const WorkerContext& ctx, const QString& line, LogTag tag);
    void show_connection_error();
    void finish_load(quint64 load, const QString& path, const CommandFileContents& contents);

    // Timer label.
    void show_timer(const QString& text, const QString& color);
    void show_coding_ready();

    void apply_run_button_look(bool running);
    bool is_idle() const;

    // Keyboard: the space key is the emergency stop, Return and Enter press the focused button.
    bool filter_space_key(QWidget* widget, QKeyEvent* key);
    bool continues_key_journey(QWidget* widget, const QKeyEvent* key);
    bool press_focused_button(QWidget* widget, QKeyEvent* key);

    QMainWindow* root;
    std::shared_ptr<SharedState> shared;
    std::shared_ptr<Dialogs> dialogs;
    PortLister port_lister;
    std::optional<QString> locale_name;

    QFont font_normal;
    QFont font_bold;
    QFont font_small;
    QFont font_small_bold;
    QFont f_timer;

    QWidget* left_ui_frame = nullptr;
    QGroupBox* conn_frame = nullptr;
    QLineEdit* port_entry = nullptr;
    QPushButton* conn_btn = nullptr;
    QPushButton* refresh_btn = nullptr;
    QLabel* status_text_label = nullptr;
    QGroupBox* param_frame = nullptr;
    QLabel* p_label = nullptr;
    QLabel* t_label = nullptr;
    QSlider* power_slider = nullptr;
    QSlider* time_slider = nullptr;
    QLineEdit* power_entry = nullptr;
    QLineEdit* time_entry = nullptr;
    QWidget* main_ctrl_frame = nullptr;
    QGroupBox* sys_group = nullptr;
    QScrollArea* ctrl_scroll_area = nullptr;
    QGroupBox* mode2_group = nullptr;
    QGroupBox* left_group = nullptr;
    QGroupBox* right_group = nullptr;
    QGroupBox* func_group = nullptr;
    QGroupBox* log_frame = nullptr;
    QPlainTextEdit* log_display = nullptr;
    QGroupBox* right_que_frame = nullptr;
    QPushButton* mode_inst_btn = nullptr;
    QPushButton* mode_que_btn = nullptr;
    QListWidget* que_listbox = nullptr;
    QLabel* timer_label = nullptr;
    QPushButton* run_que_btn = nullptr;
    QPushButton* clear_que_btn = nullptr;
    QMenuBar* menu_bar = nullptr;
    QMenu* file_menu = nullptr;
    QMenu* lang_menu = nullptr;
    QMenu* help_menu = nullptr;
    QAction* save_action = nullptr;
    QAction* load_action = nullptr;
    QAction* web_action = nullptr;
    QAction* version_action = nullptr;

    QList<QPushButton*> buttons; // every command button but the emergency button
    QPushButton* emergency_btn = nullptr;
    QList<QPair<QPushButton*, QString>> btn_mapping; // every panel button with the key of its label
    QTimer* speed_display_timer = nullptr;

    quint64 connection_number = 0; // counts connects, so that news of an old link's loss is known as such
    bool device_gone = false;      // the device went away after the last connect

    // The 0.2 s gate between accepted RC-mode presses measures a monotonic clock.
    qint64 last_click_time_ms = -1;

    // Where the filter last saw a key press, to tell a press that travels on to the parents from a new one.
    struct KeyStop {
        const QKeyEvent* event = nullptr;
        quint64 timestamp = 0;
        QPointer<QWidget> widget;
    };
    KeyStop last_key_stop;

    // Loads are numbered as files are chosen: only the latest one's result is shown.
    quint64 latest_load = 0;
    quint64 ended_load = 0;
};
