#pragma once

#include "i18n/language_table.h"
#include "window/window_fonts.h"

#include <QGroupBox>

class QLabel;
class QLineEdit;
class QSlider;

// The movement parameters: the lever value and the time, each a slider and an entry.
class ParameterPanel : public QGroupBox {
    Q_OBJECT

    // First, so the widgets below start from them.
    int power = 200;
    int time = 1000;

public:
    explicit ParameterPanel(const WindowFonts& fonts, QWidget* parent = nullptr);

    int power_value() const { return power; }
    int time_value() const { return time; }

    // A slider moved: its value goes into its entry ("p" or "t").
    void sync_entry_from_slider(const QString& target);
    // Enter in an entry: a whole number becomes the clamped value; anything else restores the entry.
    void sync_slider_from_entry(const QString& target);
    void set_controls_enabled(bool enabled);
    void relabel(const TextTable& d);

    QLabel* p_label;
    QLabel* t_label;
    QSlider* power_slider;
    QSlider* time_slider;
    QLineEdit* power_entry;
    QLineEdit* time_entry;

signals:
    // A valid number was entered: the keyboard focus goes back to the window.
    void value_entered();
};
