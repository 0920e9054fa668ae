#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString program_path = QStringLiteral(KELDRO_DRONE_CONTROLLER_PATH);

} // namespace

// --help and --version answer on the terminal and end the program before a window exists: they work where
// no display can be opened, which is where manual pages are made from them. A list file among the arguments
// is loaded once the window shows.
class TestProgramArguments : public QObject {
    Q_OBJECT

private slots:
    void answers_without_a_display_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--help") << QStringList{"--help"} << "Usage: keldro-drone-controller";
        QTest::newRow("-h") << QStringList{"-h"} << "--version";
        QTest::newRow("--version") << QStringList{"--version"} << "keldro-drone-controller " KELDRO_VERSION "\n";
        QTest::newRow("-V after a file name") << QStringList{"lesson.kdr", "-V"} << "keldro-drone-controller ";
    }

    void answers_without_a_display() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A platform that does not exist: building the application object would abort the program.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        process.setProcessEnvironment(environment);
        process.start(program_path, arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // Windows ends the lines on the console with a carriage return too.
        const QString output = QString::fromUtf8(process.readAllStandardOutput()).replace(u"\r\n"_s, u"\n"_s);
        QVERIFY2(output.contains(expected), qPrintable(output));
    }

    // The program loads the file and so lists it first in Open Recent, which it keeps in the user's settings:
    // here a settings place of the test's own (on Windows the user's entry, lent and put back).
    void loads_the_list_file_it_is_given() {
        QTemporaryDir place;
        QVERIFY(place.isValid());
        const QString list = place.filePath(QStringLiteral("lesson3.kdr"));
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version='1.0' encoding='utf-8'?>\r\n<drone_commands><command><cmd>takeoff</cmd>"
                   "<wait>7.0</wait><desc>Takeoff</desc></command></drone_commands>");
        file.close();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), place.filePath(QStringLiteral("config")));
        // A state folder of its own: no list a window of the user's left is offered before the file loads.
        environment.insert(QStringLiteral("XDG_STATE_HOME"), place.filePath(QStringLiteral("state")));
        // A channel of its own: a window the user has open would otherwise be handed the file.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), place.path());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(place.path());
#ifdef Q_OS_WIN
        // Windows keeps the user's settings in the registry: the test lends the entry and puts it back.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, u"KELDRO"_s, u"keldro-drone-controller"_s);
        const QVariant users_recent_files = settings.value(u"recent_files"_s);
        const auto put_back = qScopeGuard([&] {
            if (users_recent_files.isValid())
                settings.setValue(u"recent_files"_s, users_recent_files);
            else
                settings.remove(u"recent_files"_s);
        });
        settings.remove(u"recent_files"_s);
        settings.sync();
#else
        QSettings settings(place.filePath(u"config/KELDRO/keldro-drone-controller.conf"_s), QSettings::IniFormat);
#endif
        const auto recent_files = [&] {
            settings.sync();
            return settings.value(u"recent_files"_s).toStringList();
        };
        process.start(program_path, {u"lesson3.kdr"_s}); // relative to where it starts
        QVERIFY(process.waitForStarted(30000));
        QTRY_COMPARE_WITH_TIMEOUT(recent_files(), QStringList{list}, 30000);
        // Killed: a window on the offscreen platform of Windows has no window for a close request to reach.
        process.kill();
        QVERIFY(process.waitForFinished(30000));
    }
};

QTEST_GUILESS_MAIN(TestProgramArguments)
#include "test_program_arguments.moc"
