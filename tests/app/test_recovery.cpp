#include "app/recovery_copy.h"
#include "coding/command_file.h"
#include "tests/support/controller_harness.h"
#ifndef Q_OS_WIN
#include "tests/support/file_size_limit.h"
#endif

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QList<QueueItem> two_lines{{u"takeoff"_s, 7.0, u"Takeoff"_s}, {u"up 120 1000"_s, 1.0, u"Up"_s}};

QStringList copies_in(const QString& folder) {
    return QDir(folder).entryList({u"*.kdr"_s}, QDir::Files);
}

QStringList commands_of(const QList<QueueItem>& items) {
    QStringList commands;
    for (const QueueItem& item : items)
        commands.append(item.cmd);
    return commands;
}

QList<QueueItem> lines_of(const QString& path) {
    const CommandFileContents contents = read_command_file_at(path);
    return contents.ok ? contents.items : QList<QueueItem>{};
}

// A copy that a window which ended left: its list, and its info file when written is valid.
void plant_copy(const QString& folder, const QString& id, const QList<QueueItem>& items, const QDateTime& written,
                const QString& source_file = {}) {
    QVERIFY(QDir().mkpath(folder));
    QFile list(QDir(folder).filePath(id + u".kdr"_s));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(write_command_file(items));
    QFile info(QDir(folder).filePath(id + u".info"_s));
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.write(QJsonDocument(QJsonObject{{u"written"_s, written.toString(Qt::ISODateWithMs)}, {u"file"_s, source_file}})
                   .toJson());
}

ControllerOptions options_with(const QString& recovery_folder, std::chrono::milliseconds delay = 20ms) {
    ControllerOptions options = ControllerHarness::fast_options();
    options.recovery_folder = recovery_folder;
    options.recovery_delay = delay;
    return options;
}

// Connects to the practice controller and presses takeoff and up in Coding mode: a list of two lines.
void build_list(ControllerHarness& h) {
    QVERIFY(h.connect_sim());
    h.click(u"mode_que_btn"_s);
    h.click(u"takeoff_btn"_s);
    h.click(u"up_btn"_s);
    QCOMPARE(h.controller->command_list().size(), 2);
}

} // namespace

// An unsaved command list survives the program's end: a copy is kept a moment after each change, at once when
// the program is being ended, and gone when the list is saved, discarded or emptied; the next start offers it.
class TestRecovery : public QObject {
    Q_OBJECT

    QTemporaryDir place;
    int folder_number = 0;
    QString new_folder() { return place.filePath(u"recovery-%1"_s.arg(++folder_number)); }

private slots:
    void initTestCase() { QVERIFY(place.isValid()); }

    // ---- The keeper alone ----

    void a_change_is_written_after_the_delay() {
        const QString folder = new_folder();
        std::optional<RecoverableList> list = RecoverableList{two_lines, u"/lists/lesson3.kdr"_s};
        RecoveryCopy copy(folder, 30ms, [&] { return list; });
        copy.list_changed();
        QVERIFY(!QFile::exists(copy.list_path())); // not at each press
        QTRY_VERIFY(QFile::exists(copy.list_path()));
        QCOMPARE(lines_of(copy.list_path()), two_lines);
        // A later change is written over it.
        list->items.removeLast();
        copy.list_changed();
        QTRY_COMPARE(lines_of(copy.list_path()), two_lines.first(1));
        QCOMPARE(copies_in(folder).size(), 1);
        // Its window runs: no other window may take it.
        QVERIFY(claim_leftover_copies(folder).empty());
    }

    void the_copy_goes_when_nothing_is_unsaved_data() {
        QTest::addColumn<bool>("discarded"); // or the list saved, emptied or loaded
        QTest::newRow("nothing unsaved any more") << false;
        QTest::newRow("the changes discarded") << true;
    }
    void the_copy_goes_when_nothing_is_unsaved() {
        QFETCH(bool, discarded);
        const QString folder = new_folder();
        std::optional<RecoverableList> list = RecoverableList{two_lines, {}};
        RecoveryCopy copy(folder, 1h, [&] { return list; });
        copy.list_changed();
        copy.write_now(); // the program being ended does not wait
        QCOMPARE(lines_of(copy.list_path()), two_lines);
        copy.list_changed(); // a change that is due
        if (discarded) {
            copy.discard();
        } else {
            list.reset();
            copy.list_changed();
        }
        QVERIFY(copies_in(folder).isEmpty());
        QVERIFY(QDir(folder).entryList({u"*.info"_s}).isEmpty());
        copy.write_now(); // nothing is due any more
        QVERIFY(copies_in(folder).isEmpty());
    }

#ifndef Q_OS_WIN
    // Written whole or not at all: a copy that does not fit (a full disk) leaves the last one as it was.
    void a_failed_write_keeps_the_last_copy() {
        const QString folder = new_folder();
        RecoverableList list{two_lines, {}};
        RecoveryCopy copy(folder, 1h, [&] { return list; });
        copy.list_changed();
        copy.write_now();
        const QByteArray last = [&] {
            QFile file(copy.list_path());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        for (int i = 0; i < 60; ++i)
            list.items.append(two_lines[1]); // about 5 KB
        copy.list_changed();
        {
            const FileSizeLimit limit(2048);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^The recovery copy .* was not written: .+"_s));
            copy.write_now();
        }
        QFile file(copy.list_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), last);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3); // the copy, its info and lock
    }
#endif

    void two_windows_keep_two_copies() {
        const QString folder = new_folder();
        const QList<QueueItem> one_line = two_lines.first(1);
        auto first = std::make_unique<RecoveryCopy>(folder, 1h, [&] { return RecoverableList{two_lines, {}}; });
        RecoveryCopy second(folder, 1h, [&] { return RecoverableList{one_line, u"/lists/a.kdr"_s}; });
        first->list_changed();
        first->write_now();
        second.list_changed();
        second.write_now();
        QCOMPARE(copies_in(folder).size(), 2);
        QVERIFY(claim_leftover_copies(folder).empty());
        // The first window ends without settling its list: its copy stays, and only it is a leftover.
        const QString first_path = first->list_path();
        first.reset();
        std::vector<LeftoverCopy> leftovers = claim_leftover_copies(folder);
        QCOMPARE(leftovers.size(), size_t(1));
        QCOMPARE(leftovers[0].list_path, first_path);
        QCOMPARE(lines_of(leftovers[0].list_path), two_lines);
        QVERIFY(leftovers[0].source_file.isEmpty());
        // Claimed: a third window starting now does not offer it as well.
        QVERIFY(claim_leftover_copies(folder).empty());
        remove_leftover_copy(leftovers[0]);
        QCOMPARE(copies_in(folder), QStringList{QFileInfo(second.list_path()).fileName()});
    }

    // Newest first, by the time in its info file or, without one, by the file's own; a window that died without
    // a copy leaves a lock file that goes.
    void leftovers_come_newest_first() {
        const QString folder = new_folder();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        plant_copy(folder, u"list-11-1-1"_s, two_lines, now.addSecs(-7200), u"/lists/old.kdr"_s);
        plant_copy(folder, u"list-12-1-1"_s, two_lines, now.addSecs(-60));
        plant_copy(folder, u"list-13-1-1"_s, two_lines.first(1), {});
        QFile::remove(QDir(folder).filePath(u"list-13-1-1.info"_s));
        QFile no_info(QDir(folder).filePath(u"list-13-1-1.kdr"_s));
        QVERIFY(no_info.open(QIODevice::ReadWrite));
        QVERIFY(no_info.setFileTime(now.addSecs(-600), QFileDevice::FileModificationTime));
        no_info.close();
        QFile dead_lock(QDir(folder).filePath(u"list-14-1-1.lock"_s));
        QVERIFY(dead_lock.open(QIODevice::WriteOnly));
        dead_lock.write("999999999\nkeldro-drone-controller\n\n"); // no such process
        dead_lock.close();

        std::vector<LeftoverCopy> leftovers = claim_leftover_copies(folder);
        QCOMPARE(leftovers.size(), size_t(3));
        QCOMPARE(QFileInfo(leftovers[0].list_path).fileName(), u"list-12-1-1.kdr"_s);
        QCOMPARE(QFileInfo(leftovers[1].list_path).fileName(), u"list-13-1-1.kdr"_s);
        QCOMPARE(QFileInfo(leftovers[2].list_path).fileName(), u"list-11-1-1.kdr"_s);
        QCOMPARE(leftovers[2].source_file, u"/lists/old.kdr"_s);
        QCOMPARE(leftovers[0].written.toMSecsSinceEpoch(), now.addSecs(-60).toMSecsSinceEpoch());
        QVERIFY(!dead_lock.exists());
    }

    // ---- In the window ----

    void the_copy_follows_the_list_data() {
        QTest::addColumn<QString>("settle");
        QTest::newRow("saved") << u"save"_s;
        QTest::newRow("discarded on closing") << u"discard"_s;
        QTest::newRow("emptied") << u"clear"_s;
        QTest::newRow("another file loaded") << u"load"_s;
        QTest::newRow("undone") << u"undo"_s;
    }
    void the_copy_follows_the_list() {
        QFETCH(QString, settle);
        const QString folder = new_folder();
        ControllerHarness h(options_with(folder));
        build_list(h);
        QTRY_COMPARE(copies_in(folder).size(), 1);
        QTRY_COMPARE(lines_of(QDir(folder).filePath(copies_in(folder).constFirst())).size(), 2);
        const QString saved = place.filePath(u"saved-%1.kdr"_s.arg(folder_number));
        if (settle == u"save"_s) {
            h.dialogs->next_save_path = saved;
            h.controller->save_queue();
            QVERIFY(QFile::exists(saved));
        } else if (settle == u"discard"_s) {
            h.dialogs->next_unsaved_choice = Dialogs::UnsavedChoice::discard;
            h.window->show();
            QVERIFY(h.window->close());
        } else if (settle == u"clear"_s) {
            h.click(u"clear_que_btn"_s);
        } else if (settle == u"load"_s) {
            QFile file(saved);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(write_command_file(two_lines.first(1)));
            file.close();
            h.dialogs->next_open_path = saved;
            h.controller->load_queue();
            QCOMPARE(h.controller->command_list().size(), 1);
        } else {
            h.controller->undo();
            h.controller->undo();
        }
        QVERIFY(copies_in(folder).isEmpty());
        // A change after a save leads to a copy again.
        if (settle == u"save"_s) {
            h.click(u"land_btn"_s);
            QTRY_COMPARE(copies_in(folder).size(), 1);
            const std::vector<LeftoverCopy> none_while_running = claim_leftover_copies(folder);
            QVERIFY(none_while_running.empty());
        }
    }

    // A window ended while its list is unsaved: the next start offers the list with its time and file, in the
    // language in use; restore brings it back unsaved, discard removes it, later keeps it for another start.
    void the_next_start_offers_the_list_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("from_file");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("words"); // the restore button's
        const int restore = int(Dialogs::RecoveryChoice::restore);
        const int discard = int(Dialogs::RecoveryChoice::discard);
        const int later = int(Dialogs::RecoveryChoice::later);
        QTest::newRow("restored") << u"en_US"_s << false << restore << u"Restore"_s;
        QTest::newRow("restored, from a file, in Korean") << u"ko_KR"_s << true << restore << u"복구"_s;
        QTest::newRow("discarded") << u"en_US"_s << true << discard << u"Restore"_s;
        QTest::newRow("later") << u"vi_VN"_s << false << later << u"Khôi phục"_s;
    }
    void the_next_start_offers_the_list() {
        QFETCH(QString, locale);
        QFETCH(bool, from_file);
        QFETCH(int, answer);
        QFETCH(QString, words);
        const QString folder = new_folder();
        const QString source = place.filePath(u"lesson-%1.kdr"_s.arg(folder_number));
        QStringList commands;
        {
            ControllerHarness first(options_with(folder, 1h));
            build_list(first);
            if (from_file) {
                first.dialogs->next_save_path = source;
                first.controller->save_queue();
                first.click(u"land_btn"_s);
            }
            commands = commands_of(first.controller->command_list().items());
            first.controller->keep_recovery_copy_now(); // as the program does on SIGTERM
            QCOMPARE(copies_in(folder).size(), 1);
        }
        const QString old_copy = copies_in(folder).constFirst();

        ControllerOptions options = options_with(folder, 1h);
        options.locale_name = locale;
        ControllerHarness second(options);
        second.dialogs->next_recovery_choice = Dialogs::RecoveryChoice(answer);
        second.controller->offer_recovery_copies();
        QCOMPARE(second.dialogs->recovery_offers.size(), 1);
        const QString text = second.dialogs->recovery_offers[0].text;
        QVERIFY2(text.contains(QDateTime::currentDateTime().toString(u"yyyy-MM-dd"_s)), qPrintable(text));
        QCOMPARE(text.contains(QDir::toNativeSeparators(source)), from_file);
        QCOMPARE(second.dialogs->recovery_answers.restore, words);

        switch (Dialogs::RecoveryChoice(answer)) {
        case Dialogs::RecoveryChoice::restore: {
            // In the language in use, as a loaded list is.
            QCOMPARE(commands_of(second.controller->command_list().items()), commands);
            QVERIFY(second.list_lines().constFirst().contains(locale == u"ko_KR"_s ? u"이륙"_s : u"Takeoff"_s));
            QVERIFY(second.controller->has_unsaved_changes());
            QVERIFY(second.window->isWindowModified());
            QCOMPARE(second.window->windowTitle().startsWith(QFileInfo(source).fileName()), from_file);
            // The list moved to this window's copy.
            QCOMPARE(copies_in(folder).size(), 1);
            QVERIFY(copies_in(folder).constFirst() != old_copy);
            QCOMPARE(commands_of(lines_of(QDir(folder).filePath(copies_in(folder).constFirst()))), commands);
            // Save asks where, proposing the file it came from.
            second.dialogs->next_save_path.clear();
            second.controller->save_queue();
            QCOMPARE(second.dialogs->suggested_name, from_file ? QFileInfo(source).absoluteFilePath() : QString());
            break;
        }
        case Dialogs::RecoveryChoice::discard:
            QVERIFY(second.list_lines().isEmpty());
            QVERIFY(copies_in(folder).isEmpty());
            break;
        case Dialogs::RecoveryChoice::later: {
            QVERIFY(second.list_lines().isEmpty());
            QCOMPARE(copies_in(folder), QStringList{old_copy});
            ControllerHarness third(options_with(folder));
            third.controller->offer_recovery_copies();
            QCOMPARE(third.dialogs->recovery_offers.size(), 1);
            break;
        }
        }
    }

    // Several windows ended: the newest list is offered first; discarding it offers the next, restoring one
    // keeps the rest for another start. A window that still runs keeps its copy to itself.
    void several_leftovers_newest_first() {
        const QString folder = new_folder();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        plant_copy(folder, u"list-21-1-1"_s, two_lines, now.addSecs(-3600), u"/lists/older.kdr"_s);
        plant_copy(folder, u"list-22-1-1"_s, two_lines.first(1), now.addSecs(-60), u"/lists/newer.kdr"_s);
        ControllerHarness running(options_with(folder));
        build_list(running);
        QTRY_COMPARE(copies_in(folder).size(), 3);

        ControllerHarness second(options_with(folder));
        second.dialogs->next_recovery_choice = Dialogs::RecoveryChoice::discard;
        second.controller->offer_recovery_copies();
        QCOMPARE(second.dialogs->recovery_offers.size(), 2);
        QVERIFY(second.dialogs->recovery_offers[0].text.contains(QDir::toNativeSeparators(u"/lists/newer.kdr"_s)));
        QVERIFY(second.dialogs->recovery_offers[1].text.contains(QDir::toNativeSeparators(u"/lists/older.kdr"_s)));
        QCOMPARE(copies_in(folder).size(), 1); // the running window's

        plant_copy(folder, u"list-23-1-1"_s, two_lines, now.addSecs(-3600));
        plant_copy(folder, u"list-24-1-1"_s, two_lines.first(1), now.addSecs(-60));
        ControllerHarness third(options_with(folder, 1h));
        third.dialogs->next_recovery_choice = Dialogs::RecoveryChoice::restore;
        third.controller->offer_recovery_copies();
        QCOMPARE(third.dialogs->recovery_offers.size(), 1);
        QCOMPARE(third.controller->command_list().size(), 1);
        QVERIFY(QFile::exists(QDir(folder).filePath(u"list-23-1-1.kdr"_s)));
        QVERIFY(!QFile::exists(QDir(folder).filePath(u"list-24-1-1.kdr"_s)));
    }
};

QTEST_MAIN(TestRecovery)
#include "test_recovery.moc"
