#pragma once

#include "i18n/language_table.h"
#include "window/window_fonts.h"

#include <QGroupBox>

class CommandList;
class CommandListView;
class QLabel;
class QPushButton;
class QTimer;

// The execution panel: the mode buttons, the command list, the big timer and the run and clear buttons.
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
    QLabel* timer_label;
    QPushButton* run_que_btn;
    QPushButton* clear_que_btn;
    QTimer* speed_display_timer; // the two-second speed display

signals:
    void mode_requested(bool rc_mode);
    void run_stop_clicked();
    void clear_clicked();
};
