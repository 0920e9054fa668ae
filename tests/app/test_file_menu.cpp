#include "tests/support/controller_harness.h"
#ifndef Q_OS_WIN
#include "tests/support/file_size_limit.h"
#endif
#include "tests/support/modal_answerer.h"
#include "tests/support/window_keys.h"

#include "i18n/language_table.h"
#include "window/activity_log_view.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <bit>
#include <csignal>
#include <cstdint>
#include <optional>

namespace {

const QString file_filter = QStringLiteral("KELDRO Coding Save Files (*.kdr)");
const QByteArray declaration = "<?xml version='1.0' encoding='utf-8'?>\r\n";
const QString saved_prefix = QStringLiteral("XML 저장 완료: ");
const QString loaded_prefix = QStringLiteral("XML 불러오기 완료: ");

// Every button that adds to the list in Coding mode, in the order the tests press them.
const QStringList list_buttons = {
    QStringLiteral("start_btn"),   QStringLiteral("stop_btn"),  QStringLiteral("takeoff_btn"),
    QStringLiteral("land_btn"),    QStringLiteral("up_btn"),    QStringLiteral("down_btn"),
    QStringLiteral("ccw_btn"),     QStringLiteral("cw_btn"),    QStringLiteral("forward_btn"),
    QStringLiteral("back_btn"),    QStringLiteral("left_btn"),  QStringLiteral("right_btn"),
    QStringLiteral("speed_btn"),   QStringLiteral("hover_btn"), QStringLiteral("headless_btn"),
    QStringLiteral("battery_btn"), QStringLiteral("led_btn"),   QStringLiteral("gyro_btn"),
    QStringLiteral("bind_btn"),
};

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray command(const QByteArray& cmd, const QByteArray& wait, const QByteArray& desc) {
    return "<command><cmd>" + cmd + "</cmd><wait>" + wait + "</wait><desc>" + desc + "</desc></command>";
}

QByteArray file_of(const QByteArray& commands) {
    return declaration + "<drone_commands>" + commands + "</drone_commands>";
}

// Nested entities that would expand to 10^9 copies of "lol".
QByteArray billion_laughs() {
    QByteArray doc = "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol0 'lol'>";
    for (int level = 1; level <= 9; ++level) {
        doc += "<!ENTITY lol" + QByteArray::number(level) + " '";
        for (int i = 0; i < 10; ++i)
            doc += "&lol" + QByteArray::number(level - 1) + ';';
        doc += "'>";
    }
    return doc + "]><drone_commands>" + command("&lol9;", "1.0", "x") + "</drone_commands>";
}

bool same_items(const QList<QueueItem>& a, const QList<QueueItem>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].cmd != b[i].cmd || a[i].desc != b[i].desc ||
            std::bit_cast<std::uint64_t>(a[i].wait) != std::bit_cast<std::uint64_t>(b[i].wait))
            return false;
    }
    return true;
}

QByteArray describe(const QList<QueueItem>& items) {
    QStringList parts;
    for (const QueueItem& item : items)
        parts << QStringLiteral("{%1 | %2 | %3}").arg(item.cmd).arg(item.wait, 0, 'g', 17).arg(item.desc);
    return parts.join(u", ").toUtf8();
}

// The table key whose text a loaded command shows; empty for a command whose description is kept.
QString description_key(const QString& cmd) {
    if (cmd == QStringLiteral("INTERNAL_DELAY"))
        return QStringLiteral("hover");
    if (cmd.startsWith(QStringLiteral("speed")))
        return QStringLiteral("speed");
    static const QHash<QString, QString> renamed = {{QStringLiteral("mapping_start"), QStringLiteral("bind")},
                                                    {QStringLiteral("funled"), QStringLiteral("led")},
                                                    {QStringLiteral("gyroreset"), QStringLiteral("gyro")},
                                                    {QStringLiteral("battery?"), QStringLiteral("battery")}};
    if (renamed.contains(cmd))
        return renamed.value(cmd);
    if (cmd == QStringLiteral("off"))
        return {};
    return cmd.section(u' ', 0, 0);
}

QColor last_log_color(ControllerHarness& h) {
    auto* log = h.widget<QPlainTextEdit>(QStringLiteral("log_display"));
    return log->document()->lastBlock().begin().fragment().charFormat().foreground().color();
}

} // namespace

// File ▸ Save and File ▸ Load through the window: the dialogs, the boxes, the log lines and the list.
class TestFileMenu : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    static void trigger(ControllerHarness& h, const char* action) {
        h.widget<QAction>(QString::fromLatin1(action))->trigger();
    }
    static void save_to(ControllerHarness& h, const QString& path) {
        h.dialogs->next_save_path = path;
        trigger(h, "save_action");
    }
    // Chooses the file in File ▸ Load.
    static void load_from(ControllerHarness& h, const QString& path) {
        h.dialogs->next_open_path = path;
        trigger(h, "load_action");
    }
#ifndef Q_OS_WIN
    // A named pipe: reading it waits until something writes it, so a load can be held in the middle.
    QString make_pipe(const QString& name) const {
        const QString pipe = path(name);
        return ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0 ? pipe : QString();
    }
#endif
    static void choose_language(ControllerHarness& h, const QString& code) {
        h.widget<QAction>(QStringLiteral("lang_") + code.toLower())->trigger();
    }

    // Connects and switches to Coding mode, where presses build the list.
    static void start_coding(ControllerHarness& h) {
        QVERIFY(h.connect_sim());
        h.click(QStringLiteral("mode_que_btn"));
        QVERIFY(!h.controller->session().is_rc_mode());
    }
    static void type_parameter(ControllerHarness& h, const char* entry_name, const QString& value) {
        auto* entry = h.widget<QLineEdit>(QString::fromLatin1(entry_name));
        entry->setText(value);
        QTest::keyClick(entry, Qt::Key_Return);
    }
    // Types the path into the dialog's file name field, as a person would.
    static void type_file_name(QFileDialog* dialog, const QString& path) {
        auto* name_edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name_edit);
        name_edit->setText(path);
    }
    static QString last_log_line(ControllerHarness& h) {
        return h.log_lines().value(h.log_lines().size() - 1);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
    }

    void saving_an_empty_list_only_warns() {
        ControllerHarness h;
        save_to(h, path(QStringLiteral("empty.kdr")));
        QCOMPARE(h.dialogs->boxes.size(), 1);
        QCOMPARE(h.dialogs->boxes[0].kind, QStringLiteral("warning"));
        QCOMPARE(h.dialogs->boxes[0].title, QStringLiteral("Warning"));
        QCOMPARE(h.dialogs->boxes[0].text, QStringLiteral("저장할 데이터가 없습니다."));
        QVERIFY(h.dialogs->file_filters.isEmpty()); // no dialog opened
        QVERIFY(!QFile::exists(path(QStringLiteral("empty.kdr"))));
        QVERIFY(h.log_lines().isEmpty());
    }

    void cancelled_dialogs_change_nothing() {
        ControllerHarness h;
        start_coding(h);
        h.click(QStringLiteral("takeoff_btn"));
        const QStringList log_before = h.log_lines();
        const QStringList lines_before = h.list_lines();

        save_to(h, QString());
        QCOMPARE(h.dialogs->file_filters, QStringList{file_filter});
        load_from(h, QString());
        QCOMPARE(h.dialogs->file_filters, QStringList({file_filter, file_filter}));

        QVERIFY(h.dialogs->boxes.isEmpty());
        QCOMPARE(h.log_lines(), log_before);
        QCOMPARE(h.list_lines(), lines_before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{});
    }

    void saves_a_two_item_list_exactly_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("English") << QStringLiteral("EN")
                                 << file_of(command("takeoff", "7.0", "Takeoff") + command("up 120 1000", "1.0", "Up"));
        QTest::newRow("Korean") << QStringLiteral("KO")
                                << file_of(command("takeoff", "7.0", "이륙") + command("up 120 1000", "1.0", "상승"));
        QTest::newRow("Vietnamese") << QStringLiteral("VI")
                                    << file_of(command("takeoff", "7.0", "Cất cánh") +
                                               command("up 120 1000", "1.0", "Lên"));
    }
    void saves_a_two_item_list_exactly() {
        QFETCH(QString, code);
        QFETCH(QByteArray, bytes);
        ControllerHarness h;
        choose_language(h, code);
        start_coding(h);
        h.click(QStringLiteral("takeoff_btn"));
        h.click(QStringLiteral("up_btn"));
        const QString target = path(QStringLiteral("two-%1.kdr").arg(code));
        QVERIFY(write_file(target, "an older list that the save replaces"));

        save_to(h, target);
        QCOMPARE(read_file(target), bytes);
        QCOMPARE(h.dialogs->file_filters, QStringList{file_filter});
        QCOMPARE(h.dialogs->save_suffix, QStringLiteral("kdr"));
        QVERIFY(h.dialogs->boxes.isEmpty());
        QVERIFY2(
            last_log_line(h).endsWith(QStringLiteral("] ") + saved_prefix + QStringLiteral("two-%1.kdr").arg(code)),
            qPrintable(last_log_line(h)));
        QCOMPARE(last_log_color(h), log_tag_color(LogTag::ok));
        QCOMPARE(h.list_lines().size(), 2);
    }

    // Whatever way a save fails, the box tells why, and the file and the list stay as they were.
    void a_failed_save_changes_nothing_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("disk_fills");
        QTest::addColumn<bool>("read_only");
        QTest::newRow("directory does not exist") << QStringLiteral("missing/list.kdr") << false << false;
        QTest::newRow("a directory in the way") << QStringLiteral("in-the-way.kdr") << false << false;
#ifndef Q_OS_WIN // a folder's permissions and a process's file size limit are POSIX's
        QTest::newRow("read-only directory") << QStringLiteral("locked/list.kdr") << false << true;
        // The write stops part-way, after the old file's size: only a write beside the old file keeps it.
        QTest::newRow("disk fills while writing") << QStringLiteral("kept.kdr") << true << false;
#endif
    }
    void a_failed_save_changes_nothing() {
        QFETCH(QString, target);
        QFETCH(bool, disk_fills);
        QFETCH(bool, read_only);
#ifndef Q_OS_WIN
        if (read_only && geteuid() == 0)
            QSKIP("the superuser writes into read-only directories");
#endif
        QTemporaryDir place;
        QVERIFY(place.isValid());
        QVERIFY(QDir(place.path()).mkdir(QStringLiteral("in-the-way.kdr")));
        QVERIFY(QDir(place.path()).mkdir(QStringLiteral("locked")));
        QVERIFY(write_file(place.filePath(QStringLiteral("locked/list.kdr")), "the list saved before"));
        QVERIFY(QFile::setPermissions(place.filePath(QStringLiteral("locked")),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const auto unlock = qScopeGuard([&] {
            QFile::setPermissions(place.filePath(QStringLiteral("locked")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        ControllerHarness h;
        start_coding(h);
        h.click(QStringLiteral("takeoff_btn"));
        h.click(QStringLiteral("up_btn"));
        const QString full_path = place.filePath(target);
        if (disk_fills) {
            save_to(h, full_path); // the older file, about 200 bytes
            QCOMPARE(h.dialogs->boxes.size(), 0);
            for (int i = 0; i < 60; ++i)
                h.click(QStringLiteral("land_btn"));
        }
        const QByteArray file_before = read_file(full_path);
        const QString parent = QFileInfo(full_path).absolutePath();
        const QStringList entries_before = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList lines_before = h.list_lines();
        const QList<QueueItem> items_before = h.controller->command_list().items();
        const QStringList log_before = h.log_lines();

        {
#ifndef Q_OS_WIN
            std::optional<FileSizeLimit> limit;
            if (disk_fills)
                limit.emplace(2048); // the new file is about 5 KB
#endif
            save_to(h, full_path);
        }

        QCOMPARE(h.dialogs->boxes.size(), 1);
        QCOMPARE(h.dialogs->boxes[0].kind, QStringLiteral("error"));
        QCOMPARE(h.dialogs->boxes[0].title, QStringLiteral("Error"));
        const QRegularExpression failure(QStringLiteral(R"(^저장 실패: (?!Unknown error)\S.*$)"));
        QVERIFY2(failure.match(h.dialogs->boxes[0].text).hasMatch(), qPrintable(h.dialogs->boxes[0].text));
        QCOMPARE(read_file(full_path), file_before);
        QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries_before);
        QCOMPARE(h.list_lines(), lines_before);
        QVERIFY(same_items(h.controller->command_list().items(), items_before));
        QCOMPARE(h.log_lines(), log_before);

        // The program stays usable: the next save to a good place works.
        save_to(h, place.filePath(QStringLiteral("good.kdr")));
        QCOMPARE(h.dialogs->boxes.size(), 1);
        QVERIFY(read_file(place.filePath(QStringLiteral("good.kdr"))).startsWith(declaration));
    }

    // Every command the buttons make comes back with its command and wait; the descriptions come back in the
    // language in use when loading, and the stop button's "OFF" stays.
    void round_trips_every_button_data() {
        QTest::addColumn<QString>("built_in");
        QTest::addColumn<QString>("loaded_in");
        for (const QString& built_in : language_codes()) {
            for (const QString& loaded_in : language_codes())
                QTest::addRow("%s to %s", qPrintable(built_in), qPrintable(loaded_in)) << built_in << loaded_in;
        }
    }
    void round_trips_every_button() {
        QFETCH(QString, built_in);
        QFETCH(QString, loaded_in);
        ControllerHarness h;
        choose_language(h, built_in);
        start_coding(h);
        type_parameter(h, "power_entry", QStringLiteral("333"));
        type_parameter(h, "time_entry", QStringLiteral("1234"));
        for (const QString& name : list_buttons)
            h.click(name);
        const QList<QueueItem> built = h.controller->command_list().items();
        QCOMPARE(built.size(), list_buttons.size());
        QCOMPARE(built[4].cmd, QStringLiteral("up 199 1234"));

        const QString file = path(QStringLiteral("all-%1-%2.kdr").arg(built_in, loaded_in));
        save_to(h, file);
        QVERIFY(read_file(file).contains("<desc>" + language_table()[built_in]["takeoff"].toUtf8() + "</desc>"));

        choose_language(h, loaded_in);
        const QStringList lines_in_new_language = h.list_lines();
        h.click(QStringLiteral("clear_que_btn"));
        QVERIFY(h.list_lines().isEmpty());

        load_from(h, file);
        QVERIFY(h.dialogs->boxes.isEmpty());
        const QList<QueueItem> loaded = h.controller->command_list().items();
        QCOMPARE(loaded.size(), built.size());
        const TextTable& d = language_table()[loaded_in];
        for (qsizetype i = 0; i < built.size(); ++i) {
            QCOMPARE(loaded[i].cmd, built[i].cmd);
            QCOMPARE(std::bit_cast<std::uint64_t>(loaded[i].wait), std::bit_cast<std::uint64_t>(built[i].wait));
            const QString key = description_key(built[i].cmd);
            QCOMPARE(loaded[i].desc, key.isEmpty() ? QStringLiteral("OFF") : d[key]);
        }
        QCOMPARE(h.list_lines(), lines_in_new_language);
        QVERIFY(last_log_line(h).endsWith(loaded_prefix + QFileInfo(file).fileName()));
        QCOMPARE(last_log_color(h), log_tag_color(LogTag::ok));
    }

    // Reading is lenient: any root, anything beside the commands, children in any order, waits with blanks.
    void loads_a_hand_made_file_and_writes_it_back_plainly() {
        ControllerHarness h;
        start_coding(h);
        h.click(QStringLiteral("land_btn"));
        h.click(QStringLiteral("land_btn"));
        h.widget<QListWidget>(QStringLiteral("que_listbox"))->item(0)->setSelected(true);
        h.list_view()->highlight_que_item(1);

        const QString hand_made = path(QStringLiteral("hand-made.kdr"));
        QVERIFY(write_file(hand_made,
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!-- written by hand -->\n"
                           "<program author=\"someone\">\n"
                           "  <meta><command><cmd>land</cmd></command></meta>\n"
                           "  <command><desc>anything</desc><wait> 2 </wait><cmd>takeoff</cmd>"
                           "<note>x</note></command>\n"
                           "  <command><cmd>off</cmd><extra/><wait>0.5</wait><desc>Off &amp; &lt;on&gt;</desc>"
                           "<desc>second</desc></command>\n"
                           "  <command><wait>1e0</wait><cmd>up 120 1000</cmd><desc>climb</desc></command>\n"
                           "</program>\n"));
        load_from(h, hand_made);
        QVERIFY(h.dialogs->boxes.isEmpty());
        QCOMPARE(h.list_lines(), QStringList({QStringLiteral("1. Takeoff"), QStringLiteral("2. Off & <on>"),
                                              QStringLiteral("3. Up (120, 1000ms)")}));
        QVERIFY(h.widget<QListWidget>(QStringLiteral("que_listbox"))->selectedItems().isEmpty());
        QVERIFY(h.highlighted_lines().isEmpty());
        QVERIFY(last_log_line(h).endsWith(QStringLiteral("] ") + loaded_prefix + QStringLiteral("hand-made.kdr")));
        QVERIFY(!h.controller->session().is_rc_mode()); // loading keeps the mode and the connection
        QVERIFY(h.controller->is_connected());

        h.click(QStringLiteral("land_btn")); // the numbering goes on after the loaded lines
        QCOMPARE(h.list_lines().value(3), QStringLiteral("4. Land"));

        const QString written = path(QStringLiteral("written-back.kdr"));
        save_to(h, written);
        QCOMPARE(read_file(written),
                 file_of(command("takeoff", "2.0", "Takeoff") + command("off", "0.5", "Off &amp; &lt;on&gt;") +
                         command("up 120 1000", "1.0", "Up") + command("land", "1.5", "Land")));
    }

    void a_refused_file_leaves_the_list_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // a pattern for what follows "불러오기 실패: "
        const QByteArray good = command("land", "1.5", "Land");
        const QString xml_error = QStringLiteral(R"(line \d+, column \d+: .+)");
        QTest::newRow("malformed") << "malformed.kdr" << file_of(good + "<command><cmd>land</cmd>") << xml_error;
        QTest::newRow("not XML at all") << "text.kdr" << QByteArray("takeoff 7.0 Takeoff") << xml_error;
        QTest::newRow("missing desc") << "no-desc.kdr"
                                      << file_of(good + "<command><cmd>land</cmd><wait>1.5</wait></command>")
                                      << QStringLiteral("command 2 has no desc");
        QTest::newRow("bad wait") << "bad-wait.kdr" << file_of(command("land", "soon", "Land"))
                                  << QStringLiteral("command 1: wait is not a number");
        QTest::newRow("empty cmd") << "empty-cmd.kdr" << file_of(good + command("", "1.0", "x"))
                                   << QStringLiteral("command 2 has an empty cmd");
        QTest::newRow("two commands in one cmd")
            << "two-in-one.kdr" << file_of(good + command("takeoff&#13;land", "7.0", "Takeoff"))
            << QStringLiteral(R"(command 2: cmd "takeoff\\rland" holds the control character U\+000D)");
        QTest::newRow("larger than the limit")
            << "large.kdr" << file_of(good + "<!--" + QByteArray(4 * 1024 * 1024, '-').replace("--", "- ") + "-->")
            << QStringLiteral("the file is larger than 256 KiB, the limit for a command list");
        QByteArray many_attributes = "<command";
        for (int i = 0; i < 20'000; ++i)
            many_attributes += " a" + QByteArray::number(i) + "=''";
        QTest::newRow("20,000 attributes")
            << "attributes.kdr"
            << file_of(many_attributes + "><cmd>land</cmd><wait>1.5</wait><desc>Land</desc></command>")
            << QStringLiteral("line 2: <command> has more than 16 attributes");
        QTest::newRow("entity bomb") << "bomb.kdr" << billion_laughs()
                                     << QStringLiteral("entity declarations are not accepted");
        QTest::newRow("external entity") << "external.kdr"
                                         << QByteArray("<!DOCTYPE r [<!ENTITY p SYSTEM 'file:///etc/hostname'>]><r>" +
                                                       command("&p;", "1", "x") + "</r>")
                                         << QStringLiteral("entity declarations are not accepted");
        QTest::newRow("no such file") << "" << QByteArray() << QStringLiteral(".+");
        QTest::newRow("a directory") << "." << QByteArray() << QStringLiteral(".+");
    }
    void a_refused_file_leaves_the_list() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QString file = name.isEmpty() ? path(QStringLiteral("no-such-file.kdr")) : path(name);
        if (!bytes.isEmpty())
            QVERIFY(write_file(file, bytes));

        ControllerHarness h;
        start_coding(h);
        h.click(QStringLiteral("takeoff_btn"));
        h.click(QStringLiteral("stop_btn"));
        h.widget<QListWidget>(QStringLiteral("que_listbox"))->item(1)->setSelected(true);
        const QStringList lines_before = h.list_lines();
        const QList<QueueItem> items_before = h.controller->command_list().items();
        const QStringList log_before = h.log_lines();

        load_from(h, file);
        QCOMPARE(h.dialogs->boxes.size(), 1);
        QCOMPARE(h.dialogs->boxes[0].kind, QStringLiteral("error"));
        QCOMPARE(h.dialogs->boxes[0].title, QStringLiteral("Error"));
        const QRegularExpression failure(
            QRegularExpression::anchoredPattern(QStringLiteral("불러오기 실패: ") + reason));
        QVERIFY2(failure.match(h.dialogs->boxes[0].text).hasMatch(), qPrintable(h.dialogs->boxes[0].text));
        QCOMPARE(h.list_lines(), lines_before);
        QVERIFY(same_items(h.controller->command_list().items(), items_before));
        QCOMPARE(h.widget<QListWidget>(QStringLiteral("que_listbox"))->selectedItems().size(), 1);
        QCOMPARE(h.log_lines(), log_before);

        h.click(QStringLiteral("land_btn")); // inserted after the selected line, as before the load
        QCOMPARE(h.list_lines().value(2), QStringLiteral("3. Land"));
    }

    void a_file_without_commands_loads_as_an_empty_list() {
        ControllerHarness h;
        start_coding(h);
        h.click(QStringLiteral("takeoff_btn"));
        h.click(QStringLiteral("land_btn"));
        const QString file = path(QStringLiteral("nothing.kdr"));
        QVERIFY(write_file(file, "<?xml version='1.0'?><drone_commands><note>empty</note></drone_commands>"));

        load_from(h, file);
        QVERIFY(h.dialogs->boxes.isEmpty());
        QVERIFY(h.list_lines().isEmpty());
        QVERIFY(h.controller->command_list().items().isEmpty());
        QVERIFY(last_log_line(h).endsWith(QStringLiteral("] ") + loaded_prefix + QStringLiteral("nothing.kdr")));
        h.click(QStringLiteral("up_btn"));
        QCOMPARE(h.list_lines(), QStringList{QStringLiteral("1. Up (120, 1000ms)")});
    }

#ifndef Q_OS_WIN // a named pipe is POSIX's
    // A pipe or a device could keep the reader waiting for ever: only regular files are read.
    void a_pipe_is_refused_without_waiting() {
        ControllerHarness h;
        start_coding(h);
        h.click(QStringLiteral("takeoff_btn"));
        const QString pipe = make_pipe(QStringLiteral("slow.kdr"));
        QVERIFY(!pipe.isEmpty());
        load_from(h, pipe);
        QCOMPARE(h.dialogs->boxes.size(), 1);
        QCOMPARE(h.dialogs->boxes[0].text, QStringLiteral("불러오기 실패: not a regular file"));
        QCOMPARE(h.list_lines(), QStringList{QStringLiteral("1. Takeoff")});
    }
#endif

    void during_a_run_load_does_nothing_and_save_works() {
        ControllerHarness h;
        start_coding(h);
        h.click(QStringLiteral("takeoff_btn"));
        h.click(QStringLiteral("up_btn"));
        const QString other = path(QStringLiteral("other.kdr"));
        QVERIFY(write_file(other, file_of(command("land", "1.5", "Land"))));
#ifndef Q_OS_WIN
        h.sim->queue_reply(SimReply::line(QStringLiteral("instruction good!"), std::chrono::milliseconds(200)));
#endif

        auto* load = h.widget<QAction>(QStringLiteral("load_action"));
        QAction* recent = h.widget<QMenu>(QStringLiteral("recent_menu"))->menuAction();
        QVERIFY(load->isEnabled());
        QVERIFY(recent->isEnabled());

        h.click(QStringLiteral("run_que_btn"));
        QVERIFY(h.controller->session().run_in_progress());
        QVERIFY(!load->isEnabled()); // shown as what it is: nothing to do now
        QVERIFY(!recent->isEnabled());
        load_from(h, other);
        QVERIFY(h.dialogs->file_filters.isEmpty()); // no dialog
        const QString during = path(QStringLiteral("during-run.kdr"));
        save_to(h, during);
        QVERIFY(h.controller->session().run_in_progress());

        QCOMPARE(read_file(during),
                 file_of(command("takeoff", "7.0", "Takeoff") + command("up 120 1000", "1.0", "Up")));
        QVERIFY(h.log_text().contains(saved_prefix + QStringLiteral("during-run.kdr")));
        QVERIFY(h.wait_until_idle());
        QVERIFY(load->isEnabled());
        QVERIFY(recent->isEnabled());
        QVERIFY(h.dialogs->boxes.isEmpty());
        QCOMPARE(h.list_lines(), QStringList({QStringLiteral("1. Takeoff"), QStringLiteral("2. Up (120, 1000ms)")}));
        QCOMPARE(h.received(), QStringList({QStringLiteral("takeoff"), QStringLiteral("up 120 1000")}));
    }

    // Ctrl+S and Ctrl+O open Save and Load wherever the focus is in the window, and the menu shows them. Once the
    // title names a file, saved or loaded, Save proposes that file in its folder: saving again is Enter.
    void ctrl_s_saves_and_ctrl_o_loads_data() {
        QTest::addColumn<QString>("focused");
        QTest::newRow("list") << QStringLiteral("que_listbox");
        QTest::newRow("port entry") << QStringLiteral("port_entry");
        QTest::newRow("log") << QStringLiteral("log_display");
    }
    void ctrl_s_saves_and_ctrl_o_loads() {
        QFETCH(QString, focused);
        ControllerHarness h;
        QCOMPARE(h.widget<QAction>(QStringLiteral("save_action"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(h.widget<QAction>(QStringLiteral("load_action"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        const QString lesson = path(QStringLiteral("lesson-%1.kdr").arg(focused.left(3)));
        QVERIFY(write_file(lesson, file_of(command("takeoff", "7.0", "Takeoff") + command("land", "1.5", "Land"))));
        QWidget* target = h.widget(focused);
        focus(h.window.get(), target);

        h.dialogs->next_open_path = lesson;
        press(h.window.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(h.dialogs->file_filters, QStringList{file_filter});
        QCOMPARE(h.list_lines(), QStringList({QStringLiteral("1. Takeoff"), QStringLiteral("2. Land")}));

        QFile::remove(lesson);
        target->setFocus();
        h.dialogs->next_save_path = lesson;
        press(h.window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(h.dialogs->file_filters, QStringList({file_filter, file_filter}));
        QCOMPARE(h.dialogs->suggested_name, QFileInfo(lesson).absoluteFilePath());
        QVERIFY(QFile::exists(lesson));
        QVERIFY(h.dialogs->boxes.isEmpty());
    }

    // The real save dialog opens in the folder of the file the title names, with its name filled in: Enter and
    // the dialog's own question whether to replace it save over it.
    void the_real_save_dialog_proposes_the_titled_file() {
        ControllerOptions options = ControllerHarness::fast_options();
        options.dialogs = std::make_shared<Dialogs>();
        ControllerHarness h(options);
        start_coding(h);
        QTemporaryDir place;
        QVERIFY(place.isValid());
        const QString lesson = place.filePath(QStringLiteral("lesson.kdr"));
        QVERIFY(write_file(lesson, file_of(command("takeoff", "7.0", "Takeoff"))));
        h.controller->open_list_file(lesson);
        h.click(QStringLiteral("land_btn"));

        QString folder, name;
        bool asked_to_replace = false;
        ModalAnswerer answers({[&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            folder = dialog->directory().absolutePath();
            auto* name_edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name_edit);
            name = name_edit->text();
            // The question opens inside the key press; this answerer's own poll waits until the press returns.
            QTimer replace;
            QObject::connect(&replace, &QTimer::timeout, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    asked_to_replace = true;
                    box->button(QMessageBox::Yes)->click();
                }
            });
            replace.start(10);
            QTest::keyClick(name_edit, Qt::Key_Return);
        }});
        trigger(h, "save_action");

        QCOMPARE(answers.answered, 1);
        QCOMPARE(folder, QDir(place.path()).absolutePath());
        QCOMPARE(name, QStringLiteral("lesson.kdr"));
        QVERIFY(asked_to_replace);
        QCOMPARE(read_file(lesson), file_of(command("takeoff", "7.0", "Takeoff") + command("land", "1.5", "Land")));
    }

    // The program's own dialogs, answered headless: the real warning box of an empty list, the real save dialog
    // that adds the suffix, the real open dialog, and the real error box of a refusal.
    void the_real_dialogs_save_load_and_refuse() {
        ControllerOptions options = ControllerHarness::fast_options();
        options.dialogs = std::make_shared<Dialogs>();
        ControllerHarness h(options);
        start_coding(h);
        QMessageBox::Icon warning_icon = QMessageBox::NoIcon;
        QString warning_title, warning_text;
        ModalAnswerer warning_answer({[&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            warning_icon = box->icon();
            warning_title = box->windowTitle();
            warning_text = box->text();
            box->accept();
        }});
        trigger(h, "save_action"); // the list is empty
        QCOMPARE(warning_answer.answered, 1);
        QCOMPARE(warning_icon, QMessageBox::Warning);
        QCOMPARE(warning_title, QStringLiteral("Warning"));
        QCOMPARE(warning_text, QStringLiteral("저장할 데이터가 없습니다."));

        h.click(QStringLiteral("takeoff_btn"));
        h.click(QStringLiteral("up_btn"));
        QTemporaryDir place;
        QVERIFY(place.isValid());

        QStringList seen_filters;
        QString seen_suffix;
        ModalAnswerer save_answer({[&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            seen_filters = dialog->nameFilters();
            seen_suffix = dialog->defaultSuffix();
            type_file_name(dialog, place.filePath(QStringLiteral("chosen")));
            static_cast<QDialog*>(dialog)->accept();
        }});
        trigger(h, "save_action");
        QCOMPARE(save_answer.answered, 1);
        QCOMPARE(seen_filters, QStringList{file_filter});
        QCOMPARE(seen_suffix, QStringLiteral("kdr"));
        const QString saved = place.filePath(QStringLiteral("chosen.kdr"));
        QCOMPARE(read_file(saved), file_of(command("takeoff", "7.0", "Takeoff") + command("up 120 1000", "1.0", "Up")));

        h.click(QStringLiteral("clear_que_btn"));
        const auto open_file = [](const QString& file) {
            return [file](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog);
                QCOMPARE(dialog->nameFilters(), QStringList{file_filter});
                QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
                type_file_name(dialog, file);
                static_cast<QDialog*>(dialog)->accept(); // presses the dialog's own button
            };
        };
        ModalAnswerer open_answer({open_file(saved)});
        trigger(h, "load_action");
        QCOMPARE(open_answer.answered, 1);
        QCOMPARE(h.list_lines(), QStringList({QStringLiteral("1. Takeoff"), QStringLiteral("2. Up (120, 1000ms)")}));

        const QString broken = place.filePath(QStringLiteral("broken.kdr"));
        QVERIFY(write_file(broken, "<drone_commands>"));
        QString box_title, box_text;
        QMessageBox::Icon box_icon = QMessageBox::NoIcon;
        ModalAnswerer broken_answers({open_file(broken), [&](QWidget* modal) {
                                          auto* box = qobject_cast<QMessageBox*>(modal);
                                          QVERIFY(box);
                                          box_title = box->windowTitle();
                                          box_text = box->text();
                                          box_icon = box->icon();
                                          box->accept();
                                      }});
        trigger(h, "load_action");
        QCOMPARE(broken_answers.answered, 2);
        QCOMPARE(box_title, QStringLiteral("Error"));
        QCOMPARE(box_icon, QMessageBox::Critical);
        QVERIFY2(box_text.startsWith(QStringLiteral("불러오기 실패: line ")), qPrintable(box_text));
        QCOMPARE(h.list_lines().size(), 2);
    }
};

QTEST_MAIN(TestFileMenu)
#include "test_file_menu.moc"
