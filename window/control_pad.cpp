/*
 * Builds the command buttons and turns their clicks into signals; nothing is sent from here. The
 * constructor fills two lists that the other methods work from: buttons, which
 * set_commands_enabled switches together, and btn_mapping, which ties each button to a text key
 * for labels, spoken names and presses by key. A button may be held, that is, enabled but deaf, so
 * the click handlers of the command buttons check for it before they emit. The buttons get their
 * texts from relabel, which has to be called once a language is known and again when the language
 * or the speed step changes.
 */
#include "window/control_pad.h"

#include "window/announce.h"
#include "window/button_style.h"
#include "window/contrast.h"
#include "window/fitting_scroll_area.h"
#include "window/flight_keys.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QGroupBox* make_group(QWidget* parent, const QString& name, const QFont& font) {
    auto* group = new QGroupBox(parent);
    group->setObjectName(name);
    group->setFont(font);
    return group;
}

} // namespace

// The groups are made in the order the members are declared in the class, and each parent has to
// exist before its children: the scroll body before mode2_group and func_group, mode2_group before
// the two sticks.
ControlPad::ControlPad(const WindowFonts& fonts, QWidget* parent)
    : QWidget(parent), sys_group(make_group(this, u"sys_group"_s, fonts.small_bold)),
      ctrl_scroll_area(new FittingScrollArea(this)), ctrl_scroll_body(new QWidget(ctrl_scroll_area)),
      mode2_group(make_group(ctrl_scroll_body, u"mode2_group"_s, fonts.small_bold)),
      left_group(make_group(mode2_group, u"left_group"_s, fonts.small_bold)),
      right_group(make_group(mode2_group, u"right_group"_s, fonts.small_bold)),
      func_group(make_group(ctrl_scroll_body, u"func_group"_s, fonts.small_bold)) {
    setObjectName(u"main_ctrl_frame"_s);
    auto* groups = new QVBoxLayout(this);
    groups->setContentsMargins(10, 2, 10, 2);
    groups->setSpacing(4);

    auto* sys_row = new QHBoxLayout(sys_group);
    sys_row->setContentsMargins(5, 4, 5, 4);
    sys_row->setSpacing(10);
    sys_row->addStretch(1);
    // Made apart from create_custom_button and so left out of buttons: set_commands_enabled never
    // touches it, and its click goes out without the check for a held button.
    emergency_btn = make_panel_button(sys_group, u"emergency_btn"_s, 12, 2, fonts.small_bold, u"red"_s, u"white"_s);
    connect(emergency_btn, &QPushButton::clicked, this, &ControlPad::emergency_pressed);
    btn_mapping.append({emergency_btn, u"emergency"_s});
    sys_row->addWidget(emergency_btn);
    // Each entry is key, action, background and delay. The key picks the label and the object
    // name, the action is what command_pressed carries, and the two may differ: the stop button
    // sends "off".
    add_row_buttons(sys_group, sys_row,
                    {{u"start"_s, u"start"_s, {}, 0.5},
                     {u"stop"_s, u"off"_s, {}, 0.5},
                     {u"takeoff"_s, u"takeoff"_s, u"lightgreen"_s, 1.5},
                     {u"land"_s, u"land"_s, u"orange"_s, 1.5}},
                    fonts.small_bold);
    sys_row->addStretch(1);
    groups->addWidget(sys_group);

    // The sticks and the functions scroll where the window is too small for them; the system row with the
    // emergency button stays in view above them.
    ctrl_scroll_area->setObjectName(u"ctrl_scroll_area"_s);
    ctrl_scroll_area->setFrameShape(QFrame::NoFrame);
    ctrl_scroll_area->setWidgetResizable(true);
    // The area itself takes no focus, so Tab goes from button to button without a stop on the
    // frame around them.
    ctrl_scroll_area->setFocusPolicy(Qt::NoFocus);
    ctrl_scroll_body->setObjectName(u"ctrl_scroll_body"_s);
    auto* scrolled_groups = new QVBoxLayout(ctrl_scroll_body);
    scrolled_groups->setContentsMargins(0, 0, 0, 0);
    scrolled_groups->setSpacing(4);

    // The colour is worked out once, here, against the window colour of the palette in use while
    // the pad is built.
    mode2_group->setStyleSheet(u"QGroupBox#mode2_group::title { color: %1; }"_s.arg(
        themed_text(Qt::blue, palette().color(QPalette::Window)).name()));
    auto* sticks = new QHBoxLayout(mode2_group);
    sticks->setContentsMargins(5, 2, 5, 2);
    sticks->addStretch(1);
    add_stick(left_group, {u"up"_s, u"ccw"_s, u"cw"_s, u"down"_s}, u"speed"_s, fonts);
    add_stick(right_group, {u"forward"_s, u"left"_s, u"right"_s, u"back"_s}, u"hover"_s, fonts);
    sticks->addWidget(left_group);
    sticks->addSpacing(10);
    sticks->addWidget(right_group);
    sticks->addStretch(1);
    scrolled_groups->addWidget(mode2_group);

    auto* func_row = new QHBoxLayout(func_group);
    func_row->setContentsMargins(5, 4, 5, 4);
    func_row->setSpacing(10);
    func_row->addStretch(1);
    add_row_buttons(func_group, func_row,
                    {{u"headless"_s, u"headless"_s, u"lavender"_s, 0.5},
                     {u"battery"_s, u"battery?"_s, {}, 0.5},
                     {u"led"_s, u"funled"_s, u"lightcyan"_s, 0.5},
                     {u"gyro"_s, u"gyroreset"_s, {}, 0.5},
                     {u"bind"_s, u"mapping_start"_s, u"lightyellow"_s, 3.0}},
                    fonts.small_bold);
    func_row->addStretch(1);
    scrolled_groups->addWidget(func_group);

    // The body gets its layout and groups before this call, since a scroll area may not show a
    // widget whose layout is added afterwards. From here on the area owns the body.
    ctrl_scroll_area->setWidget(ctrl_scroll_body);
    groups->addWidget(ctrl_scroll_area);
    ctrl_scroll_area->follow_focus();
}

QPushButton* ControlPad::create_custom_button(QWidget* parent, const QString& action, bool is_move, double delay,
                                              const QString& background, int width, const QFont& font) {
    // The question mark is dropped from the name only: the action "battery?" gives battery_btn but
    // is still emitted whole.
    auto* button = make_panel_button(parent, QString(action).remove(u'?') + u"_btn"_s, width, 2, font, background, {});
    // The action is captured by value, because the reference passed in may be gone long before the
    // first click. A held button is still enabled and still emits clicked, so its click has to be
    // dropped here.
    connect(button, &QPushButton::clicked, this, [this, button, action, is_move, delay] {
        if (!button_is_held(button))
            emit command_pressed(action, is_move, delay);
    });
    buttons.append(button);
    return button;
}

void ControlPad::add_row_buttons(QGroupBox* group, QHBoxLayout* row, const QList<RowButton>& row_buttons,
                                 const QFont& font) {
    for (const RowButton& row_button : row_buttons) {
        QPushButton* button =
            create_custom_button(group, row_button.action, false, row_button.delay, row_button.background, 12, font);
        // Replaces the name made from the action by one made from the key: off_btn becomes
        // stop_btn, funled_btn becomes led_btn.
        button->setObjectName(row_button.key + u"_btn"_s);
        btn_mapping.append({button, row_button.key});
        row->addWidget(button);
    }
}

void ControlPad::add_stick(QGroupBox* group, const QStringList& moves, const QString& centre_key,
                           const WindowFonts& fonts) {
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(4);
    // Row and column of each move, in the order the caller lists them: top, left, right, bottom.
    // The middle cell (1, 1) is left for the centre button, so moves needs exactly four entries in
    // that order.
    const int cells[4][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}};
    // Kept for the tab order set at the end: the centre is created after all four arrows and would
    // otherwise come after the bottom one.
    QList<QPushButton*> arrows;
    for (int i = 0; i < 4; ++i) {
        QPushButton* button = create_custom_button(group, moves[i], true, 0.5, {}, 11, fonts.small);
        btn_mapping.append({button, moves[i]});
        grid->addWidget(button, cells[i][0], cells[i][1]);
        arrows.append(button);
    }
    const QFont centre_font(fonts.family, 8, QFont::Bold);
    QPushButton* centre = nullptr;
    // The speed button has no action to send and emits speed_pressed instead. It therefore skips
    // create_custom_button and has to repeat the check for a held button and join buttons by hand.
    if (centre_key == u"speed"_s) {
        centre = make_panel_button(group, u"speed_btn"_s, 7, 2, centre_font, {});
        connect(centre, &QPushButton::clicked, this, [this, centre] {
            if (!button_is_held(centre))
                emit speed_pressed();
        });
        buttons.append(centre);
    } else {
        centre = create_custom_button(group, u"hover"_s, false, 0.5, {}, 7, centre_font);
    }
    set_button_look(centre, centre_key == u"speed"_s ? u"#e3f2fd"_s : u"#fff9c4"_s, {}, u"raised"_s, 3);
    btn_mapping.append({centre, centre_key});
    grid->addWidget(centre, 1, 1);
    // Tab reads the cross row by row: the centre between the left and the right arrow.
    setTabOrder(arrows[1], centre);
    setTabOrder(centre, arrows[2]);
}

void ControlPad::set_emergency_enabled(bool enabled) {
    emergency_btn->setEnabled(enabled);
}

// Switched off, the button with the keyboard focus is held instead: a disabled one would pass the focus on, and
// a screen reader would wander to a neighbour and back while the command flies.
void ControlPad::set_commands_enabled(bool enabled) {
    for (QPushButton* button : std::as_const(buttons)) {
        // The focus is asked of the window, which remembers it even while another window is
        // active. A button held by an earlier call stays held though the focus has moved on, for
        // instance to the emergency button; calling twice with false does not disable it. With
        // true, held is false for all and each button is released.
        const bool held =
            !enabled && (button == window()->focusWidget() || (button_is_held(button) && button->isEnabled()));
        set_button_held(button, held);
        button->setEnabled(enabled || held);
    }
}

void ControlPad::relabel(const TextTable& d, int speed_step) {
    sys_group->setTitle(d[u"sys_ctrl"_s]);
    mode2_group->setTitle(d[u"mode2"_s]);
    left_group->setTitle(d[u"left_lever"_s]);
    right_group->setTitle(d[u"right_lever"_s]);
    func_group->setTitle(d[u"func"_s]);
    // The speed button shows its step on a second line, so it needs a new label whenever the step
    // changes. A key the table does not hold leaves the button's text as it was.
    for (const auto& [button, key] : std::as_const(btn_mapping)) {
        if (key == u"speed"_s)
            button->setText(d[key] + u'\n' + QString::number(speed_step));
        else if (d.contains(key))
            button->setText(d[key]);
    }
    for (const FlightKey& flight_key : flight_keys()) {
        // A flight key may name a button this pad does not have; it is passed over.
        if (QPushButton* button = button_of(flight_key.button_key))
            button->setToolTip(d[u"key_tip"_s].arg(flight_key.name));
    }
    respeak(d, speed_step);
}

// Works from the general to the particular, and the later name wins: first the plain label for
// each button, then the speed with its step, then action and key for the buttons a flight key
// presses, and the emergency button last. Moving the first loop down would wipe out the fuller
// names.
void ControlPad::respeak(const TextTable& d, int speed_step) {
    for (const auto& [button, key] : std::as_const(btn_mapping)) {
        if (d.contains(key))
            set_spoken_name(button, d[key]);
    }
    // button_of is not checked for null here: this relies on the constructor having mapped a
    // button to "speed".
    set_spoken_name(button_of(u"speed"_s), d[u"a_speed"_s].arg(speed_step));
    // Without a description of its own a button's tooltip ("Key: T") would be read after its name, which says the
    // key already; readers leave out a description the name holds.
    for (const FlightKey& flight_key : flight_keys()) {
        if (QPushButton* button = button_of(flight_key.button_key)) {
            const QString spoken = spoken_with_key(d, d[flight_key.button_key], spoken_key_name(flight_key, d));
            set_spoken_name(button, spoken);
            set_spoken_description(button, spoken);
        }
    }
    set_spoken_name(emergency_btn, spoken_with_key(d, d[u"a_emergency"_s], d[u"a_k_space"_s]));
    set_spoken_description(emergency_btn, d[u"a_emergency_desc"_s]);
}

void ControlPad::announce_emergency_sent(const QString& text) {
    announce(emergency_btn, text);
}

// The body needs the leading :: to reach the free function; without it the name finds this
// one-argument member and the call does not compile.
void ControlPad::tell(const QString& text) {
    ::tell(this, text);
}

// Goes through click(), so a flight key meets the same conditions as the mouse: a disabled button
// ignores it, and a held command button drops it in its click handler. An unknown key does
// nothing.
void ControlPad::press_button(const QString& key) {
    if (QPushButton* button = button_of(key))
        button->click();
}

// Returns the first button mapped to the key, or null when there is none. The keys have to stay
// unique across the groups, or the later button could not be reached by key.
QPushButton* ControlPad::button_of(const QString& key) const {
    for (const auto& [button, button_key] : btn_mapping) {
        if (button_key == key)
            return button;
    }
    return nullptr;
}
