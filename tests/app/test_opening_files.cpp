/*
 * Checks the ways to open a command list file: Load, Open Recent, the command line and a drop on
 * the window. The central test runs one set of cases through each way and expects the same list,
 * log line, title, box and question from them. Others follow the Open Recent menu across harnesses
 * that share a settings file, send drags that must be refused, and test the choice of a file from
 * the program's arguments. Helpers set the path the harness's dialogs will return before they
 * trigger an action, and drops are sent as Qt events. A drop is loaded only after it has ended, so
 * tests with drops must let the event loop run before they look at the result.
 */
#include "tests/support/controller_harness.h"

#include "app/application.h"
#include "coding/recent_files.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The log line is Korean even where the harness shows English labels such as "1. Takeoff".
const QString loaded_prefix = u"XML 불러오기 완료: "_s;

// Replaces what the file held, which one test uses to spoil a file that is already in the menu.
bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A list file of the given commands, each with a wait of 1.5 s.
QByteArray list_file(const QList<QByteArray>& commands) {
    // The commands go in unescaped, so they must not contain characters special to XML such as "<"
    // or "&".
    QByteArray body;
    for (const QByteArray& cmd : commands)
        body += "<command><cmd>" + cmd + "</cmd><wait>1.5</wait><desc>x</desc></command>";
    return "<?xml version='1.0' encoding='utf-8'?>\r\n<drone_commands>" + body + "</drone_commands>";
}

// Gives the stored command words, such as "takeoff", not the labels the list shows, such as "1.
// Takeoff".
QStringList commands_of(const ControllerHarness& h) {
    QStringList commands;
    for (const QueueItem& item : h.controller->command_list().items())
        commands.append(item.cmd);
    return commands;
}

QMenu* recent_menu(const ControllerHarness& h) {
    return h.widget<QMenu>(u"recent_menu"_s);
}

// The files Open Recent lists, top to bottom.
QStringList recent_entries(const ControllerHarness& h) {
    QStringList paths;
    for (QAction* action : recent_menu(h)->actions()) {
        if (!action->data().toString().isEmpty())
            paths.append(action->data().toString());
    }
    return paths;
}

// Returns right after the trigger, because opening the file changes the menu and the remaining
// actions may no longer be valid. QFAIL marks the test as failed but leaves only this helper, so
// the caller goes on.
void choose_recent(const ControllerHarness& h, const QString& path) {
    for (QAction* action : recent_menu(h)->actions()) {
        if (action->data().toString() == path) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(u"not in Open Recent: "_s + path));
}

// The path must be set before the trigger, since the save asks the dialogs for it while trigger()
// runs. load_from does the same for opening.
void save_to(ControllerHarness& h, const QString& path) {
    h.dialogs->next_save_path = path;
    h.widget<QAction>(u"save_action"_s)->trigger();
}

void load_from(ControllerHarness& h, const QString& path) {
    h.dialogs->next_open_path = path;
    h.widget<QAction>(u"load_action"_s)->trigger();
}

// The caller owns the data and must keep it until the drop is over, because the drag events hold
// only a plain pointer to it.
std::unique_ptr<QMimeData> urls_of(const QList<QUrl>& urls) {
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(urls);
    return mime;
}

// Drags the data onto the widget and drops it there when the window takes it, as a file manager does;
// true when the window took the drag.
bool drag_and_drop(QWidget* target, const QMimeData* mime, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
    // The point is in the target's own coordinates. The events go out in the order of a real drag,
    // enter, move, drop, and a refusal ends the sequence as it would for the operator.
    const QPoint centre = target->rect().center();
    QDragEnterEvent enter(centre, actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(centre, actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(centre), actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The drop must be taken as a copy even where a move is offered too: a move would tell the
    // source that it may remove its file.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

} // namespace

// Opening a command list without the Load dialog: Open Recent, a file named on the command line, a file
// dropped on the window. Each loads as File ▸ Load does.
class TestOpeningFiles : public QObject {
    Q_OBJECT

private:
    // Holds files that the tests only read. It is a member so that the data functions can build
    // paths in it; tests that change files make a directory of their own.
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    // Opens the file the way named; a drop is taken by the window, then loaded once the drop has ended.
    void open_by(ControllerHarness& h, const QString& way, const QString& file) {
        // The names are those of the data rows. The command line way passes the program name along
        // with the file, so the choice of the argument is tested as well. A QVERIFY that fails in
        // here leaves this helper, not the test.
        if (way == u"Load")
            load_from(h, file);
        else if (way == u"Open Recent")
            choose_recent(h, file);
        else if (way == u"command line")
            h.controller->open_list_file(list_file_argument({u"keldro-drone-controller"_s, file}));
        else if (way == u"drop on the log")
            QVERIFY(drag_and_drop(h.widget<QPlainTextEdit>(u"log_display"_s)->viewport(),
                                  urls_of({QUrl::fromLocalFile(file)}).get()));
        else if (way == u"drop on a button")
            QVERIFY(drag_and_drop(h.button(u"takeoff_btn"_s), urls_of({QUrl::fromLocalFile(file)}).get()));
        // Waits for one of the three possible outcomes: the log line, a box or the unsaved
        // question. constLast() needs a log that is not empty, which connecting beforehand
        // provides.
        if (way.startsWith(u"drop"))
            QTRY_VERIFY(h.log_messages().constLast().startsWith(loaded_prefix) || !h.dialogs->boxes.isEmpty() ||
                        !h.dialogs->unsaved_questions.isEmpty());
    }

private slots:
    // Qt Test runs this once before the tests, so the shared files exist when the first one
    // starts.
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(write_file(path(u"lesson1.kdr"_s), list_file({"takeoff", "land"})));
        QVERIFY(write_file(path(u"lesson2.kdr"_s), list_file({"start", "off"})));
        QVERIFY(write_file(path(u"notes.txt"_s), "takeoff"));
    }

    // Every way loads the file with Load's log line and remembers it; a refused file shows Load's box and leaves
    // the list; over unsaved changes the same question comes first, and its Cancel keeps the list.
    void each_way_opens_as_load_does_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("case_name"); // "loads", "refused", "unsaved, cancel", "unsaved, discard"
        // Five ways times four cases make 20 rows, named for example "Load, refused".
        for (const char* way : {"Load", "Open Recent", "command line", "drop on the log", "drop on a button"}) {
            for (const char* case_name : {"loads", "refused", "unsaved, cancel", "unsaved, discard"})
                QTest::addRow("%s, %s", way, case_name) << QString::fromLatin1(way) << QString::fromLatin1(case_name);
        }
    }
    void each_way_opens_as_load_does() {
        QFETCH(QString, way);
        QFETCH(QString, case_name);
        QTemporaryDir place;
        QVERIFY(place.isValid());
        const QString file = place.filePath(u"lesson.kdr"_s);
        QVERIFY(write_file(file, list_file({"takeoff", "land"})));
        ControllerHarness h;
        // Open Recent can only offer a file that was opened before. The list is cleared afterwards
        // so that this way starts as empty as the others.
        if (way == u"Open Recent") {
            load_from(h, file); // puts it in the menu
            h.controller->clear_queue();
        }
        // Spoiled only now, after the load above: a file broken from the start would be refused
        // there and would not get into the menu. The text breaks off before its closing tags.
        if (case_name == u"refused")
            QVERIFY(write_file(file, "<drone_commands><command><cmd>land</cmd>"));
        QVERIFY(h.connect_sim());
        h.click(u"mode_que_btn"_s);
        // In queue mode this adds one INTERNAL_DELAY item, the list that must still be there after
        // a refusal or a Cancel.
        h.click(u"hover_btn"_s);
        const bool unsaved = case_name.startsWith(u"unsaved");
        // Saving leaves the list without unsaved changes, so no question may come up in the
        // "loads" and "refused" cases.
        if (!unsaved)
            save_to(h, place.filePath(u"kept.kdr"_s));
        // Set to discard even where no question is expected; the count of questions below shows
        // whether one was asked.
        h.dialogs->next_unsaved_choice =
            case_name == u"unsaved, cancel" ? Dialogs::UnsavedChoice::cancel : Dialogs::UnsavedChoice::discard;
        // Taken after the setup, so that mid(log_before.size()) leaves just the lines that opening
        // the file added.
        const QStringList log_before = h.log_messages();
        const QString title_before = h.window->windowTitle();
        QVERIFY(h.dialogs->boxes.isEmpty());

        open_by(h, way, file);

        QCOMPARE(h.dialogs->unsaved_questions.size(), unsaved ? 1 : 0);
        if (case_name == u"loads" || case_name == u"unsaved, discard") {
            QCOMPARE(commands_of(h), (QStringList{u"takeoff"_s, u"land"_s}));
            QCOMPARE(h.list_lines(), (QStringList{u"1. Takeoff"_s, u"2. Land"_s}));
            QCOMPARE(h.log_messages().mid(log_before.size()), QStringList{loaded_prefix + u"lesson.kdr"_s});
            QVERIFY(h.dialogs->boxes.isEmpty());
            QCOMPARE(h.window->windowTitle(), u"lesson.kdr[*] — KELDRO Drone Controller"_s);
            // value(0) gives an empty string for an empty menu, so the test fails instead of
            // crashing.
            QCOMPARE(recent_entries(h).value(0), file);
            return;
        }
        // Only "refused" and "unsaved, cancel" get here; both must leave list, log and title
        // untouched, and only the refusal shows a box.
        QCOMPARE(commands_of(h), QStringList{u"INTERNAL_DELAY"_s});
        QCOMPARE(h.log_messages(), log_before);
        QCOMPARE(h.window->windowTitle(), title_before);
        QCOMPARE(h.dialogs->boxes.size(), case_name == u"refused" ? 1 : 0);
        if (case_name == u"refused") {
            QCOMPARE(h.dialogs->boxes[0].title, u"Error"_s);
            QVERIFY2(h.dialogs->boxes[0].text.startsWith(u"불러오기 실패: line "_s),
                     qPrintable(h.dialogs->boxes[0].text));
        }
    }

    // Most recent first, each file once, at most eight, kept across runs in the settings store.
    void recent_files_keep_their_order_across_runs() {
        QTemporaryDir place;
        QVERIFY(place.isValid());
        ControllerOptions options = ControllerHarness::fast_options();
        // The three harnesses below share this file and nothing else, so what the later ones know
        // must have come from it.
        options.settings_path = place.filePath(u"settings.ini"_s);
        const auto file = [&](int n) { return place.filePath(u"list%1.kdr"_s.arg(n)); };
        {
            // The block ends this harness before the next one starts, as one run of the program
            // ends before another.
            ControllerHarness h(options);
            QCOMPARE(recent_entries(h), QStringList{});
            QVERIFY(!h.widget<QAction>(u"recent_none_action"_s)->text().isEmpty());
            QVERIFY(h.widget<QAction>(u"recent_none_action"_s)->isVisible());
            // With nothing to clear, the clear entry is there but disabled.
            QVERIFY(!h.widget<QAction>(u"recent_clear_action"_s)->isEnabled());
            QVERIFY(h.connect_sim());
            h.click(u"mode_que_btn"_s);
            h.click(u"land_btn"_s);
            // Ten saves into eight places: list1 and list2 drop out and list10 stands on top.
            for (int n = 1; n <= 10; ++n)
                save_to(h, file(n));
            QCOMPARE(recent_entries(h),
                     (QStringList{file(10), file(9), file(8), file(7), file(6), file(5), file(4), file(3)}));
            // From 10 9 8 7 6 5 4 3, loading 5 gives 5 10 9 8 7 6 4 3, choosing 8 gives 8 5 10 9 7
            // 6 4 3, and saving 9 gives 9 8 5 10 7 6 4 3. A file used again moves to the top and
            // is not listed twice.
            load_from(h, file(5));
            choose_recent(h, file(8));
            save_to(h, file(9));
            QVERIFY(h.dialogs->boxes.isEmpty());
            QVERIFY(!h.widget<QAction>(u"recent_none_action"_s)->isVisible());
        }
        const QStringList expected{file(9), file(8), file(5), file(10), file(7), file(6), file(4), file(3)};
        {
            ControllerHarness h(options);
            QCOMPARE(recent_entries(h), expected);
            QCOMPARE(h.controller->recent_files(), expected);
            QVERIFY(recent_menu(h)->actions().constFirst()->text().endsWith(u"list9.kdr"_s));
            h.widget<QAction>(u"recent_clear_action"_s)->trigger();
            QCOMPARE(recent_entries(h), QStringList{});
            QVERIFY(h.widget<QAction>(u"recent_none_action"_s)->isVisible());
        }
        // A third run shows that clearing was stored too, not just done on screen.
        ControllerHarness h(options);
        QCOMPARE(recent_entries(h), QStringList{});
    }

    // A file that has gone is refused as Load refuses it and leaves the menu; the others stay.
    void a_missing_recent_file_is_refused_and_dropped() {
        QTemporaryDir place;
        QVERIFY(place.isValid());
        const QString gone = place.filePath(u"gone.kdr"_s);
        const QString kept = place.filePath(u"kept.kdr"_s);
        QVERIFY(write_file(gone, list_file({"takeoff"})));
        QVERIFY(write_file(kept, list_file({"land"})));
        ControllerOptions options = ControllerHarness::fast_options();
        options.settings_path = place.filePath(u"settings.ini"_s);
        {
            ControllerHarness h(options);
            // The order matters: "gone" is loaded first, so the list on screen comes from "kept"
            // and must survive the refusal of the other.
            load_from(h, gone);
            load_from(h, kept);
            QCOMPARE(recent_entries(h), (QStringList{kept, gone}));
            QVERIFY(QFile::remove(gone));

            choose_recent(h, gone);
            QCOMPARE(h.dialogs->boxes.size(), 1);
            QCOMPARE(h.dialogs->boxes[0].kind, u"error"_s);
            QVERIFY(h.dialogs->boxes[0].text.startsWith(u"불러오기 실패: "_s));
            QCOMPARE(commands_of(h), QStringList{u"land"_s});
            QCOMPARE(recent_entries(h), QStringList{kept});
        }
        ControllerHarness h(options);
        // The removal has to reach the settings as well, or the entry would return with the next
        // run.
        QCOMPARE(recent_entries(h), QStringList{kept});
    }

    // A path in a menu entry is text: an "&" in it is shown, not taken as the entry's key.
    void a_recent_entry_shows_the_path_as_it_is() {
        QTemporaryDir place;
        QVERIFY(place.isValid());
        const QString file = place.filePath(u"Kim & Lee.kdr"_s);
        QVERIFY(write_file(file, list_file({"land"})));
        ControllerHarness h;
        load_from(h, file);
        QAction* entry = recent_menu(h)->actions().constFirst();
        QCOMPARE(entry->data().toString(), file);
        // The "&1" in front makes the digit the entry's key and stays single. In the path the sign
        // is doubled, so "Kim & Lee.kdr" becomes "Kim && Lee.kdr", which the menu draws with one
        // "&".
        QCOMPARE(entry->text(), u"&1 "_s + QDir::toNativeSeparators(file).replace(u"&"_s, u"&&"_s));
    }

    // What is not a single local .kdr file is not taken: the drag is refused and nothing is loaded.
    void refused_drops_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::DropActions>("actions");
        const QUrl lesson = QUrl::fromLocalFile(dir.filePath(u"lesson1.kdr"_s));
        const Qt::DropActions copy_or_move = Qt::CopyAction | Qt::MoveAction;
        // Each row breaks one condition: a single file, the .kdr ending, a local path, a file
        // address rather than text, and a source that allows copying.
        QTest::newRow("two list files") << QList<QUrl>{lesson, QUrl::fromLocalFile(dir.filePath(u"lesson2.kdr"_s))}
                                        << QString() << copy_or_move;
        QTest::newRow("a text file") << QList<QUrl>{QUrl::fromLocalFile(dir.filePath(u"notes.txt"_s))} << QString()
                                     << copy_or_move;
        QTest::newRow("a web address") << QList<QUrl>{QUrl(u"https://www.keldro.com/lesson1.kdr"_s)} << QString()
                                       << copy_or_move;
        QTest::newRow("the path as text") << QList<QUrl>{} << dir.filePath(u"lesson1.kdr"_s) << copy_or_move;
        QTest::newRow("a move only") << QList<QUrl>{lesson} << QString() << Qt::DropActions(Qt::MoveAction);
    }
    void refused_drops() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(Qt::DropActions, actions);
        ControllerHarness h;
        h.controller->log(u"before"_s);
        auto mime = std::make_unique<QMimeData>();
        // Without setUrls() the row that gives the path as text carries text and nothing else.
        if (!urls.isEmpty())
            mime->setUrls(urls);
        if (!text.isEmpty())
            mime->setText(text);

        // Tried on a button, on the list and on the central widget, since the refusal must not
        // depend on what lies under the pointer.
        for (const QString& target : {u"takeoff_btn"_s, u"que_listbox"_s, u"central_widget"_s})
            QVERIFY2(!drag_and_drop(h.widget(target), mime.get(), actions), qPrintable(target));
        // A drop that was taken would load only later. Running the posted tasks first keeps the
        // checks below from passing merely because they came too early.
        QVERIFY(h.run_posted_tasks());
        QCOMPARE(h.controller->command_list().size(), 0);
        QCOMPARE(h.log_messages(), QStringList{u"before"_s});
        QVERIFY(h.dialogs->boxes.isEmpty());
        QCOMPARE(recent_entries(h), QStringList{});
    }

    // The first argument is the program itself and does not count. An empty result means that no
    // file was named.
    void the_list_file_among_the_arguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        const QString program = u"keldro-drone-controller"_s;
        QTest::newRow("none") << QStringList{program} << QString();
        QTest::newRow("a file") << QStringList{program, u"lesson3.kdr"_s} << u"lesson3.kdr"_s;
        // An argument that starts with a dash is passed over, and a path with a space stays whole.
        QTest::newRow("after an option") << QStringList{program, u"--verbose"_s, u"/tmp/a b.kdr"_s}
                                         << u"/tmp/a b.kdr"_s;
        QTest::newRow("the first of two") << QStringList{program, u"one.kdr"_s, u"two.kdr"_s} << u"one.kdr"_s;
        // After "--" a dash no longer marks an option, so "-lesson.kdr" counts as a file.
        QTest::newRow("after --, a name like an option")
            << QStringList{program, u"--"_s, u"-lesson.kdr"_s} << u"-lesson.kdr"_s;
        // A file address is turned into a plain path and its %20 into a space.
        QTest::newRow("a file address") << QStringList{program, u"file:///home/kim/lesson%203.kdr"_s}
                                        << u"/home/kim/lesson 3.kdr"_s;
        QTest::newRow("only options") << QStringList{program, u"-x"_s, u"--y"_s} << QString();
    }
    void the_list_file_among_the_arguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QCOMPARE(list_file_argument(arguments), file);
    }
};

QTEST_MAIN(TestOpeningFiles)
#include "test_opening_files.moc"
