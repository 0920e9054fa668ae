/*
 * Pins down the texts of the user interface in every language, the order and names of the
 * languages, the choice of a language from a locale name, and the font families used for Han
 * characters. The expected keys, sample texts and results are written out here and compared with
 * what language_table() and the functions around it return. Checks on placeholders guard the texts
 * that are filled in at run time, where a translation could lose or repeat a place. Most loops
 * take their languages from language_codes(), so a new language is checked by them without a
 * change, while the literal lists must be extended by hand.
 */
#include "i18n/language_table.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test of its own: it runs before the slot of the same name without the ending, which is then
// called once for each row.
class TestLanguageTable : public QObject {
    Q_OBJECT

private slots:
    void every_language_holds_the_same_keys();
    void texts_are_exact_data();
    void texts_are_exact();
    void speed_display_has_one_place_for_the_step();
    void port_texts_keep_their_places_and_the_command_data();
    void port_texts_keep_their_places_and_the_command();
    void language_codes_follow_the_menu_order();
    void menu_names_are_in_their_own_language();
    void detection_data();
    void detection();
    void han_fallback_prefers_the_language_region_data();
    void han_fallback_prefers_the_language_region();
};

// The expected set is built from the literal lists below, joined, sorted and compared with each
// language's keys. A key missing from one language fails, and so does an extra one, so a new key
// has to be added to every language and to one list here. Keys whose text takes a single value
// belong in subject_keys as well.
void TestLanguageTable::every_language_holds_the_same_keys() {
    const QStringList keys{
        u"m_file"_s,     u"m_save"_s,       u"m_load"_s,      u"m_lang"_s,    u"m_help"_s,
        u"m_web"_s,      u"m_ver"_s,        u"port_cfg"_s,    u"connect"_s,   u"disconnect"_s,
        u"refresh"_s,    u"st_connected"_s, u"st_waiting"_s,  u"param_cfg"_s, u"power"_s,
        u"time"_s,       u"sys_ctrl"_s,     u"mode2"_s,       u"start"_s,     u"stop"_s,
        u"takeoff"_s,    u"land"_s,         u"left_lever"_s,  u"up"_s,        u"down"_s,
        u"ccw"_s,        u"cw"_s,           u"right_lever"_s, u"forward"_s,   u"back"_s,
        u"left"_s,       u"right"_s,        u"func"_s,        u"bind"_s,      u"emergency"_s,
        u"battery"_s,    u"led"_s,          u"gyro"_s,        u"headless"_s,  u"speed"_s,
        u"hover"_s,      u"status_title"_s, u"send"_s,        u"recv"_s,      u"mode_inst"_s,
        u"mode_que"_s,   u"que_title"_s,    u"run_que"_s,     u"stop_que"_s,  u"clear_que"_s,
        u"tm_wait_rx"_s, u"tm_stable"_s,    u"tm_ready"_s,    u"tm_done"_s,   u"mode_label_inst"_s,
        u"speed_disp"_s, u"wait"_s,         u"tm_stop"_s,
    };
    // The count catches an entry lost or added by accident while the list is edited; it has to be
    // changed together with the list.
    QCOMPARE(keys.size(), 58);
    const QStringList editor_keys{
        u"conn_lost"_s,   u"m_edit"_s,       u"m_undo"_s,        u"m_redo"_s,         u"m_undo_step"_s,
        u"m_redo_step"_s, u"m_move_up"_s,    u"m_move_down"_s,   u"m_edit_line"_s,    u"m_duplicate"_s,
        u"m_delete"_s,    u"ed_add"_s,       u"ed_delete"_s,     u"ed_delete_many"_s, u"ed_clear"_s,
        u"ed_move"_s,     u"ed_move_many"_s, u"ed_edit"_s,       u"ed_duplicate"_s,   u"ed_duplicate_many"_s,
        u"ed_load"_s,     u"ed_title"_s,     u"ed_ok"_s,         u"ed_cancel"_s,      u"ed_unsaved"_s,
        u"ed_discard"_s,  u"pv_top"_s,       u"pv_side"_s,       u"pv_empty"_s,       u"m_save_log"_s,
        u"log_saved"_s,   u"m_recent"_s,     u"m_recent_none"_s, u"m_recent_clear"_s, u"m_keys"_s,
        u"key_tip"_s,     u"keys_intro"_s,   u"keys_stop"_s,     u"est_s"_s,          u"est_min_s"_s,
        u"late_answer"_s, u"pv_drone"_s,     u"pv_estimate"_s,   u"keys_none"_s,
    };
    QCOMPARE(editor_keys.size(), 44);
    const QStringList port_keys{u"pr_port"_s,
                                u"pr_connected"_s,
                                u"pr_state"_s,
                                u"pr_motors_off"_s,
                                u"pr_motors_on"_s,
                                u"pr_hovering"_s,
                                u"pr_moving"_s,
                                u"port_permission"_s,
                                u"pr_bat_low"_s,
                                u"pr_bat_very_low"_s,
                                u"pr_bat_empty"_s,
                                u"pr_log_bat_low"_s,
                                u"pr_log_bat_very_low"_s,
                                u"pr_log_bat_empty"_s};
    const QStringList refusal_keys{u"port_in_use"_s, u"port_in_use_by"_s, u"port_not_serial"_s, u"dev_gone"_s};
    const QStringList closing_keys{u"cl_flying"_s,          u"cl_stop_close"_s, u"cl_airborne_disconnect"_s,
                                   u"cl_airborne_close"_s,  u"cl_land_first"_s, u"cl_emergency_stop"_s,
                                   u"cl_land_unconfirmed"_s};
    const QStringList recovery_keys{u"rc_offer"_s, u"rc_from_file"_s, u"rc_restore"_s, u"rc_discard"_s, u"rc_later"_s};
    const QStringList link_keys{u"conn_failed"_s, u"conn_closed"_s, u"no_answer"_s, u"web_no_browser"_s,
                                u"conn_check"_s};
    const QStringList fly_keys{u"fly_emergency"_s};
    const QStringList airborne_keys{u"tm_wait_ctrl"_s, u"wait_ctrl"_s, u"airborne_run"_s, u"airborne_lost"_s};
    const QStringList rehearsal_keys{u"rh_button"_s,    u"rh_stop"_s, u"rh_speed_tip"_s, u"rh_started"_s,
                                     u"rh_refused"_s,   u"rh_done"_s, u"rh_stopped"_s,   u"m_view"_s,
                                     u"m_class_view"_s, u"cv_hint"_s, u"cv_stopped"_s,   u"cv_stopped_line"_s};
    const QStringList access_keys{
        u"a_key"_s,       u"a_k_up"_s,           u"a_k_down"_s,         u"a_k_left"_s,     u"a_k_right"_s,
        u"a_k_space"_s,   u"a_emergency"_s,      u"a_speed"_s,          u"a_power"_s,      u"a_time"_s,
        u"a_port"_s,      u"a_status"_s,         u"a_list"_s,           u"a_timer"_s,      u"a_seconds"_s,
        u"a_run"_s,       u"a_stop_run"_s,       u"a_mode_on"_s,        u"a_preview"_s,    u"a_running"_s,
        u"a_list_desc"_s, u"a_emergency_desc"_s, u"a_emergency_sent"_s, u"a_one_second"_s, u"a_sent"_s,
        u"a_answered"_s,  u"a_no_answer"_s,      u"a_refused"_s,
    };
    // The undo steps' names and the texts around them hold the line, the count or the file name once; the
    // tooltip names its key once and the log's line its file once.
    const QStringList subject_keys{
        u"m_undo_step"_s, u"m_redo_step"_s,    u"ed_add"_s,      u"ed_delete"_s,    u"ed_delete_many"_s,
        u"ed_move"_s,     u"ed_move_many"_s,   u"ed_edit"_s,     u"ed_duplicate"_s, u"ed_duplicate_many"_s,
        u"ed_load"_s,     u"key_tip"_s,        u"log_saved"_s,   u"conn_failed"_s,  u"conn_closed"_s,
        u"no_answer"_s,   u"web_no_browser"_s, u"late_answer"_s, u"rh_started"_s,   u"rh_refused"_s,
        u"a_speed"_s,     u"a_status"_s,       u"a_running"_s,   u"a_seconds"_s,    u"a_mode_on"_s,
        u"rc_offer"_s,    u"rc_from_file"_s,   u"a_sent"_s,      u"a_answered"_s,   u"a_no_answer"_s,
        u"a_refused"_s,   u"keys_none"_s,
    };
    // The lists are split by what is_panel_text_key must say: true for those in keys, false for
    // those in all the other lists. A new key put in the wrong list fails here even if every
    // language holds it.
    for (const QString& key : keys)
        QVERIFY2(is_panel_text_key(key), qPrintable(key));
    for (const QString& key : editor_keys + port_keys + refusal_keys + closing_keys + recovery_keys + link_keys +
                                  fly_keys + airborne_keys + rehearsal_keys + access_keys)
        QVERIFY2(!is_panel_text_key(key), qPrintable(key));
    // subject_keys is not joined in, because its entries already stand in the other lists. A key
    // put in two of the joined lists would appear twice here and no longer match the table.
    QStringList expected_keys = keys + editor_keys + port_keys + refusal_keys + closing_keys + recovery_keys +
                                link_keys + fly_keys + airborne_keys + rehearsal_keys + access_keys;
    expected_keys.sort();

    const LanguageTable& table = language_table();
    QStringList codes = table.keys();
    // language_codes() gives the menu order, so a copy is sorted for the comparison. The table's
    // own keys are not sorted, so they have to come in ascending order: EN, JA, KO, VI, ZH.
    QStringList expected_codes = language_codes();
    expected_codes.sort();
    QCOMPARE(codes, expected_codes);

    for (const QString& code : language_codes()) {
        const TextTable& texts = table[code];
        QStringList held = texts.keys();
        // Both sides are sorted before they are compared, so the order in which a table stores its
        // keys does not matter.
        held.sort();
        QVERIFY2(held == expected_keys, qPrintable(code));
        // The comparison above sees only the keys; a key that is present with an empty text is
        // caught here.
        for (const QString& key : expected_keys)
            QVERIFY2(!texts.value(key).isEmpty(), qPrintable(code + u' ' + key));
        // With no %1 the line, file or other subject would be missing from the shown text; with
        // two it would appear twice.
        for (const QString& key : subject_keys)
            QVERIFY2(texts.value(key).count(u"%1"_s) == 1, qPrintable(code + u' ' + key));
        // A button's spoken name holds the button, then its key.
        const QString with_key = texts.value(u"a_key"_s);
        // The counts are tested first, so both places are known to exist when their positions are
        // compared and neither indexOf can be -1.
        QVERIFY2(with_key.count(u"%1"_s) == 1 && with_key.count(u"%2"_s) == 1 &&
                     with_key.indexOf(u"%1"_s) < with_key.indexOf(u"%2"_s),
                 qPrintable(code));
    }
}

// Samples from each language rather than the whole table. They are compared character for
// character, including symbols, spaces and punctuation, so rewording one of these texts means
// changing its row too. The row name, such as "KO power", is what a failure report shows.
void TestLanguageTable::texts_are_exact_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("KO m_file") << u"KO"_s << u"m_file"_s << u"파일"_s;
    QTest::newRow("KO power") << u"KO"_s << u"power"_s << u"레버 값: 20 ~ 500"_s;
    QTest::newRow("KO run_que") << u"KO"_s << u"run_que"_s << u"▶ 코딩 실행 ◀"_s;
    QTest::newRow("KO led") << u"KO"_s << u"led"_s << u"LED변경"_s;
    QTest::newRow("EN send") << u"EN"_s << u"send"_s << u"TX"_s;
    QTest::newRow("EN stop_que") << u"EN"_s << u"stop_que"_s << u"■ STOP ■"_s;
    QTest::newRow("EN mode_label_inst") << u"EN"_s << u"mode_label_inst"_s << u"RC MODE"_s;
    QTest::newRow("EN tm_stop") << u"EN"_s << u"tm_stop"_s << u"STOPPED"_s;
    QTest::newRow("ZH disconnect") << u"ZH"_s << u"disconnect"_s << u"断开连接"_s;
    QTest::newRow("ZH mode2") << u"ZH"_s << u"mode2"_s << u"遥控模式 2"_s;
    QTest::newRow("ZH left") << u"ZH"_s << u"left"_s << u"向左移动"_s;
    // The {} is part of the stored text: the table holds it unfilled, and a separate test checks
    // that each language has it once.
    QTest::newRow("JA speed_disp") << u"JA"_s << u"speed_disp"_s << u"速度 {}段階"_s;
    QTest::newRow("JA port_cfg") << u"JA"_s << u"port_cfg"_s << u"シリアル設定"_s;
    QTest::newRow("JA wait") << u"JA"_s << u"wait"_s << u"準備完了"_s;
    QTest::newRow("VI hover") << u"VI"_s << u"hover"_s << u"Chờ"_s;
    QTest::newRow("VI emergency") << u"VI"_s << u"emergency"_s << u"KHẨN CẤP"_s;
    QTest::newRow("VI cw") << u"VI"_s << u"cw"_s << u"Xoay phải"_s;
    QTest::newRow("VI stop_que") << u"VI"_s << u"stop_que"_s << u"■ DỪNG ■"_s;
    QTest::newRow("VI bind") << u"VI"_s << u"bind"_s << u"Drone"_s;
    QTest::newRow("KO conn_lost") << u"KO"_s << u"conn_lost"_s
                                  << u"조종기가 뽑혔거나 꺼졌습니다. 다시 꽂은 뒤 연결 버튼을 누르십시오."_s;
    // The adjacent literals join into one before _s applies, so the row holds a single string; the
    // space after "press" keeps the words apart.
    QTest::newRow("EN conn_lost") << u"EN"_s << u"conn_lost"_s
                                  << u"The controller was unplugged or switched off. Plug it in again, then press "
                                     u"Connect."_s;
    // Texts with %1 are compared as stored, before any value is put in.
    QTest::newRow("EN conn_failed") << u"EN"_s << u"conn_failed"_s << u"Could not connect to %1."_s;
    QTest::newRow("EN no_answer") << u"EN"_s << u"no_answer"_s << u"The controller did not answer \"%1\" in time."_s;
    QTest::newRow("EN pr_port") << u"EN"_s << u"pr_port"_s << u"Practice controller (no drone)"_s;
    QTest::newRow("EN port_permission")
        << u"EN"_s << u"port_permission"_s
        << u"No permission to open %1. Add your user to the group of serial devices (dialout on Debian/Ubuntu), "
           u"e.g. sudo usermod -aG dialout $USER, then log out and back in."_s;
}

// A key the table does not hold gives an empty text here, which no row expects, so it fails as a
// mismatch.
void TestLanguageTable::texts_are_exact() {
    QFETCH(QString, code);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QCOMPARE(language_table()[code].value(key), text);
}

// Each language must hold {} exactly once, as in "速度 {}段階". This place is not of the %1 kind, so
// the subject_keys check does not cover it.
void TestLanguageTable::speed_display_has_one_place_for_the_step() {
    for (const QString& code : language_codes())
        QVERIFY2(language_table()[code].value(u"speed_disp"_s).count(u"{}"_s) == 1, qPrintable(code));
}

// One row per language: a failed check leaves the slot for that row only, and the remaining
// languages are still tested and reported by code.
void TestLanguageTable::port_texts_keep_their_places_and_the_command_data() {
    QTest::addColumn<QString>("code");
    for (const QString& code : language_codes())
        QTest::newRow(qPrintable(code)) << code;
}

// The state line holds each of its six values once; the advice names the port once and gives the command and
// the group as they are typed, whatever the language; the refusals keep their places.
void TestLanguageTable::port_texts_keep_their_places_and_the_command() {
    QFETCH(QString, code);
    const TextTable& d = language_table()[code];
    const QString state = d.value(u"pr_state"_s);
    // Only the number of each place is checked, not its position, so a translation may order the
    // six values as its grammar needs.
    for (const QString& place : {u"%1"_s, u"%2"_s, u"%3"_s, u"%4"_s, u"%5"_s, u"%6"_s})
        QVERIFY2(state.count(place) == 1, qPrintable(place));
    const QString advice = d.value(u"port_permission"_s);
    // The advice takes one value, the port. A %2 would have nothing to fill it and would stay
    // visible in the message.
    QCOMPARE(advice.count(u"%1"_s), 1);
    QCOMPARE(advice.count(u"%2"_s), 0);
    QVERIFY(advice.contains(u"sudo usermod -aG dialout $USER"_s));
    QVERIFY(advice.contains(u"Debian/Ubuntu"_s));
    // A refusal names the port once; the one in use by a known program also its name and process id, once each.
    for (const QString& key : {u"port_in_use"_s, u"port_not_serial"_s})
        QVERIFY2(d.value(key).count(u"%1"_s) == 1 && d.value(key).count(u"%2"_s) == 0, qPrintable(key));
    // This text takes three values where the plain refusal takes one, which is why it is left out
    // of the loop above.
    for (const QString& place : {u"%1"_s, u"%2"_s, u"%3"_s})
        QVERIFY2(d.value(u"port_in_use_by"_s).count(place) == 1, qPrintable(place));
    // The same Latin word is looked for in every language, in lower case, so a translation has to
    // keep it untranslated.
    QVERIFY(d.value(u"port_not_serial"_s).contains(u"simulator"_s));
}

// The order itself is the point here: the key test sorts the codes before comparing and would not
// notice two languages changing places.
void TestLanguageTable::language_codes_follow_the_menu_order() {
    QCOMPARE(language_codes(), QStringList({u"KO"_s, u"EN"_s, u"ZH"_s, u"JA"_s, u"VI"_s}));
}

// The names are gathered in the order of language_codes(), so each expected name is tied to its
// code by position: the third, "中文", belongs to ZH. Reordering the codes means reordering this
// list too.
void TestLanguageTable::menu_names_are_in_their_own_language() {
    QStringList names;
    for (const QString& code : language_codes())
        names << language_menu_name(code);
    QCOMPARE(names, QStringList({u"한국어"_s, u"English"_s, u"中文"_s, u"日本語"_s, u"Tiếng Việt"_s}));
}

// Only the language part of the name decides. The rows vary the region, letter case, separator,
// encoding and modifier around it, and expect EN for anything that names none of the table's
// languages.
void TestLanguageTable::detection_data() {
    QTest::addColumn<QString>("locale_name");
    QTest::addColumn<QString>("code");

    QTest::newRow("ko_KR") << u"ko_KR"_s << u"KO"_s;
    // Both regions lead to the single ZH entry; the table has no separate texts for them.
    QTest::newRow("zh_TW") << u"zh_TW"_s << u"ZH"_s;
    QTest::newRow("zh_CN") << u"zh_CN"_s << u"ZH"_s;
    QTest::newRow("ja_JP") << u"ja_JP"_s << u"JA"_s;
    QTest::newRow("vi_VN") << u"vi_VN"_s << u"VI"_s;
    QTest::newRow("en_US") << u"en_US"_s << u"EN"_s;
    QTest::newRow("pt_BR") << u"pt_BR"_s << u"EN"_s;
    QTest::newRow("empty") << QString() << u"EN"_s;
    QTest::newRow("C") << u"C"_s << u"EN"_s;
    QTest::newRow("upper case") << u"KO_KR"_s << u"KO"_s;
    QTest::newRow("language only") << u"ja"_s << u"JA"_s;
    QTest::newRow("hyphen") << u"ko-KR"_s << u"KO"_s;
    QTest::newRow("with encoding") << u"ko_KR.UTF-8"_s << u"KO"_s;
    QTest::newRow("with modifier") << u"vi@latin"_s << u"VI"_s;
    // "kok" begins with "ko" but is another language, so the whole part before the separator has
    // to match: comparing just the first two letters would give KO.
    QTest::newRow("longer name starting alike") << u"kok_IN"_s << u"EN"_s;
    // Nothing stands before the separator, and the region alone must not choose Korean.
    QTest::newRow("not a language part") << u"_KR"_s << u"EN"_s;
}

void TestLanguageTable::detection() {
    QFETCH(QString, locale_name);
    QFETCH(QString, code);
    QCOMPARE(detect_language(locale_name), code);
}

// Han characters share code points across languages but are drawn differently by region, so the
// family that comes first decides which shapes appear. EN and VI have no region of their own here
// and are expected to start with the KR family, as KO does.
void TestLanguageTable::han_fallback_prefers_the_language_region_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("first_family");

    QTest::newRow("KO") << u"KO"_s << u"Noto Sans CJK KR"_s;
    QTest::newRow("ZH") << u"ZH"_s << u"Noto Sans CJK SC"_s;
    QTest::newRow("JA") << u"JA"_s << u"Noto Sans CJK JP"_s;
    QTest::newRow("EN") << u"EN"_s << u"Noto Sans CJK KR"_s;
    QTest::newRow("VI") << u"VI"_s << u"Noto Sans CJK KR"_s;
}

void TestLanguageTable::han_fallback_prefers_the_language_region() {
    QFETCH(QString, code);
    QFETCH(QString, first_family);
    // Held in a variable that can be changed, because removeDuplicates() below works on the list
    // in place.
    QStringList families = han_fallback_families(code);
    // Has to come before first(), which must not be called on an empty list.
    QVERIFY(!families.isEmpty());
    QCOMPARE(families.first(), first_family);
    // removeDuplicates() returns how many entries it removed, so 0 means that no family is listed
    // twice. It runs last, after the first family has been compared.
    QCOMPARE(families.removeDuplicates(), 0);
}

// Runs the tests without creating an application object, so what is called here must work without
// one. The moc output is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_APPLESS_MAIN(TestLanguageTable)
#include "test_language_table.moc"
