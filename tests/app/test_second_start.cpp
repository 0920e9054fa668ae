#include "app/instance_channel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const QString program_path = QStringLiteral(KELDRO_DRONE_CONTROLLER_PATH);

void write_list(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version='1.0' encoding='utf-8'?>\r\n<drone_commands><command><cmd>takeoff</cmd>"
               "<wait>7.0</wait><desc>Takeoff</desc></command></drone_commands>");
}

bool is_listened(const QString& channel) {
#ifdef Q_OS_WIN
    return WaitNamedPipeW(channel.toStdWString().c_str(), 1) || GetLastError() == ERROR_SEM_TIMEOUT;
#else
    return QFileInfo(channel).exists();
#endif
}

#ifndef Q_OS_WIN
// A socket at the channel's path that a program left: bound, and listening (hung) or closed (died).
class AbandonedSocket {
public:
    AbandonedSocket(const QString& path, bool listening) : fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                (!listening || ::listen(fd, 1) == 0);
        if (!listening) {
            ::close(fd);
            fd = -1;
        }
    }
    ~AbandonedSocket() {
        if (fd >= 0)
            ::close(fd);
    }
    bool bound = false;

private:
    int fd;
};
#endif

} // namespace

// A second start with a list file hands the file to the window already running for the user, and ends; a
// channel whose program died or hangs does not keep a start from opening its window and its file.
class TestSecondStart : public QObject {
    Q_OBJECT

    QTemporaryDir place;
    QProcessEnvironment environment;
    QString channel;
    std::unique_ptr<QSettings> settings;
    QVariant users_recent_files;

    QStringList recent_files() {
        settings->sync();
        return settings->value(u"recent_files"_s).toStringList();
    }
    void start(QProcess& process, const QStringList& arguments) {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(place.path());
        process.start(program_path, arguments);
        QVERIFY(process.waitForStarted(30000));
    }
    // Killed: a window on the offscreen platform of Windows has no window for a close request to reach.
    static void end(QProcess& process) {
        process.kill();
        process.waitForFinished(30000);
    }

private slots:
    void initTestCase() {
        QVERIFY(place.isValid());
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, place.filePath(u"config"_s));
        environment.insert(u"XDG_STATE_HOME"_s, place.filePath(u"state"_s)); // no offer of a user's list
        const QString runtime = place.filePath(u"run"_s);
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        channel = instance_channel_name();
        QVERIFY(!channel.isEmpty());
#ifdef Q_OS_WIN
        // Windows keeps the user's settings in the registry: the test lends the entry and puts it back.
        settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"KELDRO"_s,
                                               u"keldro-drone-controller"_s);
        users_recent_files = settings->value(u"recent_files"_s);
#else
        settings = std::make_unique<QSettings>(place.filePath(u"config/KELDRO/keldro-drone-controller.conf"_s),
                                               QSettings::IniFormat);
#endif
        write_list(place.filePath(u"lesson3.kdr"_s));
    }
    void init() {
        settings->remove(u"recent_files"_s);
        settings->sync();
    }
    void cleanupTestCase() {
#ifdef Q_OS_WIN
        if (users_recent_files.isValid())
            settings->setValue(u"recent_files"_s, users_recent_files);
        else
            settings->remove(u"recent_files"_s);
#endif
    }

    void hands_its_file_to_the_running_window() {
        QProcess first;
        start(first, {});
        const auto end_first = qScopeGuard([&] { end(first); });
        QTRY_VERIFY_WITH_TIMEOUT(is_listened(channel), 30000);

        QProcess second;
        start(second, {u"lesson3.kdr"_s}); // relative to where it starts: the first runs elsewhere
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(recent_files(), QStringList{place.filePath(u"lesson3.kdr"_s)}, 30000);
        QCOMPARE(first.state(), QProcess::Running);
    }

    void starts_past_a_channel_nobody_answers_on_data() {
        QTest::addColumn<bool>("listening");
        QTest::newRow("left by a program that died") << false;
        QTest::newRow("held by a program that hangs") << true;
    }
    void starts_past_a_channel_nobody_answers_on() {
#ifdef Q_OS_WIN
        QSKIP("A named pipe goes with its program; a hung one is Linux's case here");
#else
        QFETCH(bool, listening);
        QFile::remove(channel);
        AbandonedSocket abandoned(channel, listening);
        QVERIFY(abandoned.bound);
        QProcess program;
        start(program, {u"lesson3.kdr"_s});
        const auto end_program = qScopeGuard([&] { end(program); });
        QTRY_COMPARE_WITH_TIMEOUT(recent_files(), QStringList{place.filePath(u"lesson3.kdr"_s)}, 30000);
        // The channel a dead program left is taken over: the next start's file goes to this window.
        if (!listening) {
            write_list(place.filePath(u"lesson4.kdr"_s));
            QVERIFY(hand_to_running_instance(channel, place.filePath(u"lesson4.kdr"_s), 30000));
            QTRY_COMPARE_WITH_TIMEOUT(recent_files().value(0), place.filePath(u"lesson4.kdr"_s), 30000);
        }
#endif
    }

    // The channel lies in a folder only the user may enter; one that others may enter or that leads elsewhere
    // gives no channel, and the program starts on its own.
    void channel_folder_is_private_data() {
        QTest::addColumn<QString>("made_as");
        QTest::addColumn<bool>("usable");
        QTest::newRow("made by the program") << u"absent"_s << true;
        QTest::newRow("open to others") << u"0755"_s << false;
        QTest::newRow("a link to a folder") << u"link"_s << false;
    }
    void channel_folder_is_private() {
#ifdef Q_OS_WIN
        QSKIP("The pipe's name carries the user's account instead");
#else
        QFETCH(QString, made_as);
        QFETCH(bool, usable);
        QTemporaryDir runtime;
        const QString folder = runtime.filePath(u"keldro-drone-controller"_s);
        if (made_as == u"0755"_s) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        } else if (made_as == u"link"_s) {
            QVERIFY(QDir().mkpath(runtime.filePath(u"elsewhere"_s)));
            QVERIFY(QFile::link(runtime.filePath(u"elsewhere"_s), folder));
        }
        const QByteArray kept = qgetenv("XDG_RUNTIME_DIR");
        const auto put_back = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", kept); });
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString name = instance_channel_name();
        QCOMPARE(!name.isEmpty(), usable);
        if (usable) {
            QCOMPARE(name, folder + u"/instance"_s);
            QCOMPARE(QFile::permissions(folder) & 0x0077, QFileDevice::Permissions{});
        }
#endif
    }
};

QTEST_GUILESS_MAIN(TestSecondStart)
#include "test_second_start.moc"
