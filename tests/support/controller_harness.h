#pragma once

#include "app/drone_controller.h"
#include "coding/command_list.h"
#include "flight/flight_session.h"
#include "tests/support/recording_dialogs.h"
#include "window/command_list_view.h"

#include <QComboBox>
#include <QMainWindow>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#ifdef Q_OS_WIN
// Windows has no pseudo-terminal: there the harness connects to the program's own practice controller.
struct SimOptions {};
#else
#include "tools/sim/controller_simulator.h"
#endif

// A controller in its window, with dialogs that answer at once and a simulated controller on a
// pseudo-terminal (on Windows the practice controller, and no sim). Times are shortened: a 50 ms
// countdown step takes 2 ms, the settling pause 120 ms, the read time-out 300 ms and the wait after an unanswered
// command 300 ms; the countdown's displays are those
// of the real times. Unless the options name one, the settings (the recent files) are kept in a file of the harness's
// own, gone with it.
class ControllerHarness {
public:
    static ControllerOptions fast_options();

    explicit ControllerHarness(ControllerOptions options = fast_options(), const SimOptions& sim_options = {});
    ~ControllerHarness();

    template <typename T = QWidget> T* widget(const QString& name) const { return window->findChild<T*>(name); }
    QPushButton* button(const QString& name) const;
    // Clicks like the operator: nothing happens when the button is disabled.
    void click(const QString& name);

    // Types text into an entry and presses Enter there.
    void enter(const QString& entry_name, const QString& text);
    // The port entry: an editable list of the ports found.
    QComboBox* port_entry() const;
    QString port_entry_text() const;
    // Puts a port name into the port entry and presses Connect.
    bool connect_to(const QString& port_name);
    // Types the simulator's device (on Windows the practice controller's name) into the port entry and
    // presses Connect.
    bool connect_sim();
    // The name connect_sim types.
    QString sim_port_name() const;

    QStringList log_lines() const;
    // The log's messages without their time stamps.
    QStringList log_messages() const;
    QString log_text() const;
    QString timer_text() const;
    QString timer_color() const;
    QStringList list_lines() const;
    // The lines of the list box shown highlighted (gold background), by index.
    QList<int> highlighted_lines() const;
    // The lines marked as the one a run or a rehearsal failed at (red), by index.
    QList<int> refused_lines() const;

    // The panels' current values.
    int power_value() const;
    int time_value() const;
    int que_count() const;
    CommandListView* list_view() const;

    // Processes events until every RC-mode command and run has ended (a stopped one still reading included)
    // and every task handed on to the event loop before has run.
    bool wait_until_idle(int timeout_ms = 10000);
    // Processes events until every task posted so far has run.
    bool run_posted_tasks(int timeout_ms = 10000);
    // The commands the controller of connect_sim has received so far, in order, without their CR.
    QStringList received() const;
    // Processes events until the controller has received count commands in all.
    bool wait_for_received(qsizetype count, int timeout_ms = 5000);
    // Everything the program has written to the controller so far. Connected only: it sends an emergency
    // stop as a marker (and logs it) and waits for it to arrive; the marker is left out.
    QStringList wire_so_far();
    // Processes events for ms milliseconds.
    static void settle(int ms = 50);

    QTemporaryDir settings_place;
    std::unique_ptr<QMainWindow> window;
    DroneController* controller = nullptr;
    std::shared_ptr<RecordingDialogs> dialogs;
#ifdef Q_OS_WIN
private:
    QStringList practice_received; // what the practice controller told it heard
#else
    std::unique_ptr<ControllerSimulator> sim;
#endif
};
