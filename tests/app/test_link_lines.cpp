#include "tests/support/controller_harness.h"

#include "i18n/language_table.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

ControllerOptions options_in(const QString& code) {
    ControllerOptions options = ControllerHarness::fast_options();
    options.locale_name = code.toLower();
    return options;
}

void add_language_rows() {
    QTest::addColumn<QString>("code");
    for (const QString& code : language_codes())
        QTest::newRow(qPrintable(code)) << code;
}

} // namespace

// What the log says about the link in the language in use: the operator's Disconnect and a command the controller
// did not answer in time. (A failed connect: test_port_entry; the controller unplugged: test_controller_faults.)
class TestLinkLines : public QObject {
    Q_OBJECT

private slots:
    void the_operators_disconnect_leaves_one_line_data() { add_language_rows(); }
    void the_operators_disconnect_leaves_one_line() {
        QFETCH(QString, code);
        ControllerHarness h(options_in(code));
        QVERIFY(h.connect_sim());
        const QStringList before = h.log_messages();

        h.click(u"conn_btn"_s);

        QVERIFY(!h.controller->is_connected());
        QCOMPARE(h.log_messages().mid(before.size()),
                 QStringList{language_table()[code][u"conn_closed"_s].arg(h.sim->device_path())});
        QVERIFY(h.dialogs->boxes.isEmpty());
    }

    // Each command that got no answer leaves one line naming it, besides the box; a wrong answer has its RX line
    // and no such line.
    void a_command_without_an_answer_leaves_one_line_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("mode");   // "rc": two presses; "run": a run of two lines
        QTest::addColumn<QString>("answer"); // what the controller answers to up and down; "" = nothing
        QTest::addColumn<int>("lines");
        QTest::newRow("RC mode, English") << u"EN"_s << u"rc"_s << QString() << 2;
        QTest::newRow("RC mode, Korean") << u"KO"_s << u"rc"_s << QString() << 2;
        QTest::newRow("RC mode, wrong answer") << u"EN"_s << u"rc"_s << u"instruction bad!"_s << 0;
        QTest::newRow("run, Japanese") << u"JA"_s << u"run"_s << QString() << 1;
        QTest::newRow("run, Vietnamese") << u"VI"_s << u"run"_s << QString() << 1;
        QTest::newRow("run, Chinese, wrong answer") << u"ZH"_s << u"run"_s << u"instruction bad!"_s << 0;
    }
    void a_command_without_an_answer_leaves_one_line() {
        QFETCH(QString, code);
        QFETCH(QString, mode);
        QFETCH(QString, answer);
        QFETCH(int, lines);
        ControllerHarness h(options_in(code));
        QVERIFY(h.connect_sim());
        h.sim->set_reply_override([answer](const QString& command) -> std::optional<SimReply> {
            if (command.startsWith(u"up "_s) || command.startsWith(u"down "_s))
                return answer.isEmpty() ? SimReply::none() : SimReply::line(answer);
            return std::nullopt;
        });

        if (mode == u"rc"_s) {
            h.click(u"up_btn"_s);
            QVERIFY(h.wait_until_idle());
            h.click(u"down_btn"_s);
        } else {
            h.click(u"mode_que_btn"_s);
            h.click(u"up_btn"_s);
            h.click(u"down_btn"_s);
            h.click(u"run_que_btn"_s);
            QVERIFY(h.controller->session().run_in_progress());
        }
        QVERIFY(h.wait_until_idle());

        const TextTable& d = language_table()[code];
        const QString up_line = d[u"no_answer"_s].arg(u"up 120 1000"_s);
        const QString down_line = d[u"no_answer"_s].arg(u"down 200 1000"_s);
        const QStringList messages = h.log_messages();
        QCOMPARE(messages.count(up_line), lines > 0 ? 1 : 0);
        QCOMPARE(messages.count(down_line), lines > 1 ? 1 : 0);
        if (lines > 0) // right after the command's own line
            QCOMPARE(messages.at(messages.indexOf(up_line) - 1), d[u"send"_s] + u": up 120 1000"_s);
        QCOMPARE(h.dialogs->count(u"error"_s), mode == u"rc"_s ? 2 : 1); // the run ends at the first refusal
    }
};

QTEST_MAIN(TestLinkLines)
#include "test_link_lines.moc"
