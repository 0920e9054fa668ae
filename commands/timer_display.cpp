/*
 * Drives the one label that countdowns, the mode name and the speed display share, each text
 * replacing the last. show_timer() does the writing, and a single-shot timer brings the mode name
 * back after a speed display. setup_timer_label() must run before the other methods, which use the
 * label and timer it creates.
 */
#include "app/drone_controller.h"

#include "commands/countdown.h"

#include <QLabel>
#include <QTimer>

void DroneController::setup_timer_label(QWidget* parent) {
    timer_label = new QLabel(QStringLiteral("READY"), parent);
    timer_label->setObjectName(QStringLiteral("timer_label"));
    timer_label->setFont(f_timer);
    timer_label->setAlignment(Qt::AlignCenter);
    timer_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    timer_label->setLineWidth(5);
    // Reserves two text lines of f_timer, which must hold its final font by now.
    timer_label->setMinimumHeight(QFontMetrics(f_timer).lineSpacing() * 2);
    show_timer(QStringLiteral("READY"), QStringLiteral("#D32F2F"));

    speed_display_timer = new QTimer(this);
    speed_display_timer->setObjectName(QStringLiteral("speed_display_timer"));
    speed_display_timer->setSingleShot(true);
    speed_display_timer->setInterval(2000);
    connect(speed_display_timer, &QTimer::timeout, this, &DroneController::update_timer_to_mode_name);
}

void DroneController::show_timer(const QString& text, const QString& color) {
    timer_label->setText(text);
    timer_label->setProperty("color", color);
    timer_label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: #ffffff; }").arg(color));
}

void DroneController::show_coding_ready() {
    show_timer(texts()[QStringLiteral("tm_ready")], QStringLiteral("#D32F2F"));
}

void DroneController::update_timer_to_mode_name() {
    // Tested when the timer fires, not when it was started: if a command began or the mode changed
    // within those two seconds, the label is left alone.
    if (!shared->immediate_mode.load() || shared->is_moving.is_set())
        return;
    show_timer(texts()[QStringLiteral("mode_label_inst")], QStringLiteral("#1976D2"));
}

// Each call restarts the full two seconds: calls at 0 and 1.5 s bring the mode name back at 3.5 s.
void DroneController::show_speed_temporarily() {
    if (!shared->immediate_mode.load())
        return;
    show_timer(speed_display_text(texts(), speed_step), QStringLiteral("#EF6C00"));
    // start() on a running single-shot timer cancels the pending firing.
    speed_display_timer->start();
}
