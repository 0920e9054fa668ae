#pragma once

#include "i18n/language_table.h"
#include "link/port_discovery.h"
#include "practice/drone_flight.h"
#include "window/window_fonts.h"

#include <QGroupBox>

#include <optional>

class PortListModel;
class QComboBox;
class QLabel;
class QPushButton;

// The connection panel: the port entry with its list of the ports found, the connect and refresh buttons, the
// status label and, while the practice controller is connected, its drone's state under it.
class ConnectionPanel : public QGroupBox {
    Q_OBJECT

public:
    ConnectionPanel(const WindowFonts& fonts, PortLister port_lister, QWidget* parent = nullptr);

    QString port_name() const;
    // Lists the ports again and fills the entry with the first adapter found, or "COM3".
    void refresh_port();
    // Lists the ports again. The entry follows the adapter rule only while it still holds the rule's last
    // choice: a name the operator typed or chose stays.
    void refresh_port_list();
    // Fills the entry as refresh_port does once the panel has been drawn for the first time: listing the
    // system's ports reads many files, which should not hold back the window's first frame.
    void refresh_port_once_drawn();
    // The panel's look while connected or not: entry and refresh disabled while connected.
    void show_connected(bool connected);
    void relabel(const TextTable& d, bool connected);
    // Connect, or Disconnect while connected.
    void set_toggle_enabled(bool enabled);
    // The practice controller's drone in the language in use; nothing hides the line, which keeps its place.
    void show_practice_drone(const std::optional<DroneMoment>& moment);

    QComboBox* port_entry;
    QPushButton* conn_btn;
    QPushButton* refresh_btn;
    QLabel* status_text_label;
    QLabel* practice_state_label;

signals:
    void toggle_requested();
    // Enter in the port entry.
    void connect_requested();
    void refresh_requested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void list_ports();
    void set_port_text(const QString& text);
    void show_practice_text();
    void show_battery_colour(BatteryLevel level);
    void fit_list_width();

    PortLister port_lister;
    PortListModel* ports;
    QString rule_choice; // what the adapter rule last put into the entry
    bool refresh_after_paint = false;
    TextTable d;
    std::optional<DroneMoment> practice_drone;
    std::optional<bool> status_told; // the status a screen reader knows; it hears each change of it
};
