#include "link/port_discovery.h"

#include <QSerialPortInfo>

QList<PortDescription> list_serial_ports() {
    QList<PortDescription> ports;
    // portName() is what QSerialPort opens as given ("ttyUSB0" stands for /dev/ttyUSB0, "COM5" on Windows).
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.description()});
    return ports;
}

std::optional<QString> find_ch340_port(const QList<PortDescription>& ports) {
    for (const PortDescription& port : ports) {
        const QString description = port.description.toUpper();
        if (description.contains(QStringLiteral("CH340")) || description.contains(QStringLiteral("SERIAL")))
            return port.port_name;
    }
    return std::nullopt;
}
