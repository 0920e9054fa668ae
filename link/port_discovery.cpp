#include "link/port_discovery.h"

#ifdef Q_OS_WIN
#include "link/win32_serial_device.h"
#else
#include <QSerialPortInfo>
#endif

QList<PortDescription> list_serial_ports() {
#ifdef Q_OS_WIN
    return list_com_ports();
#else
    QList<PortDescription> ports;
    // The name as the operator knows it: the device path ("/dev/ttyUSB0"), which QSerialPort opens as given.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append({info.systemLocation(), info.description()});
    return ports;
#endif
}

std::optional<QString> find_ch340_port(const QList<PortDescription>& ports) {
    for (const PortDescription& port : ports) {
        const QString description = port.description.toUpper();
        if (description.contains(QStringLiteral("CH340")) || description.contains(QStringLiteral("SERIAL")))
            return port.port_name;
    }
    return std::nullopt;
}
