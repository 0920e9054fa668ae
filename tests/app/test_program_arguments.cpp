#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace {

const QString program_path = QStringLiteral(KELDRO_DRONE_CONTROLLER_PATH);

} // namespace

// --help and --version answer on the terminal and end the program before a window exists: they work where
// no display can be opened, which is where manual pages are made from them.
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
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(output.contains(expected), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestProgramArguments)
#include "test_program_arguments.moc"
