/*
 * Builds the execution panel and decides which controls can be used. The state lives in shared:
 * immediate_mode tells RC mode from coding mode, while execution_active and is_moving tell whether
 * something is under way. set_exec_mode writes the mode and brings the panel's buttons in line;
 * update_button_states gathers the present state, lets control_states decide and applies the
 * answer. That method also touches the sliders, entries and emergency button, so those must be
 * built before it is called.
 */
#include "app/drone_controller.h"

#include "panel/button_style.h"
#include "panel/control_states.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {
const QString current_mode_color = QStringLiteral("#90EE90");
const QString other_mode_color = QStringLiteral("#f0f0f0");
} // namespace

void DroneController::setup_execution_panel(QWidget* parent) {
    right_que_frame = new QGroupBox(parent);
    right_que_frame->setObjectName(QStringLiteral("right_que_frame"));
    right_que_frame->setFont(font_bold);
    right_que_frame->setStyleSheet(QStringLiteral("QGroupBox#right_que_frame::title { color: blue; }"));
    right_que_frame->setFixedWidth(500);
    auto* column = new QVBoxLayout(right_que_frame);
    column->setContentsMargins(10, 5, 10, 5);

    auto* mode_row = new QHBoxLayout;
    // Width 0 leaves both mode buttons free to grow, and the equal stretch of 1 below shares the
    // row between them.
    mode_inst_btn = make_panel_button(right_que_frame, QStringLiteral("mode_inst_btn"), 0, 4, font_small_bold, {});
    mode_que_btn = make_panel_button(right_que_frame, QStringLiteral("mode_que_btn"), 0, 4, font_small_bold, {});
    mode_row->addWidget(mode_inst_btn, 1);
    mode_row->addWidget(mode_que_btn, 1);
    connect(mode_inst_btn, &QPushButton::clicked, this, [this] { set_exec_mode(true); });
    connect(mode_que_btn, &QPushButton::clicked, this, [this] { set_exec_mode(false); });
    // The look comes from the shared flag, so the panel opens showing the mode that is already
    // set.
    apply_mode_buttons_look();
    column->addLayout(mode_row);

    setup_que_listbox(right_que_frame);
    column->addWidget(que_listbox, 1);
    setup_timer_label(right_que_frame);
    column->addWidget(timer_label);
    setup_run_buttons(right_que_frame);
    column->addWidget(run_que_btn);
    column->addWidget(clear_que_btn);
}

void DroneController::apply_mode_buttons_look() {
    const bool rc_mode = shared->immediate_mode.load();
    set_button_look(mode_inst_btn, rc_mode ? current_mode_color : other_mode_color, {},
                    rc_mode ? QStringLiteral("sunken") : QStringLiteral("raised"));
    set_button_look(mode_que_btn, rc_mode ? other_mode_color : current_mode_color, {},
                    rc_mode ? QStringLiteral("raised") : QStringLiteral("sunken"));
}

bool DroneController::run_in_progress() const {
    return shared->execution_active.is_set();
}
bool DroneController::command_in_flight() const {
    return shared->is_moving.is_set();
}
bool DroneController::is_rc_mode() const {
    return shared->immediate_mode.load();
}

bool DroneController::is_idle() const {
    return !shared->execution_active.is_set() && !shared->is_moving.is_set();
}

void DroneController::update_button_states(bool enabled) {
    ControlInputs inputs;
    inputs.enabled = enabled;
    inputs.connected = is_connected();
    inputs.coding_mode = !shared->immediate_mode.load();
    inputs.idle = is_idle();
    // Read before the two buttons are set below: their present state is part of what
    // control_states decides from.
    inputs.run_enabled = run_que_btn->isEnabled();
    inputs.clear_enabled = clear_que_btn->isEnabled();
    const ControlStates states = control_states(inputs);

    for (QPushButton* button : std::as_const(buttons))
        button->setEnabled(states.command_controls);
    for (QWidget* control : {static_cast<QWidget*>(power_slider), static_cast<QWidget*>(time_slider),
                             static_cast<QWidget*>(power_entry), static_cast<QWidget*>(time_entry)})
        control->setEnabled(states.command_controls);
    emergency_btn->setEnabled(states.emergency);
    run_que_btn->setEnabled(states.run);
    clear_que_btn->setEnabled(states.clear);
}

void DroneController::set_exec_mode(bool is_immediate) {
    // Stored first, because apply_mode_buttons_look reads the mode from shared.
    shared->immediate_mode.store(is_immediate);
    apply_mode_buttons_look();
    if (is_immediate)
        update_timer_to_mode_name();
    else
        show_coding_ready();
    // While a run or a command is under way both buttons keep their state. When idle, coding mode
    // without a connection enables clearing but not running, and RC mode disables both.
    if (is_idle()) {
        run_que_btn->setEnabled(is_connected() && !is_immediate);
        clear_que_btn->setEnabled(!is_immediate);
    }
}
