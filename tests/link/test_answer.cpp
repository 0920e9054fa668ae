/*
 * Checks the handling of a controller's reply in three stages, each called on its own with plain
 * values: raw bytes to trimmed text, text to a verdict for the command it answers, and text to a
 * log line. Each slot ending in _data fills a table, and QTest runs the slot of the same name
 * without that suffix once per row. The fetched column names and types must match those the table
 * declares.
 */
#include "link/answer.h"

#include <QTest>

class AnswerTest : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void acceptance_data();
    void acceptance();
    void log_line_data();
    void log_line();
};

void AnswerTest::decode_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");

    QTest::newRow("CR LF ending") << QByteArray("instruction good!\r\n") << true << "instruction good!";
    QTest::newRow("blanks and tabs") << QByteArray(" \t instruction good! \t\n") << true << "instruction good!";
    QTest::newRow("inner blanks kept") << QByteArray("battery  80 %\n") << true << "battery  80 %";
    // Silence is a valid answer: no bytes give an empty string, not nullopt, so silence stays
    // distinct from bytes that are not UTF-8.
    QTest::newRow("nothing") << QByteArray() << true << "";
    QTest::newRow("only line end") << QByteArray("\r\n") << true << "";
    QTest::newRow("multi-byte text") << QByteArray("\xec\xa1\xb0\xec\xa2\x85\xea\xb8\xb0 ok\n") << true
                                     << QString::fromUtf8("\xec\xa1\xb0\xec\xa2\x85\xea\xb8\xb0 ok");
    // U+FEFF is not white space, so trimming leaves it, while a plain QString::fromUtf8 would drop
    // it and fail this row.
    QTest::newRow("byte order mark kept") << QByteArray("\xef\xbb\xbfok\n") << true << QString(QChar(0xfeff)) + "ok";
    QTest::newRow("invalid byte") << QByteArray("instruction \xff good!\n") << false << "";
    QTest::newRow("lone continuation byte") << QByteArray("\x80") << false << "";
    // EC opens a three-byte sequence and only A1 follows. The readable "ok " before it is not
    // salvaged: one bad sequence voids the whole answer.
    QTest::newRow("sequence cut at the end") << QByteArray("ok \xec\xa1") << false << "";
    // C0 AF would spell "/" (2F) in two bytes, and UTF-8 permits only the shortest form.
    QTest::newRow("overlong encoding") << QByteArray("\xc0\xaf\n") << false << "";
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80\n") << false << "";
}

void AnswerTest::decode() {
    QFETCH(QByteArray, raw);
    QFETCH(bool, valid);
    QFETCH(QString, text);

    const std::optional<QString> answer = decode_answer(raw);
    QCOMPARE(answer.has_value(), valid);
    // The text column is a filler in invalid rows; dereferencing the empty optional there would be
    // undefined.
    if (valid)
        QCOMPARE(*answer, text);
}

void AnswerTest::acceptance_data() {
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("good") << "takeoff"
                          << "instruction good!" << true;
    // The match is exact: letter case counts here, and the next three rows show that a missing or
    // an extra character counts too.
    QTest::newRow("capital I") << "takeoff"
                               << "Instruction good!" << false;
    QTest::newRow("all capitals") << "up 120 1000"
                                  << "INSTRUCTION GOOD!" << false;
    QTest::newRow("without exclamation mark") << "land"
                                              << "instruction good" << false;
    QTest::newRow("longer line") << "land"
                                 << "instruction good! again" << false;
    QTest::newRow("empty") << "emergency"
                           << "" << false;
    // The query has a rule of its own: even silence is accepted, whereas "emergency" with the same
    // empty answer is refused.
    QTest::newRow("battery, empty") << "battery?"
                                    << "" << true;
    QTest::newRow("battery, report") << "battery?"
                                     << "87%" << true;
    // Without the question mark the command falls under the ordinary rule, so a prefix test for
    // "battery" would be wrong.
    QTest::newRow("battery-like command") << "battery"
                                          << "87%" << false;
}

void AnswerTest::acceptance() {
    QFETCH(QString, cmd);
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    QCOMPARE(is_answer_accepted(cmd, answer), accepted);
}

void AnswerTest::log_line_data() {
    QTest::addColumn<QString>("recv");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("line");

    QTest::newRow("answer") << "RX"
                            << "instruction good!"
                            << "RX: instruction good!";
    QTest::newRow("other language") << QString::fromUtf8("\xec\x88\x98\xec\x8b\xa0") << "87%"
                                    << QString::fromUtf8("\xec\x88\x98\xec\x8b\xa0: 87%");
    // An empty answer yields an empty line, not a bare "RX: " prefix.
    QTest::newRow("empty answer") << "RX"
                                  << ""
                                  << "";
}

void AnswerTest::log_line() {
    QFETCH(QString, recv);
    QFETCH(QString, answer);
    QFETCH(QString, line);
    QCOMPARE(answer_log_line(recv, answer), line);
}

QTEST_GUILESS_MAIN(AnswerTest)
#include "test_answer.moc"
