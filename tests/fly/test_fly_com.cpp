#include "coding/command_file.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString program_path = QStringLiteral(KELDRO_FLY_PATH);

// The COM port on which a controller simulator answers (under Wine, COM5 mapped to the simulator's
// pseudo-terminal). The flights are skipped when none is named.
QString simulator_port() {
    return qEnvironmentVariable("KELDRO_SIM_COM_PORT");
}

} // namespace

// keldro-fly flying a saved list through a COM port: the Windows serial backend end to end.
class TestFlyCom : public QObject {
    Q_OBJECT

private slots:
    void flies_over_a_com_port_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("simulator") << simulator_port() << 0
                                   << QStringList{u"RX: battery 100%"_s, u"RX: instruction good!"_s, u"DONE"_s};
        QTest::newRow("no such port") << u"COM250"_s << 2 << QStringList{u"COM250"_s};
    }

    void flies_over_a_com_port() {
        QFETCH(QString, port);
        QFETCH(int, exit_code);
        QFETCH(QStringList, said);
        if (simulator_port().isEmpty())
            QSKIP("no controller simulator on a COM port (KELDRO_SIM_COM_PORT)");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString list = dir.filePath(u"lesson.kdr"_s);
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(write_command_file({{u"battery?"_s, 0.1, u"Battery"_s}, {u"funled"_s, 0.1, u"LED"_s}}));
        file.close();

        QProcess process;
        process.start(program_path, {u"--port"_s, port, u"--lang"_s, u"EN"_s, list});
        QVERIFY(process.waitForFinished(60000));
        const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == exit_code, qPrintable(output));
        for (const QString& words : said)
            QVERIFY2(output.contains(words), qPrintable(words + u" not in:\n"_s + output));
    }
};

QTEST_GUILESS_MAIN(TestFlyCom)
#include "test_fly_com.moc"
