/*
 * Checks which port find_ch340_port picks from a list of names and descriptions: Qt Test runs the
 * check once for each row of the data table, with no hardware involved.
 */
#include "link/port_discovery.h"

#include <QTest>

class PortDiscoveryTest : public QObject {
    Q_OBJECT

private slots:
    void find_ch340_port_data();
    void find_ch340_port();
};

void PortDiscoveryTest::find_ch340_port_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<QString>("expected"); // empty: none found

    QTest::newRow("CH340 adapter") << QStringList{"COM1", "COM5"}
                                   << QStringList{"Communications Port", "USB-SERIAL CH340"} << "COM5";
    QTest::newRow("chip name in lower case") << QStringList{"ttyUSB0"} << QStringList{"ch340 adapter"} << "ttyUSB0";
    QTest::newRow("serial in lower case") << QStringList{"COM4"} << QStringList{"usb serial device"} << "COM4";
    // COM7 wins through "Serial" alone, although COM9 names the chip: list order decides, not the
    // closer match.
    QTest::newRow("first match wins") << QStringList{"COM2", "COM7", "COM9"}
                                      << QStringList{"Bluetooth link", "USB Serial Port", "USB-SERIAL CH340"} << "COM7";
    QTest::newRow("no match") << QStringList{"COM1", "ttyS0"} << QStringList{"Communications Port", ""} << "";
    QTest::newRow("no ports") << QStringList{} << QStringList{} << "";
}

void PortDiscoveryTest::find_ch340_port() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, descriptions);
    QFETCH(QString, expected);

    QList<PortDescription> ports;
    // Pairs the columns by index, so a row needs a description for each name, even an empty one.
    for (qsizetype i = 0; i < names.size(); ++i)
        ports.append({names.at(i), descriptions.at(i)});

    // Without the leading :: the test slot of the same name would hide the free function.
    const std::optional<QString> found = ::find_ch340_port(ports);
    QCOMPARE(found.value_or(QString()), expected);
    // An empty optional and one holding an empty string both pass the comparison above; this tells
    // them apart.
    QCOMPARE(found.has_value(), !expected.isEmpty());
}

QTEST_GUILESS_MAIN(PortDiscoveryTest)
#include "test_port_discovery.moc"
