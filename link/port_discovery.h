#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct PortDescription {
    QString port_name;
    QString description;
};

// Lists the serial ports in the order the system gives them.
using PortLister = std::function<QList<PortDescription>()>;

// The system's serial ports.
QList<PortDescription> list_serial_ports();

// The first port whose upper-cased description contains "CH340" or "SERIAL".
std::optional<QString> find_ch340_port(const QList<PortDescription>& ports);

// Used whenever discovery finds nothing.
inline const QString default_port_name = QStringLiteral("COM3");
