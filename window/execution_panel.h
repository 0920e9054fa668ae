#pragma once

#include "i18n/language_table.h"
#include "window/flight_preview.h"
#include "window/window_fonts.h"

#include <QGroupBox>

class CommandList;
class CommandListView;
class FlightPreview;
class QAction;
class QComboBox;
class QLabel;
class QSplitter;
class QPushButton;
class QTimer;

// The execution panel: the mode buttons, the command list, the big timer and the run and clear buttons. Below
// the list, in a pane of a splitter that can be dragged shut, the estimated duration of a run and the flight
// preview follow every change of the list.
class ExecutionPanel : public QGroupBox {
    Q_OBJECT

public:
    ExecutionPanel(const WindowFonts& fonts, CommandList& list, QWidget* parent = nullptr);

    // The timer's text; a screen reader hears spoken, or the text itself, whenever that changes (a countdown
    // speaks its whole seconds, not its every tick).
    void show_timer(const QString& text, const QString& color, const QString& spoken = {});
    // Tells a screen reader what the timer says now (a told second of a countdown, a phase of a run), while the
    // focus stays where it is.
    void tell_timer(const QString& spoken);
    // A text shown for two seconds (the speed step); speed_display_ended() follows unless another comes first.
    void show_timer_briefly(const QString& text, const QString& color);
    void apply_mode_look(bool rc_mode);
    void apply_run_look(bool running, const TextTable& d);
    void relabel(const TextTable& d, bool running);
    QSize sizeHint() const override;

    // The rehearse button beside Run: its stop role while a rehearsal goes on, and the speed chosen for it.
    void apply_rehearsal_look(bool rehearsing);
    void set_rehearse_enabled(bool enabled);
    bool rehearse_enabled() const;
    int rehearsal_speed() const;
    // A line the rehearsal's drone refused: it stays marked until the list is drawn again or a line starts.
    void show_refused_item(int index);

    // The running line, in the list and in the preview.
    void show_running_item(int index);
    void show_item_ended(int index);
    void show_no_running_item();
    // The text of the list's line at index, as the list shows it ("3. Forward 50"), or empty.
    QString line_text(int index) const;

    // The drone in the flight view, beside the plan.
    void follow_drone(const DroneFlight& flight, DroneSource source);
    void stop_following_drone();

    void set_run_enabled(bool enabled);
    void set_clear_enabled(bool enabled);
    bool run_enabled() const;
    bool clear_enabled() const;

    // The command list's selection, by rows.
    QList<int> selected_rows() const;
    int selected_row() const; // -1 without one
    void select_rows(const QList<int>& rows);
    void select_row(int row);
    void clear_selection();
    void set_edit_line_enabled(bool enabled);

private:
    static constexpr int preferred_width = 500;

    void show_plan();
    void show_estimate();
    void show_selected_lines();
    void respeak_mode_buttons();

    void connect_list_view();
    void make_rehearsal_controls(const WindowFonts& fonts);

    QPushButton* mode_inst_btn;
    QPushButton* mode_que_btn;
    CommandListView* que_listbox;
    QSplitter* que_splitter;
    QLabel* run_estimate_label;
    FlightPreview* flight_preview;
    QLabel* timer_label;
    QPushButton* run_que_btn;
    QPushButton* rehearse_btn;
    QComboBox* rehearse_speed;
    QPushButton* clear_que_btn;
    QTimer* speed_display_timer; // the two-second speed display
    CommandList& list;
    TextTable texts; // the language in use, for the estimate that follows the list
    bool rehearsing = false;
    bool rc_mode_shown = true;

signals:
    void mode_requested(bool rc_mode);
    void run_stop_clicked();
    void rehearse_clicked();
    // What the big timer and the running line show, for a second view of them.
    void timer_shown(const QString& text, const QString& color);
    void running_line_shown(int index); // -1: no line runs
    void drone_followed(const DroneFlight& flight, DroneSource source);
    void drone_unfollowed();
    void clear_clicked();
    void speed_display_ended();
    void move_lines_requested(int direction); // -1 up, +1 down
    void rows_dropped(const QList<int>& rows, int before_row);
    void edit_line_requested();
    void duplicate_requested();
    void delete_requested();
    void selection_changed();
};
