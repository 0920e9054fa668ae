#include "app/drone_controller.h"

#include "app/ui_poster.h"
#include "link/serial_link.h"
#include "panel/button_style.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <iostream>

namespace {
constexpr qint32 baud_rate = 9600;
}

void DroneController::setup_connection_panel(QWidget* parent) {
    conn_frame = new QGroupBox(parent);
    conn_frame->setObjectName(QStringLiteral("conn_frame"));
    conn_frame->setFont(font_normal);
    auto* row = new QHBoxLayout(conn_frame);
    row->setContentsMargins(10, 2, 10, 2);

    port_entry = new QLineEdit(conn_frame);
    port_entry->setObjectName(QStringLiteral("port_entry"));
    port_entry->setFont(font_normal);
    port_entry->setFixedWidth(QFontMetrics(font_normal).horizontalAdvance(QLatin1Char('0')) * 12 + 12);

    conn_btn = make_panel_button(conn_frame, QStringLiteral("conn_btn"), 0, 1, font_bold, QStringLiteral("lightblue"));
    connect(conn_btn, &QPushButton::clicked, this, &DroneController::toggle_serial);
    refresh_btn = make_panel_button(conn_frame, QStringLiteral("refresh_btn"), 0, 1, font_normal, {});
    connect(refresh_btn, &QPushButton::clicked, this, &DroneController::refresh_port);

    status_text_label = new QLabel(conn_frame);
    status_text_label->setObjectName(QStringLiteral("status_text_label"));
    status_text_label->setFont(QFont(default_font_family, 11, QFont::Bold));

    row->addWidget(port_entry);
    row->addSpacing(10);
    row->addWidget(conn_btn);
    row->addSpacing(5);
    row->addWidget(refresh_btn);
    row->addStretch(1);
    row->addWidget(status_text_label);
    row->addSpacing(25);

    port_entry->setText(find_ch340_port(port_lister()).value_or(default_port_name));
}

bool DroneController::is_connected() const {
    return shared->link() != nullptr;
}

void DroneController::refresh_port() {
    if (is_connected())
        return;
    port_entry->setText(find_ch340_port(port_lister()).value_or(default_port_name));
}

void DroneController::update_status_label() {
    const bool connected = is_connected();
    const QString color = connected ? QStringLiteral("#2E7D32") : QStringLiteral("#D32F2F");
    status_text_label->setText(texts()[connected ? QStringLiteral("st_connected") : QStringLiteral("st_waiting")]);
    status_text_label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color));
    status_text_label->setProperty("color", color);
}

void DroneController::toggle_serial() {
    if (is_connected())
        disconnect_port();
    else
        connect_port();
}

void DroneController::connect_port() {
    const quint64 connection = ++connection_number;
    QString error;
    auto link = SerialLink::open(port_entry->text(), baud_rate, shared->timing.read_timeout, &error,
                                 device_loss_reporter(connection));
    if (!link) {
        dialogs->show_error(root, QStringLiteral("Error"), QStringLiteral("Connect Failed"));
        return;
    }
    shared->set_link(std::move(link));
    device_gone = false;
    update_button_states(true);
    port_entry->setEnabled(false);
    set_button_background(conn_btn, QStringLiteral("lightpink"));
    refresh_btn->setEnabled(false);
    change_lang(current_lang);
    log(QStringLiteral("KELDRO Corporation"), LogTag::welcome);
    log(maker_web_address, LogTag::welcome);
}

void DroneController::disconnect_port() {
    const auto link = shared->link();
    shared->set_link(nullptr);
    if (link)
        link->close();
    update_button_states(false);
    port_entry->setEnabled(true);
    set_button_background(conn_btn, QStringLiteral("lightblue"));
    refresh_btn->setEnabled(true);
    change_lang(current_lang);
}

// The link's news that the device is gone, carried to the UI thread. It holds no part of the shared state:
// the link must not keep alive what keeps it.
SerialLink::LossHandler DroneController::device_loss_reporter(quint64 connection) {
    return [poster = shared->poster, controller = QPointer(this), connection](const QString& error) {
        poster->post([controller, connection, error] {
            if (controller)
                controller->on_device_lost(connection, error);
        });
    };
}

// The controller went away under an open link (unplugged, simulator ended). What flies on it ends, the
// program disconnects as the button does, and one line says so: the commands that were waiting on the
// link stay silent about the same loss.
void DroneController::on_device_lost(quint64 connection, const QString& error) {
    if (connection != connection_number)
        return; // the operator has connected again since
    device_gone = true;
    shared->execution_active.clear();
    shared->is_moving.clear();
    if (is_connected())
        disconnect_port();
    log(texts()[QStringLiteral("conn_lost")] + QStringLiteral(" (") + error + QLatin1Char(')'), LogTag::error);
}

void DroneController::hand_back_controls() {
    update_button_states(!device_gone);
}

void DroneController::send_emergency() {
    const auto link = shared->link();
    if (!link)
        return;
    QString error;
    bool sent = false;
    {
        std::lock_guard gate(shared->send_gate);
        sent = link->write_line(QByteArrayLiteral("emergency"), &error);
        shared->execution_active.clear();
        shared->is_moving.clear();
    }
    if (sent) {
        log(QStringLiteral("EMERGENCY (Space)"), LogTag::error);
    } else {
        // The stop could not go out: say so where the operator looks. Whatever this program was running
        // is ended all the same, so no further command is sent.
        std::cerr << "emergency stop not sent: " << error.toStdString() << std::endl;
        if (!link->device_lost()) // else the news of the lost device says it
            log(QStringLiteral("ERROR: ") + error, LogTag::error);
    }
    post([controller = QPointer(this)] {
        if (controller)
            controller->hand_back_controls();
    });
}

void DroneController::on_space_press() {
    send_emergency();
}
