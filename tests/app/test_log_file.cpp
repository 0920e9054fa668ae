/*
 * Checks that Save Log puts the activity log on disk as UTF-8 text, and that a cancelled or failed
 * save changes nothing. A test fills the log of a ControllerHarness, names a path for the save
 * dialog, triggers the action, then compares the bytes on disk, the boxes shown and the log
 * itself. The harness's dialogs record what they are asked; one test swaps in the real ones and
 * answers them through ModalAnswerer.
 */
#include "tests/support/controller_harness.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/modal_answerer.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A path that cannot be opened reads as empty, just like an empty file. In the failed-save rows
// without an older file both readings are empty, so there the comparison of directory entries does
// the work.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The path is set before the trigger because the save asks for it while trigger() runs. An empty
// path plays the operator's Cancel.
void save_log_to(ControllerHarness& h, const QString& path) {
    h.dialogs->next_save_path = path;
    h.widget<QAction>(u"save_log_action"_s)->trigger();
}

// The file's text, or a note of what is wrong with its bytes.
QString utf8_text(const QByteArray& bytes) {
    // Looked for first because the decoder drops a leading byte-order mark silently, so the
    // decoded text could not show it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return u"(a byte-order mark)"_s;
    // decode() does its work only when the result becomes a QString, so hasError() is asked after
    // that.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? u"(not UTF-8)"_s : text;
}

// The name is exact to the minute: 14:07:05 and 14:07:59 both end in -1407.txt.
QString suggested_name_at(const QDateTime& time) {
    return u"keldro-log-"_s + time.toString(u"yyyy-MM-dd-HHmm"_s) + u".txt"_s;
}

} // namespace

// File ▸ Save Log: the activity log as a text file, written whole or not at all.
class TestLogFile : public QObject {
    Q_OBJECT

private slots:
    // One line per logged line with the time stamps the view shows, in UTF-8; what the operator typed into the
    // view is not part of the log.
    void writes_the_logged_lines() {
        QTemporaryDir place;
        QVERIFY(place.isValid());
        ControllerOptions options = ControllerHarness::fast_options();
        options.locale_name = u"ko_KR"_s;
        ControllerHarness h(options);
        QVERIFY(h.connect_sim());
        h.click(u"takeoff_btn"_s);
        QVERIFY(h.wait_until_idle());
        // The line break makes this message two lines in the view but one in the file, so 6 lines
        // shown become 5 saved.
        h.controller->log(u"첫 줄\n둘째 줄"_s, LogTag::error);
        auto* view = h.widget<QPlainTextEdit>(u"log_display"_s);
        view->moveCursor(QTextCursor::End);
        view->insertPlainText(u" typed by the operator"_s);
        const QStringList shown = h.log_lines();
        QCOMPARE(shown.size(), 6); // two welcome lines, TX, RX, and the message of two lines

        const QString path = place.filePath(u"class.txt"_s);
        save_log_to(h, path);
        QVERIFY(h.dialogs->boxes.isEmpty());
        const QString text = utf8_text(read_file(path));
        QVERIFY2(text.endsWith(u'\n'), qPrintable(text));
        // The final line break is cut off first; split() would otherwise give an empty sixth
        // element.
        const QStringList lines = text.chopped(1).split(u'\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.mid(0, 4), shown.mid(0, 4));
        QVERIFY(lines[2].contains(u"전송: takeoff"_s));
        const QRegularExpression stamped(uR"(^\[\d\d:\d\d:\d\d\] 첫 줄 둘째 줄$)"_s);
        QVERIFY2(stamped.match(lines[4]).hasMatch(), qPrintable(lines[4]));
        QVERIFY(!text.contains(u"typed by the operator"_s));
        QCOMPARE(h.log_messages().constLast(), u"로그 저장 완료: class.txt"_s);

        // A second save holds the line that told of the first.
        save_log_to(h, path);
        QCOMPARE(utf8_text(read_file(path)).count(u'\n'), 6);
    }

    void suggests_a_name_with_the_date_and_time() {
        ControllerHarness h;
        h.controller->log(u"a line"_s);
        // The minute can turn during the save, so the name may match the time before or after it.
        const QDateTime before = QDateTime::currentDateTime();
        save_log_to(h, {}); // the operator cancels
        const QDateTime after = QDateTime::currentDateTime();

        const QString name = h.dialogs->suggested_name;
        QVERIFY2(QRegularExpression(uR"(^keldro-log-\d{4}-\d\d-\d\d-\d{4}\.txt$)"_s).match(name).hasMatch(),
                 qPrintable(name));
        QVERIFY2(name == suggested_name_at(before) || name == suggested_name_at(after), qPrintable(name));
        QCOMPARE(h.dialogs->file_filters, QStringList{u"Text Files (*.txt)"_s});
        QCOMPARE(h.dialogs->save_suffix, u"txt"_s);
        QVERIFY(h.dialogs->boxes.isEmpty());
        QCOMPARE(h.log_messages(), QStringList{u"a line"_s});
    }

    // The real save dialog shows the proposed name in its file name field, ready to take or change.
    void the_real_save_dialog_proposes_the_name() {
        QTemporaryDir place;
        QVERIFY(place.isValid());
        ControllerOptions options = ControllerHarness::fast_options();
        options.dialogs = std::make_shared<Dialogs>();
        ControllerHarness h(options);
        h.controller->log(u"a line"_s);
        QString proposed;
        QStringList filters;
        // Has to stand ready before the trigger, which returns only once the modal dialog is
        // closed.
        ModalAnswerer answer({[&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            filters = dialog->nameFilters();
            auto* name_edit = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
            QVERIFY(name_edit);
            proposed = name_edit->text();
            // The full path keeps the file inside the temporary directory instead of the dialog's
            // current one.
            name_edit->setText(place.filePath(proposed));
            // QFileDialog declares accept() protected; through QDialog it is public, and the
            // virtual call still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        }});
        const QDateTime before = QDateTime::currentDateTime();
        h.widget<QAction>(u"save_log_action"_s)->trigger();
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(answer.answered, 1);
        QVERIFY2(proposed == suggested_name_at(before) || proposed == suggested_name_at(after), qPrintable(proposed));
        QCOMPARE(filters, QStringList{u"Text Files (*.txt)"_s});
        QCOMPARE(utf8_text(read_file(place.filePath(proposed))), h.log_lines().constFirst() + u'\n');
    }

    // Whatever way the write fails, a box tells why, the file there before stays as it was and the log keeps
    // every line, ready for the next try.
    void a_failed_save_loses_nothing_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("disk_fills");
        QTest::newRow("directory does not exist") << u"missing/class.txt"_s << false;
        QTest::newRow("a directory in the way") << u"in-the-way.txt"_s << false;
        // The only row with an older file at the target, so the one that shows its content
        // surviving.
        QTest::newRow("disk fills while writing") << u"older.txt"_s << true;
    }
    void a_failed_save_loses_nothing() {
        QFETCH(QString, target);
        QFETCH(bool, disk_fills);
        QTemporaryDir place;
        QVERIFY(place.isValid());
        QVERIFY(QDir(place.path()).mkdir(u"in-the-way.txt"_s));
        QVERIFY(write_file(place.filePath(u"older.txt"_s), "[09:00:00] the log of an earlier class\n"));
        ControllerHarness h;
        // With its stamp and line break a line takes 65 or 66 bytes, so 60 lines make about 3950
        // bytes and the 1024-byte limit strikes part way through.
        for (int i = 0; i < 60; ++i)
            h.controller->log(u"line %1 of a long lesson, long enough to fill the disk"_s.arg(i));
        const QString path = place.filePath(target);
        const QByteArray file_before = read_file(path);
        // Compared again after the failure, so a temporary file left behind would show up.
        const QStringList entries_before = QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList log_before = h.log_lines();

        {
            // Held in an optional so that only one row sets the limit, and in its own block so
            // that the later good save is free of it.
            std::optional<FileSizeLimit> limit;
            if (disk_fills)
                limit.emplace(1024); // the log is about 4 KB
            save_log_to(h, path);
        }

        QCOMPARE(h.dialogs->boxes.size(), 1);
        QCOMPARE(h.dialogs->boxes[0].kind, u"error"_s);
        QCOMPARE(h.dialogs->boxes[0].title, u"Error"_s);
        // The reason must be present and must not be Qt's default error string, which would mean
        // that the real cause was lost.
        const QRegularExpression failure(uR"(^저장 실패: (?!Unknown error)\S.*$)"_s);
        QVERIFY2(failure.match(h.dialogs->boxes[0].text).hasMatch(), qPrintable(h.dialogs->boxes[0].text));
        QCOMPARE(read_file(path), file_before);
        QCOMPARE(QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries_before);
        QCOMPARE(h.log_lines(), log_before);

        const QString good = place.filePath(u"good.txt"_s);
        save_log_to(h, good);
        // Still the one box from the failure: the good save adds none.
        QCOMPARE(h.dialogs->boxes.size(), 1);
        QCOMPARE(utf8_text(read_file(good)), log_before.join(u'\n') + u'\n');
    }
};

QTEST_MAIN(TestLogFile)
#include "test_log_file.moc"
