#pragma once

#include "i18n/language_table.h"
#include "link/port_discovery.h"
#include "window/window_fonts.h"

#include <QGroupBox>

class QLabel;
class QLineEdit;
class QPushButton;

// The connection panel: the port entry, the connect and refresh buttons and the status label.
class ConnectionPanel : public QGroupBox {
    Q_OBJECT

public:
    ConnectionPanel(const WindowFonts& fonts, PortLister port_lister, QWidget* parent = nullptr);

    QString port_name() const;
    // Fills the entry with the first adapter found, or "COM3".
    void refresh_port();
    // Fills the entry as refresh_port does once the panel has been drawn for the first time: listing the
    // system's ports reads many files, which should not hold back the window's first frame.
    void refresh_port_once_drawn();
    // The panel's look while connected or not: entry and refresh disabled while connected.
    void show_connected(bool connected);
    void relabel(const TextTable& d, bool connected);

    QLineEdit* port_entry;
    QPushButton* conn_btn;
    QPushButton* refresh_btn;
    QLabel* status_text_label;

signals:
    void toggle_requested();
    void refresh_requested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PortLister port_lister;
    bool refresh_after_paint = false;
};
