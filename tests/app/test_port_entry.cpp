#include "tests/support/controller_harness.h"
#include "tests/support/pty_pair.h"
#include "tests/support/window_keys.h"

#include "i18n/language_table.h"
#include "link/serial_link.h"

#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QList<PortDescription> three_ports = {
    {u"COM1"_s, u"Communications Port"_s}, {u"COM5"_s, u"USB-SERIAL CH340"_s}, {u"/dev/ttyACM0"_s, {}}};
const PortDescription new_adapter = {u"/dev/ttyUSB1"_s, u"USB-SERIAL CH340"_s};

// The ports the system has, as a test changes them, and how often the window asked.
struct Ports {
    std::shared_ptr<QList<PortDescription>> present = std::make_shared<QList<PortDescription>>();
    std::shared_ptr<int> listings = std::make_shared<int>(0);

    PortLister lister() const {
        return [present = present, listings = listings] {
            ++*listings;
            return *present;
        };
    }
};

ControllerOptions options_with(const Ports& ports, const QString& locale = u"en_US"_s) {
    ControllerOptions options = ControllerHarness::fast_options();
    options.port_lister = ports.lister();
    options.locale_name = locale;
    return options;
}

// The lines of the port entry's list as it shows them.
QStringList listed(const ControllerHarness& h) {
    QStringList lines;
    for (int i = 0; i < h.port_entry()->count(); ++i)
        lines.append(h.port_entry()->model()->index(i, 0).data(Qt::DisplayRole).toString());
    return lines;
}

// The window loses the focus to another one and gets it back, as when the operator comes back to it.
void come_back_to(QWidget* window) {
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// While it lives, this process may not open device: root acts as an unprivileged user, any other user has
// the device's rights taken away. Either way the system really refuses the open.
class PermissionRefusal {
public:
    explicit PermissionRefusal(const QString& device) : path(device.toLocal8Bit()) {
        struct stat status {};
        if (geteuid() == 0) {
            as_nobody = seteuid(nobody) == 0;
        } else if (stat(path.constData(), &status) == 0 && chmod(path.constData(), 0) == 0) {
            old_mode = status.st_mode & 07777;
        }
    }
    ~PermissionRefusal() {
        if (as_nobody) [[maybe_unused]]
            const int restored = seteuid(0);
        if (old_mode)
            chmod(path.constData(), *old_mode);
    }
    bool is_active() const { return as_nobody || old_mode; }

private:
    static constexpr uid_t nobody = 65534;
    QByteArray path;
    bool as_nobody = false;
    std::optional<mode_t> old_mode;
};

} // namespace

// The port entry: the ports found with their descriptions and the practice controller, listed again on
// Refresh and when the window comes back to the front; and the advice after a refused port.
class TestPortEntry : public QObject {
    Q_OBJECT

private slots:
    void lists_the_ports_and_the_practice_controller_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::newRow("English") << u"en_US"_s << u"EN"_s;
        QTest::newRow("Korean") << u"ko_KR"_s << u"KO"_s;
        QTest::newRow("Japanese") << u"ja_JP"_s << u"JA"_s;
    }
    void lists_the_ports_and_the_practice_controller() {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        Ports ports;
        *ports.present = three_ports;
        ControllerHarness h(options_with(ports, locale));
        const QString practice = u"simulator — "_s + language_table()[code][u"pr_port"_s];
        QCOMPARE(listed(h), QStringList({u"COM1 — Communications Port"_s, u"COM5 — USB-SERIAL CH340"_s,
                                         u"/dev/ttyACM0"_s, practice}));
        QCOMPARE(h.port_entry_text(), u"COM5"_s);

        // Choosing a line puts its bare name into the entry; the practice line connects to the practice drone.
        h.port_entry()->setCurrentIndex(3);
        QCOMPARE(h.port_entry_text(), u"simulator"_s);
        h.click(u"conn_btn"_s);
        QVERIFY(h.controller->is_connected());
        QVERIFY(h.controller->session().is_practice());

        // The practice line follows the language.
        h.controller->change_lang(u"VI"_s);
        QCOMPARE(listed(h).last(), u"simulator — "_s + language_table()[u"VI"_s][u"pr_port"_s]);
        QVERIFY(h.wait_until_idle());
    }

    void refresh_lists_again_and_proposes_the_adapter() {
        Ports ports;
        ControllerHarness h(options_with(ports));
        QCOMPARE(listed(h).size(), 1);
        QCOMPARE(h.port_entry_text(), u"COM3"_s);
        h.port_entry()->setEditText(u"COM9"_s);
        *ports.present = {new_adapter};
        h.click(u"refresh_btn"_s);
        QCOMPARE(listed(h).first(), u"/dev/ttyUSB1 — USB-SERIAL CH340"_s);
        QCOMPARE(h.port_entry_text(), u"/dev/ttyUSB1"_s);
    }

    // An adapter plugged in while the window was in the background is listed when the operator comes back; the
    // entry takes it only while it still holds the name proposed before.
    void coming_back_lists_the_ports_again_data() {
        QTest::addColumn<QString>("typed"); // "" = the entry keeps its proposal
        QTest::addColumn<QString>("entry");
        QTest::newRow("proposal") << QString() << new_adapter.port_name;
        QTest::newRow("typed name") << u"COM9"_s << u"COM9"_s;
        QTest::newRow("the practice controller") << u"simulator"_s << u"simulator"_s;
    }
    void coming_back_lists_the_ports_again() {
        QFETCH(QString, typed);
        QFETCH(QString, entry);
        Ports ports;
        ControllerHarness h(options_with(ports));
        h.window->show();
        QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
        if (!typed.isEmpty())
            h.port_entry()->setEditText(typed);

        *ports.present = {new_adapter};
        come_back_to(h.window.get());
        QTRY_COMPARE(listed(h).size(), 2);
        QCOMPARE(listed(h).first(), u"/dev/ttyUSB1 — USB-SERIAL CH340"_s);
        QCOMPARE(h.port_entry_text(), entry);
    }

    void coming_back_while_connected_lists_nothing() {
        Ports ports;
        ControllerHarness h(options_with(ports));
        h.window->show();
        QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
        QVERIFY(h.connect_to(u"simulator"_s));
        const int listings = *ports.listings;
        *ports.present = {new_adapter};
        come_back_to(h.window.get());
        h.run_posted_tasks();
        QCOMPARE(*ports.listings, listings);
        QCOMPARE(listed(h).size(), 1);
        QCOMPARE(h.port_entry_text(), u"simulator"_s);
        QVERIFY(h.wait_until_idle());
    }

    // Enter in the port entry connects as the button does: to the practice controller typed there, and not again
    // once connected. Keys reach the window as the window system delivers them.
    void enter_in_the_port_entry_connects_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Return") << Qt::Key_Return;
        QTest::newRow("Enter") << Qt::Key_Enter;
    }
    void enter_in_the_port_entry_connects() {
        QFETCH(Qt::Key, key);
        Ports ports;
        ControllerHarness h(options_with(ports));
        focus(h.window.get(), h.port_entry());
        h.port_entry()->clearEditText();
        for (const char letter : std::string_view("simulator"))
            QTest::keyClick(h.window->windowHandle(), letter);
        QCOMPARE(h.port_entry_text(), u"simulator"_s);

        press(h.window.get(), key);

        QVERIFY(h.controller->is_connected());
        QVERIFY(h.controller->session().is_practice());
        QCOMPARE(h.button(u"conn_btn"_s)->text(), u"Disconnect"_s);
        QVERIFY(!h.port_entry()->isEnabled());
        QVERIFY(h.dialogs->boxes.isEmpty());
    }

    // A failed connect leaves one log line in the language in use that says what happened and what to do: a port
    // refused for lack of permission says how to get access, one in use which program has it, a file that is no
    // serial port what to choose instead; a missing one that it failed, with the system's reason in brackets.
    void a_refused_port_says_what_happened_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("port"); // "refused", "in use", "not serial" or "missing"
        const QList<QPair<QString, QString>> languages = {{u"ko_KR"_s, u"KO"_s},
                                                          {u"en_US"_s, u"EN"_s},
                                                          {u"zh_CN"_s, u"ZH"_s},
                                                          {u"ja_JP"_s, u"JA"_s},
                                                          {u"vi_VN"_s, u"VI"_s}};
        for (const auto& [locale, code] : languages) {
            for (const QString& port : {u"refused"_s, u"in use"_s, u"not serial"_s, u"missing"_s})
                QTest::addRow("%s, %s", qPrintable(port), qPrintable(code)) << locale << code << port;
        }
    }

    void a_refused_port_says_what_happened() {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        QFETCH(QString, port);
        PtyPair pty;
        QVERIFY(pty.is_valid());
        Ports ports;
        ControllerHarness h(options_with(ports, locale));
        std::shared_ptr<SerialLink> holder;
        if (port == u"in use") {
            OpenError error;
            holder = SerialLink::open(pty.slave_path(), 9600, std::chrono::seconds(1), &error);
            QVERIFY(holder);
        }
        QString name = pty.slave_path();
        if (port == u"missing")
            name = u"/dev/keldro-no-such-device"_s;
        else if (port == u"not serial")
            name = QCoreApplication::applicationFilePath();
        h.port_entry()->setEditText(name);
        {
            std::optional<PermissionRefusal> refusal;
            if (port == u"refused") {
                refusal.emplace(name);
                if (!refusal->is_active())
                    QSKIP("this process cannot take its own rights to the device away");
            }
            h.click(u"conn_btn"_s);
        }
        QVERIFY(!h.controller->is_connected());
        QCOMPARE(h.dialogs->boxes.size(), 1);
        QCOMPARE(h.dialogs->boxes[0].text, u"Connect Failed"_s);
        const TextTable& d = language_table()[code];
        QString expected;
        if (port == u"refused")
            expected = d[u"port_permission"_s].arg(name) + u" ("_s + qt_error_string(EACCES) + u')';
        else if (port == u"missing")
            expected = d[u"conn_failed"_s].arg(name) + u" ("_s + qt_error_string(ENOENT) + u')';
        else if (port == u"not serial")
            expected = d[u"port_not_serial"_s].arg(name);
        else
            expected = d[u"port_in_use_by"_s].arg(name, QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                                  QString::number(QCoreApplication::applicationPid()));
        QCOMPARE(h.log_messages(), QStringList{expected});
    }
};

QTEST_MAIN(TestPortEntry)
#include "test_port_entry.moc"
