#pragma once

#include "flight/flight_path.h"
#include "i18n/language_table.h"
#include "window/flight_preview.h"
#include "window/window_fonts.h"

#include <QFont>
#include <QList>
#include <QWidget>

class FlightPreview;
class QLabel;
class QScreen;

// The screen the class view fills: another than the operator's when there is one (the projector), else the
// operator's own.
QScreen* class_view_screen(const QList<QScreen*>& screens, QScreen* operator_screen);

// The class view: the flight view, the big timer and the running line, large, for a room to watch, in a window
// of its own that fills a screen. Esc or F11 asks to close it; the space bar stays the emergency stop here, as
// the program's keys make it everywhere.
class ClassView : public QWidget {
    Q_OBJECT

public:
    explicit ClassView(const WindowFonts& fonts, QWidget* parent = nullptr);

    void show_on(QScreen* screen);
    void show_path(const QList<PathSegment>& path);
    void follow_drone(const DroneFlight& flight, DroneSource source);
    void stop_following_drone();
    void show_timer(const QString& text, const QString& color);
    // line from 1 with the list's text of it; 0 and an empty text when no line runs.
    void show_running_line(int line, const QString& text);
    // After the emergency stop the class sees that the drone was stopped, in large red letters, instead of the
    // timer and the running line, until told otherwise.
    void show_stopped(bool stopped);
    bool shows_stopped() const { return stopped; }
    void relabel(const TextTable& d);

signals:
    void close_requested();
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fit_timer_text();
    void show_texts();

    QFont timer_font;
    FlightPreview* flight_view;
    QLabel* timer;
    QLabel* running_line;
    QLabel* hint;
    TextTable texts;
    QString timer_text;
    QString timer_color;
    QString running_text;
    bool stopped = false;
};
