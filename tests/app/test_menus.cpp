/*
 * Checks the menu bar's structure, its texts in five languages, the version box and the website
 * entry. The tests look up menus and actions by object name in a ControllerHarness and trigger
 * them as an operator would. They then compare names and texts with literals or with the language
 * table, and read from the harness's dialogs which boxes and addresses were asked for. One test
 * uses the real dialogs instead and closes the message box through ModalAnswerer.
 */
#include "tests/support/controller_harness.h"
#include "tests/support/modal_answerer.h"

#include "i18n/language_table.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

namespace {

// These names stay the same in whatever language the window is, so an operator can find their own.
// The order is that of the language menu.
const QStringList language_entries = {QStringLiteral("한국어"), QStringLiteral("English"), QStringLiteral("中文"),
                                      QStringLiteral("日本語"), QStringLiteral("Tiếng Việt")};

// An entry that opens a submenu is listed under the submenu's object name, the others under the
// action's own. A separator has no name and gives "", which is why the expected lists contain
// empty strings.
QStringList object_names(const QList<QAction*>& actions) {
    QStringList names;
    for (const QAction* action : actions)
        names.append(action->menu() ? action->menu()->objectName() : action->objectName());
    return names;
}

// Separators take part here too, as empty texts, so positions in the result match positions in the
// menu.
QStringList texts(const QList<QAction*>& actions) {
    QStringList result;
    for (const QAction* action : actions)
        result.append(action->text());
    return result;
}

} // namespace

// The menu bar, its relabelling, the version box and the maker's page.
class TestMenus : public QObject {
    Q_OBJECT

private:
    static QMenu* menu(ControllerHarness& h, const char* name) { return h.widget<QMenu>(QString::fromLatin1(name)); }
    static void trigger(ControllerHarness& h, const QString& action) { h.widget<QAction>(action)->trigger(); }

    // The %1 is the second line, which the tests fill from the box they have just read. The
    // comparison therefore pins the other three lines and leaves the wording of that one open.
    static const QString version_text() { return QStringLiteral("KELDRO Drone Controller\n%1\n\nVersion: v.2.21"); }

private slots:
    void the_menu_bar_holds_file_edit_view_language_and_help() {
        ControllerHarness h;
        auto* bar = h.window->menuBar();
        // The entries of the bar open menus, so these are menu names, not action names.
        QCOMPARE(object_names(bar->actions()),
                 QStringList({QStringLiteral("file_menu"), QStringLiteral("edit_menu"), QStringLiteral("view_menu"),
                              QStringLiteral("lang_menu"), QStringLiteral("help_menu")}));
        QCOMPARE(object_names(menu(h, "view_menu")->actions()), QStringList({"class_view_action"}));
        QCOMPARE(object_names(menu(h, "edit_menu")->actions()),
                 QStringList({"undo_action", "redo_action", "", "move_up_action", "move_down_action",
                              "edit_line_action", "duplicate_action", "delete_action"}));
        QCOMPARE(object_names(menu(h, "file_menu")->actions()),
                 QStringList({"save_action", "load_action", "recent_menu", "", "save_log_action"}));
        QCOMPARE(object_names(menu(h, "recent_menu")->actions()),
                 QStringList({"recent_none_action", "", "recent_clear_action"}));
        QCOMPARE(object_names(menu(h, "lang_menu")->actions()),
                 QStringList({QStringLiteral("lang_ko"), QStringLiteral("lang_en"), QStringLiteral("lang_zh"),
                              QStringLiteral("lang_ja"), QStringLiteral("lang_vi")}));
        QCOMPARE(object_names(menu(h, "help_menu")->actions()),
                 QStringList({"keys_action", "web_action", "version_action"}));
        // The name goes along as the failure message, since the loop would otherwise not tell
        // which menu failed.
        for (const char* name : {"file_menu", "recent_menu", "edit_menu", "lang_menu", "help_menu"})
            QVERIFY2(!menu(h, name)->isTearOffEnabled(), name);
        // The start-up relabelling replaced the first labels: the last Help entry reads "Version" in English.
        QCOMPARE(texts(menu(h, "help_menu")->actions()), QStringList({"Keyboard Keys", "Website", "Version"}));
    }

    void a_language_entry_relabels_the_window_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("titles"); // File, Edit, Language, Help
        QTest::addColumn<QStringList>("file");   // Save, Load, Open Recent, Save Log
        QTest::addColumn<QStringList>("recent"); // the empty Open Recent menu: its stand-in line and Clear
        QTest::addColumn<QStringList>("help");   // Keyboard Keys, Website, Version
        QTest::addColumn<QString>("connect");    // the connect button, for the rest of the window
        // The lists follow the order on screen, with "" where a separator stands. The texts are
        // written out here so that a wrong entry in the language table is noticed.
        QTest::newRow("Korean") << "KO" << QStringList{"파일", "편집", "보기", "언어", "도움말"}
                                << QStringList{"저장", "불러오기", "최근 파일", "", "로그 저장"}
                                << QStringList{"최근 파일 없음", "", "최근 목록 지우기"}
                                << QStringList{"키보드 조작", "홈페이지", "버전 정보"} << "연결";
        QTest::newRow("English") << "EN" << QStringList{"File", "Edit", "View", "Language", "Help"}
                                 << QStringList{"Save", "Load", "Open Recent", "", "Save Log"}
                                 << QStringList{"No recent files", "", "Clear Recent"}
                                 << QStringList{"Keyboard Keys", "Website", "Version"} << "Connect";
        QTest::newRow("Chinese") << "ZH" << QStringList{"文件", "编辑", "视图", "语言", "帮助"}
                                 << QStringList{"保存", "加载", "最近使用的文件", "", "保存日志"}
                                 << QStringList{"没有最近使用的文件", "", "清除最近记录"}
                                 << QStringList{"键盘操作", "官网", "版本"} << "连接";
        QTest::newRow("Japanese") << "JA" << QStringList{"ファイル", "編集", "表示", "言語", "ヘルプ"}
                                  << QStringList{"保存", "読込", "最近使ったファイル", "", "ログを保存"}
                                  << QStringList{"最近使ったファイルはありません", "", "履歴を消去"}
                                  << QStringList{"キーボード操作", "サイト", "バージョン"} << "接続";
        QTest::newRow("Vietnamese") << "VI" << QStringList{"Tệp", "Sửa", "Xem", "Ngôn ngữ", "Trợ giúp"}
                                    << QStringList{"Lưu", "Mở", "Tệp gần đây", "", "Lưu nhật ký"}
                                    << QStringList{"Chưa có tệp gần đây", "", "Xóa danh sách gần đây"}
                                    << QStringList{"Phím điều khiển", "Trang web", "Phiên bản"} << "Kết nối";
    }
    void a_language_entry_relabels_the_window() {
        QFETCH(QString, code);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, file);
        QFETCH(QStringList, recent);
        QFETCH(QStringList, help);
        QFETCH(QString, connect);
        ControllerOptions options = ControllerHarness::fast_options();
        // The start language differs from the one chosen: the Japanese row starts in Korean, the
        // others in Japanese. If the window started in the target language, the texts would match
        // even with an entry that did nothing.
        options.locale_name = code == QStringLiteral("JA") ? QStringLiteral("ko_KR") : QStringLiteral("ja_JP");
        ControllerHarness h(options);

        // The action names end in the lower-case code: "KO" triggers lang_ko.
        trigger(h, QStringLiteral("lang_") + code.toLower());
        QCOMPARE(h.controller->current_language(), code);
        QCOMPARE(texts(h.window->menuBar()->actions()), titles);
        QCOMPARE(texts(menu(h, "file_menu")->actions()), file);
        QCOMPARE(texts(menu(h, "recent_menu")->actions()), recent);
        QCOMPARE(texts(menu(h, "help_menu")->actions()), help);
        // One list serves for the five rows, because switching must leave these entries alone.
        QCOMPARE(texts(menu(h, "lang_menu")->actions()), language_entries);
        // The edit menu is compared with the table itself, so this checks that an entry shows the
        // text of the right key, not how that text is worded.
        const TextTable& d = language_table()[code];
        QCOMPARE(texts(menu(h, "edit_menu")->actions()),
                 QStringList({d["m_undo"], d["m_redo"], "", d["m_move_up"], d["m_move_down"], d["m_edit_line"],
                              d["m_duplicate"], d["m_delete"]}));
        QCOMPARE(h.button(QStringLiteral("conn_btn"))->text(), connect);
        QCOMPARE(h.timer_text(), language_table()[code]["mode_label_inst"]);
    }

    // The box's texts are fixed: the same in every language, the last line the version.
    void the_version_box_tells_the_version() {
        ControllerHarness h;
        trigger(h, QStringLiteral("version_action"));
        // The language changes between the two boxes, so equal texts show that the box does not
        // follow it.
        trigger(h, QStringLiteral("lang_ko"));
        trigger(h, QStringLiteral("version_action"));

        QCOMPARE(h.dialogs->boxes.size(), 2);
        // Taken after both boxes are recorded; adding another could move the list's elements and
        // leave the reference dangling.
        const RecordingDialogs::Box& box = h.dialogs->boxes[0];
        QCOMPARE(box.kind, QStringLiteral("information"));
        QCOMPARE(box.title, QStringLiteral("Information"));
        const QStringList lines = box.text.split(u'\n');
        // Title line, notice, empty line and version make four. The count is checked before
        // lines[1] is used, since a failed QCOMPARE returns from the test.
        QCOMPARE(lines.size(), 4);
        QVERIFY(!lines[1].trimmed().isEmpty()); // the maker's notice
        QCOMPARE(box.text, version_text().arg(lines[1]));
        QCOMPARE(h.dialogs->boxes[1].title, box.title);
        QCOMPARE(h.dialogs->boxes[1].text, box.text);
        // Neither showing the box nor switching the language may write to the log.
        QVERIFY(h.log_lines().isEmpty());
    }

    // Without a browser to take it, the address stands in a box, in the language in use, to be typed elsewhere.
    void without_a_browser_the_website_entry_shows_the_address_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("English") << QStringLiteral("EN");
        QTest::newRow("Korean") << QStringLiteral("KO");
    }
    void without_a_browser_the_website_entry_shows_the_address() {
        QFETCH(QString, code);
        ControllerHarness h;
        trigger(h, QStringLiteral("lang_") + code.toLower());
        // Makes the recording dialogs report that no browser took the address, which leads to the
        // box. The language is switched before, as the box is worded in the language in use.
        h.dialogs->browser_opens = false;
        trigger(h, QStringLiteral("web_action"));

        // The address is offered to the browser first; the box is only the fallback, so both are
        // recorded.
        QCOMPARE(h.dialogs->opened_urls, QList<QUrl>{QUrl(DroneController::maker_web_address)});
        QCOMPARE(h.dialogs->boxes.size(), 1);
        const RecordingDialogs::Box& box = h.dialogs->boxes[0];
        const TextTable& d = language_table()[code];
        QCOMPARE(box.kind, QStringLiteral("information"));
        QCOMPARE(box.title, d[QStringLiteral("m_web")]);
        QCOMPARE(box.text, d[QStringLiteral("web_no_browser")].arg(DroneController::maker_web_address));
        // The address must stand alone on the last line, where it is easy to read and type.
        QVERIFY(box.text.endsWith(QStringLiteral("\n") + DroneController::maker_web_address));
        QVERIFY(h.log_lines().isEmpty());
    }

    void the_website_entry_opens_the_makers_page() {
        ControllerHarness h;
        trigger(h, QStringLiteral("web_action"));
        QCOMPARE(h.dialogs->opened_urls, QList<QUrl>{QUrl(DroneController::maker_web_address)});
        // The comparison above has made sure that there is exactly one address, so index 0 exists.
        const QUrl& url = h.dialogs->opened_urls[0];
        QVERIFY(url.isValid());
        QVERIFY(url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http"));
        QVERIFY(!url.host().isEmpty());
        QVERIFY(h.log_lines().isEmpty());
        // When the browser takes the address, no box may appear as well.
        QVERIFY(h.dialogs->boxes.isEmpty());
    }

    // With the real dialogs the version box is a modal QMessageBox that a test can read and close.
    void the_real_version_box_can_be_read_and_closed() {
        ControllerOptions options = ControllerHarness::fast_options();
        // Replaces the harness's recording dialogs, so a real message box opens and has to be
        // answered.
        options.dialogs = std::make_shared<Dialogs>();
        ControllerHarness h(options);
        // The values are copied out while the box is open, because it cannot be relied on once the
        // trigger has returned.
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Must exist before the trigger, which blocks until the box is closed. A failed QVERIFY in
        // here leaves only the lambda, not the test.
        ModalAnswerer answer({[&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        }});
        trigger(h, QStringLiteral("version_action"));
        QCOMPARE(answer.answered, 1);
        QCOMPARE(title, QStringLiteral("Information"));
        QCOMPARE(icon, QMessageBox::Information);
        // value(1) gives an empty string when there is no second line, so a wrong text fails the
        // comparison instead of reading past the end.
        QCOMPARE(text, version_text().arg(text.split(u'\n').value(1)));
    }
};

QTEST_MAIN(TestMenus)
#include "test_menus.moc"
