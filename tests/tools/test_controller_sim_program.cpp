/*
 * Starts the simulator as a child process and checks what its user meets: the printed device, the
 * link to it, the trace lines and the exit code. A typical test gives it a link in a fresh
 * temporary directory, reads the device line as the sign that it is running, then ends it and
 * looks at what is left of the link. The directory is declared before the process, so a process
 * still running after a failed check is killed by its destructor before the directory is removed.
 */
#include "tests/tools/slave_end.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

using namespace std::chrono_literals;

namespace {

const QString program_path = QStringLiteral(KELDRO_CONTROLLER_SIM_PATH);

// The rest of the line that starts with prefix, waiting for the program to print it.
QString printed_value(QProcess& process, const QString& prefix) {
    QByteArray seen;
    // The second condition lets lines that an earlier call left in the buffer be read even when no
    // new output comes. The search ends after 5 seconds without new output, or with the program.
    while (process.waitForReadyRead(5000) || process.canReadLine()) {
        while (process.canReadLine()) {
            // A line that does not match is used up, so callers must ask for values in the order
            // the program prints them.
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
    }
    return {};
}

} // namespace

class TestControllerSimProgram : public QObject {
    Q_OBJECT

private slots:
    void answers_on_the_printed_device_and_keeps_a_link();
    void refuses_a_link_path_that_exists_data();
    void refuses_a_link_path_that_exists();
    void leaves_a_link_that_was_pointed_elsewhere();
    void tells_the_absolute_path_of_a_relative_link();
    void every_signal_that_ends_it_removes_the_link_data();
    void every_signal_that_ends_it_removes_the_link();
    void a_closed_output_ends_it_and_removes_the_link();
    void refuses_invalid_options_with_exit_code_2_and_shows_help_data();
    void refuses_invalid_options_with_exit_code_2_and_shows_help();
};

void TestControllerSimProgram::answers_on_the_printed_device_and_keeps_a_link() {
    QTemporaryDir dir;
    const QString link = dir.filePath("keldro-drone");
    QProcess process;
    process.start(program_path, {"--link", link, "--battery", "73"});
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));

    const QString device = printed_value(process, "device: ");
    QVERIFY2(device.startsWith("/dev/"), qPrintable(device));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), device);

    {
        // Opened through the link, not the device path, so the answer shows that the link leads to
        // a working terminal.
        SlaveEnd port(link);
        QVERIFY(port.is_open());
        QVERIFY(port.send("battery?\r"));
        QCOMPARE(port.read_line(), QByteArray("battery 73%\r\n"));
    }
    // The prefix takes the opening bracket away, so the pattern starts at the hour: "[09:05:07]
    // battery? -> battery 73%" is matched from "09:05:07]" on.
    const QString trace = printed_value(process, "[");
    QVERIFY2(QRegularExpression(R"(^\d\d:\d\d:\d\d\] battery\? -> battery 73%$)").match(trace).hasMatch(),
             qPrintable(trace));

    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    // QProcess reports death by an unhandled signal as CrashExit, so a normal exit with code 0
    // shows that the program caught SIGTERM and ended by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // isSymLink looks at the link itself; exists() follows it and would also say false for a link
    // left behind to a closed terminal.
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestControllerSimProgram::refuses_a_link_path_that_exists_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a file") << "file";
    QTest::newRow("the user's own link") << "link";
    QTest::newRow("a link to a terminal that is gone") << "dangling";
    QTest::newRow("another simulator's link") << "terminal";
}

// Whatever is at the path stays as it was: no link is made over it, and nothing is removed at the end.
void TestControllerSimProgram::refuses_a_link_path_that_exists() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("keldro-drone");
    const QString own_file = dir.filePath("notes.txt");
    // For "file" the content sits at the link path itself; for the other kinds it is a neighbour,
    // and the path gets a link.
    QFile file(kind == "file" ? path : own_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();
    QProcess other;
    QString target = own_file;
    if (kind == "dangling") {
        // Nothing is behind this target, so a check that follows the link would take the path for
        // free.
        target = "/dev/pts/999999";
    } else if (kind == "terminal") {
        other.start(program_path, QStringList{});
        target = printed_value(other, "device: ");
        QVERIFY(target.startsWith("/dev/"));
    }
    if (kind != "file")
        QVERIFY(QFile::link(target, path));

    QProcess process;
    process.start(program_path, {"--link", path});
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 1);
    const QString said = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(said.contains("cannot create the link " + path + ": it exists already"), qPrintable(said));
    if (kind == "file") {
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("mine"));
    } else {
        QCOMPARE(QFile::symLinkTarget(path), target);
    }
    other.terminate();
    other.waitForFinished(5000);
}

void TestControllerSimProgram::leaves_a_link_that_was_pointed_elsewhere() {
    QTemporaryDir dir;
    const QString link = dir.filePath("keldro-drone");
    const QString elsewhere = dir.filePath("elsewhere");
    QProcess process;
    process.start(program_path, {"--link", link});
    QVERIFY(printed_value(process, "device: ").startsWith("/dev/"));
    // The link is replaced while the program runs, so at its end the path holds a link it did not
    // make; a look at the target tells the two apart.
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(elsewhere, link));

    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QFile::symLinkTarget(link), elsewhere);
}

// "--link kd" makes the link in the current directory; the path to type elsewhere, or to give keldro-fly started
// in another directory, is the absolute one.
void TestControllerSimProgram::tells_the_absolute_path_of_a_relative_link() {
    QTemporaryDir dir;
    const QString link = QFileInfo(dir.filePath("kd")).absoluteFilePath();
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(program_path, {"--link", "kd"});
    const QString device = printed_value(process, "device: ");
    QVERIFY2(device.startsWith("/dev/"), qPrintable(device));
    // Read in printing order, device, link, then the hint, since printed_value drops the lines it
    // passes over.
    QCOMPARE(printed_value(process, "link: "), link + " -> " + device);
    QCOMPARE(printed_value(process, "Type "),
             link + " into the port entry, or give it to keldro-fly --port. Ctrl-C ends.");
    QCOMPARE(QFileInfo(link).symLinkTarget(), device);
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestControllerSimProgram::every_signal_that_ends_it_removes_the_link_data() {
    // By default each of these signals ends a process at once, so one that the program did not
    // handle would leave the link behind.
    QTest::addColumn<int>("signal_number");
    QTest::newRow("Ctrl-C, SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("the terminal closed, SIGHUP") << SIGHUP;
    QTest::newRow("Ctrl-\\, SIGQUIT") << SIGQUIT;
    QTest::newRow("SIGUSR1") << SIGUSR1;
    QTest::newRow("SIGUSR2") << SIGUSR2;
    QTest::newRow("SIGALRM") << SIGALRM;
    // SIGRTMIN is worked out at run time in glibc, which keeps the lowest real-time signals for
    // its threads.
    QTest::newRow("a real-time signal") << SIGRTMIN + 2;
}

// Whatever ends it, the link goes first: a link left behind leads to a terminal that is gone, or another's.
void TestControllerSimProgram::every_signal_that_ends_it_removes_the_link() {
    QFETCH(int, signal_number);
    QTemporaryDir dir;
    const QString link = dir.filePath("keldro-drone");
    QProcess process;
    process.start(program_path, {"--link", link});
    QVERIFY(printed_value(process, "device: ").startsWith("/dev/"));
    QVERIFY(QFileInfo(link).isSymLink());
    // QProcess itself sends only SIGTERM and SIGKILL. The device line and the link are checked
    // first, so that there is something to remove.
    QVERIFY(::kill(process.processId(), signal_number) == 0);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
}

// keldro-controller-sim --link PATH | head -n 1: once head has gone, the next line it prints ends it (SIGPIPE), and
// the link goes too.
void TestControllerSimProgram::a_closed_output_ends_it_and_removes_the_link() {
    QTemporaryDir dir;
    const QString link = dir.filePath("keldro-drone");
    QProcess sim;
    QProcess head;
    // The pipe has to be set up before either process starts.
    sim.setStandardOutputProcess(&head);
    head.start("head", {"-n", "1"});
    sim.start(program_path, {"--link", link});
    QVERIFY(sim.waitForStarted(5000));
    QVERIFY(head.waitForFinished(5000));
    QVERIFY(QString::fromUtf8(head.readAllStandardOutput()).startsWith("device: /dev/"));
    std::optional<SlaveEnd> port;
    // The program may have met the closed pipe and ended already; then there is nothing left to
    // provoke. It may also end during send or read_line, so their results are not checked. The
    // optional keeps the port open beyond this block.
    if (QFileInfo(link).isSymLink()) {
        port.emplace(link); // a trace line to print
        port->send("battery?\r");
        port->read_line();
    }
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestControllerSimProgram::refuses_invalid_options_with_exit_code_2_and_shows_help_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--fly"} << 2 << "unknown option: --fly";
    QTest::newRow("bad number") << QStringList{"--delay", "soon"} << 2 << "--delay needs a whole number";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--unplug-after N";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "keldro-controller-sim " KELDRO_VERSION;
}

void TestControllerSimProgram::refuses_invalid_options_with_exit_code_2_and_shows_help() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exit_code);
    QFETCH(QString, message);
    QProcess process;
    process.start(program_path, arguments);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), exit_code);
    // Both channels are joined, so the test leaves open which of them carries the help, the
    // version or the error.
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QVERIFY2(output.contains(message), qPrintable(output));
}

// No GUI application is created, so the test runs without a display. The .moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestControllerSimProgram)
#include "test_controller_sim_program.moc"
