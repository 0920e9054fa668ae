/*
 * Builds the slider panel and the flight controls and ties them to the values and commands behind
 * them. Sliders and entries keep each other in step through power_value and time_value: a slider
 * writes its value as it moves, an entry only on Enter. A click on a command button goes to
 * send_command with the action and delay fixed when the button was made. Such buttons are
 * collected in buttons, which update_button_states switches together, and paired with a key in
 * btn_mapping; the emergency button is only in the second list, as its state is set separately.
 */
#include "app/drone_controller.h"

#include "panel/button_style.h"
#include "panel/entry_number.h"
#include "panel/fitting_scroll_area.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {

constexpr int time_slider_step = 100;
// Room around a button's label, both sides together: its border and the space between border and text.
constexpr int button_padding_x = 16;
constexpr int button_padding_y = 14;

int char_width(const QFont& font) {
    return QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
}

QSlider* make_slider(QWidget* parent, const QString& name, int minimum, int maximum, int step, const QFont& font) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(step);
    // Page Up and Page Down move ten steps: 1000 for the time slider, whose step is 100, and 10
    // for power.
    slider->setPageStep(step * 10);
    slider->setFixedWidth(250);
    slider->setFont(font);
    return slider;
}

QLineEdit* make_entry(QWidget* parent, const QString& name, const QString& text, const QFont& font) {
    auto* entry = new QLineEdit(text, parent);
    entry->setObjectName(name);
    entry->setFont(font);
    entry->setAlignment(Qt::AlignCenter);
    // Room for six digits and 12 pixels besides: with digits 7 pixels wide, 6 * 7 + 12 = 54.
    entry->setFixedWidth(char_width(font) * 6 + 12);
    return entry;
}

QGroupBox* make_group(QWidget* parent, const QString& name, const QFont& font) {
    auto* group = new QGroupBox(parent);
    group->setObjectName(name);
    group->setFont(font);
    return group;
}

} // namespace

// Sets neither a label nor a click handler, and does not add the button to buttons or btn_mapping:
// the caller does what it needs of these.
QPushButton* DroneController::make_panel_button(QWidget* parent, const QString& name, int width, int height,
                                                const QFont& font, const QString& background,
                                                const QString& text_color) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFont(font);
    // A button is width characters wide and height lines high, or as large as its label needs in the language in
    // use, whichever is larger: a label is never cut and a button never squashed.
    const QFontMetrics metrics(font);
    // Width 12 with a digit of 7 pixels gives at least 12 * 7 + 16 = 100. Width 0 sets no minimum
    // here and picks the Minimum policy below, with which the button may grow to share a row.
    if (width > 0)
        button->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * width + button_padding_x);
    button->setMinimumHeight(metrics.lineSpacing() * height + button_padding_y);
    button->setSizePolicy(width > 0 ? QSizePolicy::Fixed : QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (!background.isEmpty() || !text_color.isEmpty())
        set_button_look(button, background, text_color);
    return button;
}

// Adds the button to buttons, so it is switched on and off with the other command controls. The
// click handler keeps its own copies of action, is_move and delay, since the references given here
// may not outlive the call.
QPushButton* DroneController::create_custom_button(QWidget* parent, const QString& action, bool is_move, double delay,
                                                   const QString& background, const QString& text_color, int width,
                                                   int height, const QFont& font) {
    // The name drops a question mark: "battery?" gives "battery_btn".
    auto* button = make_panel_button(parent, QString(action).remove(QLatin1Char('?')) + QStringLiteral("_btn"), width,
                                     height, font, background, text_color);
    connect(button, &QPushButton::clicked, this,
            [this, action, is_move, delay] { send_command(action, is_move, delay); });
    buttons.append(button);
    return button;
}

void DroneController::setup_parameter_panel(QWidget* parent) {
    param_frame = make_group(parent, QStringLiteral("param_frame"), font_normal);
    auto* outer = new QVBoxLayout(param_frame);
    outer->setContentsMargins(10, 2, 10, 2);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);

    p_label = new QLabel(param_frame);
    p_label->setObjectName(QStringLiteral("p_label"));
    t_label = new QLabel(param_frame);
    t_label->setObjectName(QStringLiteral("t_label"));
    for (QLabel* label : {p_label, t_label}) {
        label->setFont(font_normal);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    power_slider = make_slider(param_frame, QStringLiteral("power_slider"), power_min, power_max, 1, font_small);
    time_slider =
        make_slider(param_frame, QStringLiteral("time_slider"), time_min_ms, time_max_ms, time_slider_step, font_small);
    // Set before the connections below: valueChanged would run sync_entry_from_slider, which
    // writes to entries that do not exist yet.
    power_slider->setValue(power_value);
    time_slider->setValue(time_value);
    power_entry = make_entry(param_frame, QStringLiteral("power_entry"), QString::number(power_value), font_bold);
    time_entry = make_entry(param_frame, QStringLiteral("time_entry"), QString::number(time_value), font_bold);

    grid->addWidget(p_label, 0, 0);
    grid->addWidget(power_slider, 0, 1);
    grid->addWidget(power_entry, 0, 2);
    grid->addWidget(t_label, 1, 0);
    grid->addWidget(time_slider, 1, 1);
    grid->addWidget(time_entry, 1, 2);
    grid->setColumnStretch(3, 1);

    connect(power_slider, &QSlider::valueChanged, this, [this] { sync_entry_from_slider(QStringLiteral("p")); });
    connect(time_slider, &QSlider::valueChanged, this, [this] { sync_entry_from_slider(QStringLiteral("t")); });
    // Connected to returnPressed rather than to each text change, so a half-typed number does not
    // reach power_value or the slider.
    connect(power_entry, &QLineEdit::returnPressed, this, [this] { sync_slider_from_entry(QStringLiteral("p")); });
    connect(time_entry, &QLineEdit::returnPressed, this, [this] { sync_slider_from_entry(QStringLiteral("t")); });
}

void DroneController::sync_entry_from_slider(const QString& target) {
    if (target == QStringLiteral("p")) {
        power_value = power_slider->value();
        power_entry->setText(QString::number(power_value));
        return;
    }
    // The time moves in steps of 100 however the slider is dragged.
    const int snapped = qRound(time_slider->value() / double(time_slider_step)) * time_slider_step;
    // Dragged to 1234, the time rounds to 1200. setValue then emits valueChanged and this method
    // runs again with 1200, where value and snapped agree, and that inner call stores the time and
    // fills the entry. The return keeps the outer call from doing it twice.
    if (snapped != time_slider->value()) {
        time_slider->setValue(snapped);
        return;
    }
    time_value = snapped;
    time_entry->setText(QString::number(time_value));
}

// Takes a typed number into the value, the slider and back into the entry. Text that is no whole
// number leaves the value alone: the entry shows the last good value again and keeps the focus, so
// the user can type on.
void DroneController::sync_slider_from_entry(const QString& target) {
    const bool power = target == QStringLiteral("p");
    QLineEdit* entry = power ? power_entry : time_entry;
    QSlider* slider = power ? power_slider : time_slider;
    int& value = power ? power_value : time_value;
    const std::optional<qint64> typed = parse_whole_number(entry->text());
    if (typed) {
        value = power ? clamp_power(*typed) : clamp_time(*typed);
        // The slider shows the value as it is, even between its steps; the commands use the value.
        const QSignalBlocker blocker(slider);
        // Without the blocker a time of 1250 would go through sync_entry_from_slider and come back
        // as 1300.
        slider->setValue(value);
    }
    entry->setText(QString::number(value));
    if (typed)
        root->setFocus();
}

void DroneController::toggle_speed() {
    // Cycles 1, 2, 3, 1: 1 % 3 + 1 is 2 and 3 % 3 + 1 is 1. The step changes first because the
    // command below carries the new one, so a click at step 1 sends "speed 2".
    speed_step = speed_step % 3 + 1;
    change_lang(current_lang);
    send_command(QStringLiteral("speed ") + QString::number(speed_step), false, 0.5);
    show_speed_temporarily();
}

void DroneController::add_row_buttons(QGroupBox* group, QHBoxLayout* row, const QList<RowButton>& row_buttons) {
    for (const RowButton& row_button : row_buttons) {
        QPushButton* button = create_custom_button(group, row_button.action, false, row_button.delay,
                                                   row_button.background, {}, 12, 2, font_small_bold);
        // Replaces the name made from the action, as key and action can differ: the stop button
        // sends "off" but is called "stop_btn", and the one for "mapping_start" is called
        // "bind_btn".
        button->setObjectName(row_button.key + QStringLiteral("_btn"));
        btn_mapping.append({button, row_button.key});
        row->addWidget(button);
    }
}

void DroneController::setup_control_groups(QWidget* parent) {
    main_ctrl_frame = new QWidget(parent);
    main_ctrl_frame->setObjectName(QStringLiteral("main_ctrl_frame"));
    auto* groups = new QVBoxLayout(main_ctrl_frame);
    groups->setContentsMargins(10, 2, 10, 2);
    groups->setSpacing(4);

    sys_group = make_group(main_ctrl_frame, QStringLiteral("sys_group"), font_small_bold);
    auto* sys_row = new QHBoxLayout(sys_group);
    sys_row->setContentsMargins(5, 4, 5, 4);
    sys_row->setSpacing(10);
    sys_row->addStretch(1);
    // Made without create_custom_button so that it stays out of buttons: update_button_states
    // gives it its own state, and its click goes to send_emergency instead of send_command.
    emergency_btn = make_panel_button(sys_group, QStringLiteral("emergency_btn"), 12, 2, font_small_bold,
                                      QStringLiteral("red"), QStringLiteral("white"));
    connect(emergency_btn, &QPushButton::clicked, this, &DroneController::send_emergency);
    btn_mapping.append({emergency_btn, QStringLiteral("emergency")});
    sys_row->addWidget(emergency_btn);
    add_row_buttons(sys_group, sys_row,
                    {{QStringLiteral("start"), QStringLiteral("start"), {}, 0.5},
                     {QStringLiteral("stop"), QStringLiteral("off"), {}, 0.5},
                     {QStringLiteral("takeoff"), QStringLiteral("takeoff"), QStringLiteral("lightgreen"), 1.5},
                     {QStringLiteral("land"), QStringLiteral("land"), QStringLiteral("orange"), 1.5}});
    sys_row->addStretch(1);
    groups->addWidget(sys_group);

    // The sticks and the functions scroll where the window is too small for them; the system row with the
    // emergency button stays in view above them.
    ctrl_scroll_area = new FittingScrollArea(main_ctrl_frame);
    ctrl_scroll_area->setObjectName(QStringLiteral("ctrl_scroll_area"));
    ctrl_scroll_area->setFrameShape(QFrame::NoFrame);
    ctrl_scroll_area->setWidgetResizable(true);
    // Tab goes straight to the buttons inside instead of stopping at the area itself.
    ctrl_scroll_area->setFocusPolicy(Qt::NoFocus);
    auto* scrolled = new QWidget(ctrl_scroll_area);
    scrolled->setObjectName(QStringLiteral("ctrl_scroll_body"));
    auto* scrolled_groups = new QVBoxLayout(scrolled);
    scrolled_groups->setContentsMargins(0, 0, 0, 0);
    scrolled_groups->setSpacing(4);

    mode2_group = make_group(scrolled, QStringLiteral("mode2_group"), font_small_bold);
    // A style sheet also applies to child widgets; naming the group keeps the blue title off
    // left_group and right_group inside it.
    mode2_group->setStyleSheet(QStringLiteral("QGroupBox#mode2_group::title { color: blue; }"));
    auto* sticks = new QHBoxLayout(mode2_group);
    sticks->setContentsMargins(5, 5, 5, 5);
    sticks->addStretch(1);
    left_group = make_group(mode2_group, QStringLiteral("left_group"), font_small_bold);
    right_group = make_group(mode2_group, QStringLiteral("right_group"), font_small_bold);
    const QFont centre_font(default_font_family, 8, QFont::Bold);
    // Lays out one stick as a cross in a 3 by 3 grid. moves must hold four actions in the order
    // top, left, right, bottom, matching cells: for the left stick "up" goes to row 0, column 1
    // and "ccw" to row 1, column 0. Each action is also its key in btn_mapping. The centre, at row
    // 1, column 1, is the speed or the hover button.
    const auto add_stick = [&](QGroupBox* group, const QStringList& moves, const QString& centre_key) {
        auto* grid = new QGridLayout(group);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setSpacing(4);
        const int cells[4][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}};
        for (int i = 0; i < 4; ++i) {
            QPushButton* button = create_custom_button(group, moves[i], true, 0.5, {}, {}, 11, 2, font_small);
            btn_mapping.append({button, moves[i]});
            grid->addWidget(button, cells[i][0], cells[i][1]);
        }
        const QString background =
            centre_key == QStringLiteral("speed") ? QStringLiteral("#e3f2fd") : QStringLiteral("#fff9c4");
        QPushButton* centre = nullptr;
        if (centre_key == QStringLiteral("speed")) {
            // The speed command changes with each click, so this button has a handler of its own
            // and cannot use the fixed action of create_custom_button. It must be added to buttons
            // by hand to be switched with the rest.
            centre = make_panel_button(group, QStringLiteral("speed_btn"), 7, 2, centre_font, {});
            connect(centre, &QPushButton::clicked, this, &DroneController::toggle_speed);
            buttons.append(centre);
        } else {
            centre = create_custom_button(group, QStringLiteral("hover"), false, 0.5, {}, {}, 7, 2, centre_font);
        }
        set_button_look(centre, background, {}, QStringLiteral("raised"), 3);
        btn_mapping.append({centre, centre_key});
        grid->addWidget(centre, 1, 1);
    };
    add_stick(left_group, {QStringLiteral("up"), QStringLiteral("ccw"), QStringLiteral("cw"), QStringLiteral("down")},
              QStringLiteral("speed"));
    add_stick(right_group,
              {QStringLiteral("forward"), QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("back")},
              QStringLiteral("hover"));
    sticks->addWidget(left_group);
    sticks->addSpacing(10);
    sticks->addWidget(right_group);
    sticks->addStretch(1);
    scrolled_groups->addWidget(mode2_group);

    func_group = make_group(scrolled, QStringLiteral("func_group"), font_small_bold);
    auto* func_row = new QHBoxLayout(func_group);
    func_row->setContentsMargins(5, 4, 5, 4);
    func_row->setSpacing(10);
    func_row->addStretch(1);
    add_row_buttons(func_group, func_row,
                    {{QStringLiteral("headless"), QStringLiteral("headless"), QStringLiteral("lavender"), 0.5},
                     {QStringLiteral("battery"), QStringLiteral("battery?"), {}, 0.5},
                     {QStringLiteral("led"), QStringLiteral("funled"), QStringLiteral("lightcyan"), 0.5},
                     {QStringLiteral("gyro"), QStringLiteral("gyroreset"), {}, 0.5},
                     {QStringLiteral("bind"), QStringLiteral("mapping_start"), QStringLiteral("lightyellow"), 3.0}});
    func_row->addStretch(1);
    scrolled_groups->addWidget(func_group);

    ctrl_scroll_area->setWidget(scrolled);
    groups->addWidget(ctrl_scroll_area);
    // A button that gets the keyboard focus (by Tab) comes into view.
    connect(qApp, &QApplication::focusChanged, ctrl_scroll_area, [area = ctrl_scroll_area](QWidget*, QWidget* now) {
        if (now && area->isAncestorOf(now))
            area->ensureWidgetVisible(now);
    });
}
