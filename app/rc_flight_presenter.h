#pragma once

#include "i18n/language_table.h"

#include <QObject>
#include <QString>

enum class Verdict;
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
    // As show_timer(), and a screen reader is told it: a phase of a run.
    void show_phase(const QString& text, const QString& color);
    // The countdown's every tick; a screen reader hears it at the seconds countdown_second_is_told() picks.
    void show_countdown(qint64 remaining_ms);
    void relabel(const TextTable& d);

signals:
    void line_composed(const Composition& composed);
    // A command flies: the controls wait for its end.
    void controls_taken();
    // The speed step changed: the pad's labels name it.
    void speed_changed();

private:
    // A screen reader hears how the command pressed last ended.
    void tell_outcome(Verdict verdict);
    void tell_sent();

    FlightSession& flight;
    ControlPad& pad;
    ParameterPanel& parameters;
    ExecutionPanel& execution;
    const LanguagePresenter& language;
    int speed = 1;
    QString flying_name;            // the command pressed last, until its outcome is told
    bool sent_told = false;         // whether a screen reader heard that it went out
    qint64 countdown_began_ms = -1; // where the countdown shown began; -1 when none is shown
    qint64 countdown_last = -1;
    QString countdown_spoken;
};
