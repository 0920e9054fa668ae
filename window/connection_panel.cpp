#include "window/connection_panel.h"

#include "window/button_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

ConnectionPanel::ConnectionPanel(const WindowFonts& fonts, PortLister port_lister, QWidget* parent)
    : QGroupBox(parent), port_entry(new QLineEdit(this)),
      conn_btn(make_panel_button(this, u"conn_btn"_s, 0, 1, fonts.bold, u"lightblue"_s)),
      refresh_btn(make_panel_button(this, u"refresh_btn"_s, 0, 1, fonts.normal, {})),
      status_text_label(new QLabel(this)), port_lister(std::move(port_lister)) {
    setObjectName(u"conn_frame"_s);
    setFont(fonts.normal);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 2, 10, 2);

    port_entry->setObjectName(u"port_entry"_s);
    port_entry->setFont(fonts.normal);
    port_entry->setFixedWidth(QFontMetrics(fonts.normal).horizontalAdvance(QLatin1Char('0')) * 12 + 12);
    connect(conn_btn, &QPushButton::clicked, this, &ConnectionPanel::toggle_requested);
    connect(refresh_btn, &QPushButton::clicked, this, &ConnectionPanel::refresh_requested);
    status_text_label->setObjectName(u"status_text_label"_s);
    status_text_label->setFont(QFont(fonts.family, 11, QFont::Bold));

    row->addWidget(port_entry);
    row->addSpacing(10);
    row->addWidget(conn_btn);
    row->addSpacing(5);
    row->addWidget(refresh_btn);
    row->addStretch(1);
    row->addWidget(status_text_label);
    row->addSpacing(25);
}

QString ConnectionPanel::port_name() const {
    return port_entry->text();
}

void ConnectionPanel::refresh_port() {
    port_entry->setText(find_ch340_port(port_lister()).value_or(default_port_name));
}

void ConnectionPanel::refresh_port_once_drawn() {
    refresh_after_paint = true;
}

void ConnectionPanel::paintEvent(QPaintEvent* event) {
    QGroupBox::paintEvent(event);
    if (!refresh_after_paint)
        return;
    refresh_after_paint = false;
    // Posted from the paint, it runs once the frame being drawn has been shown.
    QMetaObject::invokeMethod(this, &ConnectionPanel::refresh_port, Qt::QueuedConnection);
}

void ConnectionPanel::show_connected(bool connected) {
    port_entry->setEnabled(!connected);
    set_button_background(conn_btn, connected ? u"lightpink"_s : u"lightblue"_s);
    refresh_btn->setEnabled(!connected);
}

void ConnectionPanel::relabel(const TextTable& d, bool connected) {
    setTitle(d[u"port_cfg"_s]);
    conn_btn->setText(d[connected ? u"disconnect"_s : u"connect"_s]);
    refresh_btn->setText(d[u"refresh"_s]);
    const QString color = connected ? u"#2E7D32"_s : u"#D32F2F"_s;
    status_text_label->setText(d[connected ? u"st_connected"_s : u"st_waiting"_s]);
    status_text_label->setStyleSheet(u"QLabel { color: %1; }"_s.arg(color));
    status_text_label->setProperty("color", color);
}
