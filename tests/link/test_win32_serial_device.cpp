#include "link/win32_serial_device.h"

#include <QDeadlineTimer>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The COM port on which a controller simulator answers (under Wine, COM5 mapped to the simulator's
// pseudo-terminal). The exchanges with it are skipped when none is named.
QString simulator_port() {
    return qEnvironmentVariable("KELDRO_SIM_COM_PORT");
}

// One whose device goes away after its first answer.
QString unplugging_simulator_port() {
    return qEnvironmentVariable("KELDRO_SIM_UNPLUG_COM_PORT");
}

// Reads until a line feed has come; gives up after a generous time.
QByteArray read_line(Win32SerialDevice& device) {
    QByteArray line;
    const QDeadlineTimer deadline(30s);
    while (!line.contains('\n') && !deadline.hasExpired()) {
        QString error;
        const std::optional<QByteArray> bytes = device.read_some(200ms, 4096, &error);
        if (!bytes) {
            qWarning("read failed: %s", qPrintable(error));
            break;
        }
        line += *bytes;
    }
    return line;
}

} // namespace

class Win32SerialDeviceTest : public QObject {
    Q_OBJECT

private slots:
    void refuses_to_open_data();
    void refuses_to_open();
    void closed_device_fails();
    void exchanges_data();
    void exchanges();
    void quiet_line_reads_nothing();
    void device_gone_fails();
    void lists_com_ports();
};

void Win32SerialDeviceTest::refuses_to_open_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint32>("baud_rate");

    QTest::newRow("no such port") << "COM250" << 9600;
    QTest::newRow("empty name") << "" << 9600;
    QTest::newRow("not a port") << "NOSUCHDEVICE" << 9600;
    QTest::newRow("no baud rate") << "COM250" << 0;
}

void Win32SerialDeviceTest::refuses_to_open() {
    QFETCH(QString, name);
    QFETCH(qint32, baud_rate);

    Win32SerialDevice device;
    QString error;
    QVERIFY(!device.open(name, baud_rate, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!device.is_open());
}

void Win32SerialDeviceTest::closed_device_fails() {
    Win32SerialDevice device;
    QString error;
    QVERIFY(!device.write("takeoff\r", &error));
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!device.read_some(10ms, 64, &error).has_value());
    QVERIFY(!error.isEmpty());
}

void Win32SerialDeviceTest::exchanges_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("taken") << QByteArray("funled\r") << QByteArray("instruction good!\r\n");
    QTest::newRow("battery report") << QByteArray("battery?\r") << QByteArray("battery 100%\r\n");
    QTest::newRow("unknown") << QByteArray("hover\r") << QByteArray("unknown command!\r\n");
    QTest::newRow("movement") << QByteArray("up 120 1000\r") << QByteArray("instruction good!\r\n");
}

void Win32SerialDeviceTest::exchanges() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    if (simulator_port().isEmpty())
        QSKIP("no controller simulator on a COM port (KELDRO_SIM_COM_PORT)");

    Win32SerialDevice device;
    QString error;
    QVERIFY2(device.open(simulator_port(), 9600, &error), qPrintable(error));
    QVERIFY2(device.write(command, &error), qPrintable(error));
    QCOMPARE(read_line(device), answer);
}

void Win32SerialDeviceTest::quiet_line_reads_nothing() {
    if (simulator_port().isEmpty())
        QSKIP("no controller simulator on a COM port (KELDRO_SIM_COM_PORT)");

    Win32SerialDevice device;
    QString error;
    QVERIFY2(device.open(simulator_port(), 9600, &error), qPrintable(error));
    // "emergency" is never answered: a read then ends with nothing, and the port stays usable.
    QVERIFY2(device.write("emergency\r", &error), qPrintable(error));
    const std::optional<QByteArray> quiet = device.read_some(300ms, 64, &error);
    QVERIFY2(quiet.has_value(), qPrintable(error));
    QCOMPARE(*quiet, QByteArray());
    QVERIFY2(device.write("land\r", &error), qPrintable(error));
    QCOMPARE(read_line(device), QByteArray("instruction good!\r\n"));
}

void Win32SerialDeviceTest::device_gone_fails() {
    if (unplugging_simulator_port().isEmpty())
        QSKIP("no unplugging controller simulator on a COM port (KELDRO_SIM_UNPLUG_COM_PORT)");

    Win32SerialDevice device;
    QString error;
    QVERIFY2(device.open(unplugging_simulator_port(), 9600, &error), qPrintable(error));
    QVERIFY2(device.write("takeoff\r", &error), qPrintable(error));
    QCOMPARE(read_line(device), QByteArray("instruction good!\r\n"));
    // The device is gone now: reads go on at most until one finds the line dead.
    const QDeadlineTimer deadline(30s);
    std::optional<QByteArray> bytes = QByteArray();
    while (bytes && !deadline.hasExpired())
        bytes = device.read_some(100ms, 64, &error);
    QVERIFY(!bytes.has_value());
    QVERIFY(!error.isEmpty());
    QVERIFY(!device.write("land\r", &error));
}

// Whatever ports this system has: each is a COM port, and its description does not repeat its name.
void Win32SerialDeviceTest::lists_com_ports() {
    const QList<PortDescription> ports = list_com_ports();
    for (const PortDescription& port : ports) {
        qInfo("%s: %s", qPrintable(port.port_name), qPrintable(port.description));
        QVERIFY2(port.port_name.startsWith(u"COM"_s, Qt::CaseInsensitive), qPrintable(port.port_name));
        QVERIFY2(!port.description.contains(u"("_s + port.port_name + u")"_s), qPrintable(port.description));
    }
}

QTEST_GUILESS_MAIN(Win32SerialDeviceTest)
#include "test_win32_serial_device.moc"
