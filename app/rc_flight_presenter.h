#pragma once

#include "i18n/language_table.h"

#include <QObject>
#include <QString>

class ControlPad;
class ExecutionPanel;
class FlightSession;
class LanguagePresenter;
class ParameterPanel;
struct Composition;

// Flying by hand: a button's press composed with the parameter panel's values and flown at once in RC mode, the
// speed step, the emergency stop and the big timer above the run button.
class RcFlightPresenter : public QObject {
    Q_OBJECT

public:
    RcFlightPresenter(FlightSession& flight, ControlPad& pad, ParameterPanel& parameters, ExecutionPanel& execution,
                      const LanguagePresenter& language, QObject* parent = nullptr);

    // Flown at once in RC mode; in Coding mode handed on as a line for the list.
    void send_command(const QString& action, bool is_move, double delay);
    // The Land button's landing flown at once, in either mode (the drone is brought down before the link goes):
    // false when it could not be flown.
    bool fly_landing();
    void send_emergency();
    void toggle_speed();
    int speed_step() const { return speed; }

    void update_timer_to_mode_name();
    void show_speed_temporarily();
    void show_coding_ready();
    // The mode's name in RC mode, else ready.
    void show_idle_timer();
    void show_run_done();
    void show_timer(const QString& text, const QString& color);
    void show_countdown(qint64 remaining_ms);
    void relabel(const TextTable& d);

signals:
    void line_composed(const Composition& composed);
    // A command flies: the controls wait for its end.
    void controls_taken();
    // The speed step changed: the pad's labels name it.
    void speed_changed();

private:
    FlightSession& flight;
    ControlPad& pad;
    ParameterPanel& parameters;
    ExecutionPanel& execution;
    const LanguagePresenter& language;
    int speed = 1;
};
