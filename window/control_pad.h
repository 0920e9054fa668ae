#pragma once

#include "i18n/language_table.h"
#include "window/window_fonts.h"

#include <QList>
#include <QPair>
#include <QWidget>

class FittingScrollArea;
class QGroupBox;
class QHBoxLayout;
class QPushButton;

// The three groups of command buttons, laid out like a mode-2 transmitter: the system row, the two sticks
// (throttle and yaw on the left, pitch and roll on the right) and the special functions.
class ControlPad : public QWidget {
    Q_OBJECT

public:
    explicit ControlPad(const WindowFonts& fonts, QWidget* parent = nullptr);

    void set_commands_enabled(bool enabled);
    void set_emergency_enabled(bool enabled);
    // The labels, the tooltips that name the flight keys, and what a screen reader says for each button: its
    // action and its key.
    void relabel(const TextTable& d, int speed_step);
    // Presses the button whose label has the text key, as a click does (nothing while it is disabled): what a
    // flight key does.
    void press_button(const QString& key);
    // Tells a screen reader that the emergency stop went out.
    void announce_emergency_sent(const QString& text);
    // Tells a screen reader what became of a press (sent, answered, refused) while the focus stays on the button.
    void tell(const QString& text);

signals:
    void command_pressed(const QString& action, bool is_move, double delay);
    void speed_pressed();
    void emergency_pressed();

private:
    QPushButton* button_of(const QString& key) const;

    struct RowButton {
        QString key, action, background;
        double delay;
    };
    QPushButton* create_custom_button(QWidget* parent, const QString& action, bool is_move, double delay,
                                      const QString& background, int width, const QFont& font);
    void add_row_buttons(QGroupBox* group, QHBoxLayout* row, const QList<RowButton>& row_buttons, const QFont& font);
    void respeak(const TextTable& d, int speed_step);
    void add_stick(QGroupBox* group, const QStringList& moves, const QString& centre_key, const WindowFonts& fonts);

    QGroupBox* sys_group;
    FittingScrollArea* ctrl_scroll_area;
    QWidget* ctrl_scroll_body;
    QGroupBox* mode2_group;
    QGroupBox* left_group;
    QGroupBox* right_group;
    QGroupBox* func_group;
    QPushButton* emergency_btn = nullptr;
    QList<QPushButton*> buttons;                     // every command button but the emergency button
    QList<QPair<QPushButton*, QString>> btn_mapping; // every button with the key of its label
};
