#include "tests/support/controller_harness.h"

#include "flight/flight_session.h"
#include "practice/practice_device.h"
#include "practice/practice_drone_watch.h"
#include "window/parameter_panel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

ControllerOptions ControllerHarness::fast_options() {
    ControllerOptions options;
    options.port_lister = [] { return QList<PortDescription>{}; };
    options.list_ports_while_building = true;
    options.timing.tick = std::chrono::milliseconds(2);
    options.timing.settle_ticks = 60;
    options.timing.read_timeout = std::chrono::milliseconds(300);
    options.timing.out_of_step_grace = std::chrono::milliseconds(300);
    options.locale_name = QStringLiteral("en_US");
    return options;
}

#ifdef Q_OS_WIN
ControllerHarness::ControllerHarness(ControllerOptions options, const SimOptions&)
    : window(std::make_unique<QMainWindow>()), dialogs(std::make_shared<RecordingDialogs>()) {
#else
ControllerHarness::ControllerHarness(ControllerOptions options, const SimOptions& sim_options)
    : window(std::make_unique<QMainWindow>()), dialogs(std::make_shared<RecordingDialogs>()),
      sim(std::make_unique<ControllerSimulator>(sim_options)) {
#endif
    if (!options.dialogs)
        options.dialogs = dialogs;
    if (options.settings_path.isEmpty())
        options.settings_path = settings_place.filePath(QStringLiteral("settings.ini"));
    controller = new DroneController(window.get(), std::move(options));
#ifdef Q_OS_WIN
    QObject::connect(&controller->practice_drone(), &PracticeDroneWatch::command_heard, controller,
                     [this](const QString& command) { practice_received.append(command); });
#endif
}

ControllerHarness::~ControllerHarness() {
    window.reset(); // takes the controller with it
#ifndef Q_OS_WIN
    sim.reset();
#endif
}

QPushButton* ControllerHarness::button(const QString& name) const {
    return widget<QPushButton>(name);
}

void ControllerHarness::click(const QString& name) {
    QPushButton* target = button(name);
    QVERIFY2(target, qPrintable(QStringLiteral("no button ") + name));
    target->click();
}

QComboBox* ControllerHarness::port_entry() const {
    return widget<QComboBox>(QStringLiteral("port_entry"));
}

QString ControllerHarness::port_entry_text() const {
    return port_entry()->currentText();
}

bool ControllerHarness::connect_to(const QString& port_name) {
    port_entry()->setEditText(port_name);
    click(QStringLiteral("conn_btn"));
    return controller->is_connected();
}

bool ControllerHarness::connect_sim() {
    return connect_to(sim_port_name());
}

QString ControllerHarness::sim_port_name() const {
#ifdef Q_OS_WIN
    return practice_port_name;
#else
    return sim->device_path();
#endif
}

QString ControllerHarness::log_text() const {
    return widget<QPlainTextEdit>(QStringLiteral("log_display"))->toPlainText();
}

QStringList ControllerHarness::log_lines() const {
    const QString text = log_text();
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

QStringList ControllerHarness::log_messages() const {
    QStringList messages;
    for (const QString& line : log_lines())
        messages.append(line.mid(line.indexOf(QStringLiteral("] ")) + 2));
    return messages;
}

void ControllerHarness::enter(const QString& entry_name, const QString& text) {
    auto* entry = widget<QLineEdit>(entry_name);
    entry->setText(text);
    QTest::keyClick(entry, Qt::Key_Return);
}

QString ControllerHarness::timer_text() const {
    return widget<QLabel>(QStringLiteral("timer_label"))->text();
}

QString ControllerHarness::timer_color() const {
    return widget<QLabel>(QStringLiteral("timer_label"))->property("color").toString();
}

QStringList ControllerHarness::list_lines() const {
    QStringList lines;
    auto* list = widget<QListWidget>(QStringLiteral("que_listbox"));
    for (int i = 0; i < list->count(); ++i)
        lines.append(list->item(i)->text());
    return lines;
}

QList<int> ControllerHarness::highlighted_lines() const {
    QList<int> lines;
    auto* list = widget<QListWidget>(QStringLiteral("que_listbox"));
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->background().color() == QColor(QStringLiteral("#FFD700")))
            lines.append(i);
    }
    return lines;
}

QList<int> ControllerHarness::refused_lines() const {
    QList<int> lines;
    auto* list = widget<QListWidget>(QStringLiteral("que_listbox"));
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->background().color() == QColor(QStringLiteral("#ff8a80")))
            lines.append(i);
    }
    return lines;
}

bool ControllerHarness::wait_until_idle(int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    // Every command and run has ended, a stopped one still reading included.
    const bool ended = QTest::qWaitFor([this] { return controller->session().is_quiet(); }, timeout_ms);
    return ended && run_posted_tasks(int(qMax<qint64>(1, deadline.remainingTime())));
}

bool ControllerHarness::run_posted_tasks(int timeout_ms) {
    // Posted events run in the order posted: once this one has run, so has every one posted before it.
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        controller, [reached] { *reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([reached] { return *reached; }, timeout_ms);
}

QStringList ControllerHarness::received() const {
#ifdef Q_OS_WIN
    return practice_received;
#else
    return sim->received();
#endif
}

bool ControllerHarness::wait_for_received(qsizetype count, int timeout_ms) {
    return QTest::qWaitFor([&] { return received().size() >= count; }, timeout_ms);
}

QStringList ControllerHarness::wire_so_far() {
    const qsizetype before = received().size();
    controller->send_emergency();
    // Bytes reach the controller in the order written: once the marker is in, so is all that went before.
    const auto marker_in = [&] { return received().lastIndexOf(QStringLiteral("emergency")) >= before; };
    if (!QTest::qWaitFor(marker_in, 10000))
        return {QStringLiteral("(the marker never arrived)")};
    QStringList so_far = received();
    so_far.removeAt(so_far.lastIndexOf(QStringLiteral("emergency")));
    return so_far;
}

void ControllerHarness::settle(int ms) {
    QTest::qWait(ms);
}

int ControllerHarness::power_value() const {
    return widget<ParameterPanel>(QStringLiteral("param_frame"))->power_value();
}

int ControllerHarness::time_value() const {
    return widget<ParameterPanel>(QStringLiteral("param_frame"))->time_value();
}

int ControllerHarness::que_count() const {
    return list_view()->que_count();
}

CommandListView* ControllerHarness::list_view() const {
    return widget<CommandListView>(QStringLiteral("que_listbox"));
}
