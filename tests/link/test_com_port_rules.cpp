/*
 * Checks the rules that turn names, numbers and device texts into Windows serial-port settings and
 * into a list of ports to choose from. The rules take and return plain values, so no port is
 * opened and no device has to be present. Most slots test one rule by table; the last one chains
 * two, feeding the ports recognised from device names into the choice of the port to propose.
 */
#include "link/com_port_rules.h"

#include <QTest>

#include <limits>

using namespace std::chrono_literals;

namespace {
// Used as the read interval with both read totals at zero, this value makes a Windows read return
// at once with whatever has already arrived.
constexpr quint32 dword_max = std::numeric_limits<quint32>::max();
}

class ComPortRulesTest : public QObject {
    Q_OBJECT

private slots:
    void device_path_data();
    void device_path();
    void line_settings_data();
    void line_settings();
    void timeouts_data();
    void timeouts();
    void port_from_device_data();
    void port_from_device();
    void proposed_port_data();
    void proposed_port();
};

void ComPortRulesTest::device_path_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");

    QTest::newRow("COM3") << "COM3"
                          << R"(\\.\COM3)";
    QTest::newRow("two digits") << "COM12"
                                << R"(\\.\COM12)";
    QTest::newRow("blanks around") << "  COM5 "
                                   << R"(\\.\COM5)";
    QTest::newRow("already a device path") << R"(\\.\COM7)"
                                           << R"(\\.\COM7)";
    QTest::newRow("long path form") << R"(\\?\COM8)"
                                    << R"(\\?\COM8)";
    QTest::newRow("empty") << ""
                           << "";
    // Trimming comes before the test for empty, so blanks do not turn into a bare prefix.
    QTest::newRow("only blanks") << "   "
                                 << "";
}

void ComPortRulesTest::device_path() {
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(com_device_path(name), path);
}

void ComPortRulesTest::line_settings_data() {
    QTest::addColumn<qint32>("baud_rate");
    QTest::addColumn<bool>("valid");

    QTest::newRow("9600") << 9600 << true;
    QTest::newRow("115200") << 115200 << true;
    QTest::newRow("zero") << 0 << false;
    // The sign has to be checked before the conversion to unsigned: -9600 would otherwise become
    // 4294957696 baud.
    QTest::newRow("negative") << -9600 << false;
}

void ComPortRulesTest::line_settings() {
    QFETCH(qint32, baud_rate);
    QFETCH(bool, valid);

    const std::optional<ComLineSettings> settings = com_line_settings(baud_rate);
    QCOMPARE(settings.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(settings->baud_rate, quint32(baud_rate));
    // 8N1 in the DCB's own codes, binary, no flow control of any kind, DTR and RTS raised.
    QCOMPARE(settings->byte_size, quint8(8));
    QCOMPARE(settings->parity, quint8(0));
    // Code 0 means one stop bit, not none; code 1 would mean one and a half.
    QCOMPARE(settings->stop_bits, quint8(0));
    QVERIFY(settings->binary);
    QVERIFY(!settings->parity_check);
    QVERIFY(!settings->cts_flow && !settings->dsr_flow && !settings->xon_xoff);
    QVERIFY(settings->dtr_on && settings->rts_on);
    // With this flag set, the driver would end reads and writes after a line error and refuse more
    // until the error is cleared.
    QVERIFY(!settings->abort_on_error);
}

void ComPortRulesTest::timeouts_data() {
    QTest::addColumn<qint64>("read_ms");
    QTest::addColumn<quint32>("interval");
    QTest::addColumn<quint32>("total_multiplier");
    QTest::addColumn<quint32>("total_constant");

    // Windows computes the read total as multiplier times requested bytes plus constant. A zero
    // multiplier makes the limit 1000 ms whatever the buffer size, and the interval can end the
    // read sooner once bytes have begun to arrive and then pause.
    QTest::newRow("one second") << qint64(1000) << inter_byte_gap_ms << 0u << 1000u;
    QTest::newRow("one millisecond") << qint64(1) << inter_byte_gap_ms << 0u << 1u;
    // A zero total with a gap set would wait for the first byte for ever; zero means return at once.
    QTest::newRow("zero returns at once") << qint64(0) << dword_max << 0u << 0u;
    // Cast straight to unsigned, -5 would become a wait of about 49 days.
    QTest::newRow("negative returns at once") << qint64(-5) << dword_max << 0u << 0u;
    // Ten billion does not fit in 32 bits; plain truncation would leave 1410065408. The result
    // stops one below the maximum, at 4294967294.
    QTest::newRow("clamped below MAXDWORD") << qint64(10'000'000'000) << inter_byte_gap_ms << 0u << dword_max - 1;
}

void ComPortRulesTest::timeouts() {
    QFETCH(qint64, read_ms);
    QFETCH(quint32, interval);
    QFETCH(quint32, total_multiplier);
    QFETCH(quint32, total_constant);

    const ComTimeouts timeouts = com_timeouts(std::chrono::milliseconds(read_ms));
    QCOMPARE(timeouts.read_interval, interval);
    QCOMPARE(timeouts.read_total_multiplier, total_multiplier);
    QCOMPARE(timeouts.read_total_constant, total_constant);
    // A write of one command line (at most 64 bytes) is given well over the 67 ms it takes at 9600 baud,
    // and a bounded time in all.
    const quint64 write_limit = quint64(timeouts.write_total_multiplier) * 64 + timeouts.write_total_constant;
    // At 8N1 a byte takes 10 bits on the wire, so 64 bytes are 640 bits, or 66.7 ms at 9600 baud.
    // The sum is made in 64 bits so that a large multiplier cannot wrap round and slip under the
    // upper bound.
    QVERIFY(write_limit > 67);
    QVERIFY(write_limit <= 5000);
}

void ComPortRulesTest::port_from_device_data() {
    QTest::addColumn<QString>("port_name_value");
    QTest::addColumn<QString>("friendly_name");
    QTest::addColumn<QString>("device_description");
    QTest::addColumn<QString>("name"); // empty: not a COM port
    QTest::addColumn<QString>("description");

    // The "(COM5)" at the end of the friendly name repeats the port name, so it is cut from the
    // description together with the blank before it.
    QTest::newRow("CH340 adapter") << "COM5"
                                   << "USB-SERIAL CH340 (COM5)"
                                   << "USB-SERIAL CH340"
                                   << "COM5"
                                   << "USB-SERIAL CH340";
    // With no stored port name, the name is taken from the parentheses in the friendly name.
    QTest::newRow("name only in the friendly name") << ""
                                                    << "USB-SERIAL CH340 (COM11)"
                                                    << "USB-SERIAL CH340"
                                                    << "COM11"
                                                    << "USB-SERIAL CH340";
    // Only the final "(COM4)" goes; "(Prolific)" stays. The friendly name also wins over the
    // device description, which lacks that part.
    QTest::newRow("parentheses inside the description") << "COM4"
                                                        << "Prolific USB-to-Serial Comm Port (Prolific) (COM4)"
                                                        << "Prolific USB-to-Serial Comm Port"
                                                        << "COM4"
                                                        << "Prolific USB-to-Serial Comm Port (Prolific)";
    QTest::newRow("no friendly name") << "COM1"
                                      << ""
                                      << "Communications Port"
                                      << "COM1"
                                      << "Communications Port";
    // COM is recognised in either case, but the name is returned as spelled, not raised to
    // capitals.
    QTest::newRow("lower-case name") << "com6"
                                     << "Bluetooth link (com6)"
                                     << ""
                                     << "com6"
                                     << "Bluetooth link";
    // Having a port name is not enough: LPT1 is rejected even though its other texts are complete.
    QTest::newRow("printer port of the same class") << "LPT1"
                                                    << "Printer Port (LPT1)"
                                                    << "ECP Printer Port"
                                                    << ""
                                                    << "";
    QTest::newRow("no name anywhere") << ""
                                      << "USB-SERIAL CH340"
                                      << "USB-SERIAL CH340"
                                      << ""
                                      << "";
}

void ComPortRulesTest::port_from_device() {
    QFETCH(QString, port_name_value);
    QFETCH(QString, friendly_name);
    QFETCH(QString, device_description);
    QFETCH(QString, name);
    QFETCH(QString, description);

    const std::optional<PortDescription> port =
        com_port_from_device(port_name_value, friendly_name, device_description);
    QCOMPARE(port.has_value(), !name.isEmpty());
    if (!port)
        return;
    QCOMPARE(port->port_name, name);
    QCOMPARE(port->description, description);
}

// Devices as the ports class lists them, through to the port proposed in the entry at start.
void ComPortRulesTest::proposed_port_data() {
    QTest::addColumn<QStringList>("friendly_names"); // each "(COMn)" names the port
    QTest::addColumn<QString>("proposed");

    // The adapter is chosen over COM1 although COM1 comes first in the list.
    QTest::newRow("CH340 after a built-in port")
        << QStringList{"Communications Port (COM1)", "USB-SERIAL CH340 (COM5)"} << "COM5";
    QTest::newRow("printer port skipped") << QStringList{"Printer Port (LPT1)", "USB Serial Device (COM8)"} << "COM8";
    // A built-in port is not proposed even when it is the sole COM port; the default name is used
    // instead.
    QTest::newRow("no adapter") << QStringList{"Communications Port (COM1)", "Printer Port (LPT1)"} << "COM3";
    QTest::newRow("no ports") << QStringList{} << "COM3";
}

void ComPortRulesTest::proposed_port() {
    QFETCH(QStringList, friendly_names);
    QFETCH(QString, proposed);

    QList<PortDescription> ports;
    for (const QString& friendly_name : friendly_names) {
        // The empty first argument forces the name to come from the friendly name. Devices that
        // yield no port are left out, and the rest keep their order.
        if (const std::optional<PortDescription> port = com_port_from_device({}, friendly_name, {}))
            ports.append(*port);
    }
    QCOMPARE(find_ch340_port(ports).value_or(default_port_name), proposed);
}

QTEST_GUILESS_MAIN(ComPortRulesTest)
#include "test_com_port_rules.moc"
