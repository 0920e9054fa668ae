#pragma once

#include "i18n/language_table.h"
#include "window/window_fonts.h"

#include <QGroupBox>

class CommandList;
class CommandListView;
class FlightPreview;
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

    void show_timer(const QString& text, const QString& color);
    void apply_mode_look(bool rc_mode);
    void apply_run_look(bool running, const TextTable& d);
    void relabel(const TextTable& d, bool running);

    QPushButton* mode_inst_btn;
    QPushButton* mode_que_btn;
    CommandListView* que_listbox;
    QSplitter* que_splitter;
    QLabel* run_estimate_label;
    FlightPreview* flight_preview;
    QLabel* timer_label;
    QPushButton* run_que_btn;
    QPushButton* clear_que_btn;
    QTimer* speed_display_timer; // the two-second speed display

private:
    void show_plan();
    void show_estimate();
    void show_selected_lines();

    CommandList& list;
    TextTable texts; // the language in use, for the estimate that follows the list

signals:
    void mode_requested(bool rc_mode);
    void run_stop_clicked();
    void clear_clicked();
};
