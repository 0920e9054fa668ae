/*
 * Moves the window to another language while the program runs. change_lang() stores the new code,
 * after which texts() finds that language's table, so the relabelling that follows reads the new
 * strings. Labels that depend on state, such as the connect and run buttons, are chosen from the
 * state at the moment of the switch. Fonts come last, and only when the code really changed.
 */
#include "app/drone_controller.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>

const TextTable& DroneController::texts() const {
    // Static because a reference to it is returned: it stands in when current_lang has no table.
    static const TextTable empty;
    const auto it = language_table().constFind(current_lang);
    return it == language_table().cend() ? empty : *it;
}

void DroneController::change_lang(const QString& code) {
    if (!language_table().contains(code))
        return;
    // Compared before the assignment below makes the two equal. Choosing the language already in
    // use rewrites the labels but skips the fonts.
    const bool language_changed = code != current_lang;
    current_lang = code;
    const TextTable& d = texts();

    relabel_menus();

    conn_frame->setTitle(d[QStringLiteral("port_cfg")]);
    conn_btn->setText(d[is_connected() ? QStringLiteral("disconnect") : QStringLiteral("connect")]);
    refresh_btn->setText(d[QStringLiteral("refresh")]);
    update_status_label();

    param_frame->setTitle(d[QStringLiteral("param_cfg")]);
    p_label->setText(d[QStringLiteral("power")]);
    t_label->setText(d[QStringLiteral("time")]);
    log_frame->setTitle(d[QStringLiteral("status_title")]);

    sys_group->setTitle(d[QStringLiteral("sys_ctrl")]);
    mode2_group->setTitle(d[QStringLiteral("mode2")]);
    left_group->setTitle(d[QStringLiteral("left_lever")]);
    right_group->setTitle(d[QStringLiteral("right_lever")]);
    func_group->setTitle(d[QStringLiteral("func")]);

    mode_inst_btn->setText(d[QStringLiteral("mode_inst")]);
    mode_que_btn->setText(d[QStringLiteral("mode_que")]);
    right_que_frame->setTitle(d[QStringLiteral("que_title")]);
    run_que_btn->setText(d[shared->execution_active.is_set() ? QStringLiteral("stop_que") : QStringLiteral("run_que")]);
    clear_que_btn->setText(d[QStringLiteral("clear_que")]);

    if (is_idle()) {
        if (shared->immediate_mode.load())
            update_timer_to_mode_name();
        else
            show_coding_ready();
    }

    for (const auto& [button, key] : std::as_const(btn_mapping)) {
        if (key == QStringLiteral("speed"))
            button->setText(d[key] + QLatin1Char('\n') + QString::number(speed_step));
        else if (d.contains(key))
            button->setText(d[key]);
    }

    update_queue_text_to_current_lang();
    if (language_changed)
        apply_language_fonts();
}

void DroneController::relabel_menus() {
    // Only the three menus are tested; the actions used below must exist whenever all three menus
    // do.
    if (!file_menu || !lang_menu || !help_menu)
        return;
    const TextTable& d = texts();
    file_menu->setTitle(d[QStringLiteral("m_file")]);
    save_action->setText(d[QStringLiteral("m_save")]);
    load_action->setText(d[QStringLiteral("m_load")]);
    lang_menu->setTitle(d[QStringLiteral("m_lang")]);
    help_menu->setTitle(d[QStringLiteral("m_help")]);
    web_action->setText(d[QStringLiteral("m_web")]);
    version_action->setText(d[QStringLiteral("m_ver")]);
}

// Han characters look different in Korean, Chinese and Japanese: after each widget's own family, try the
// CJK family of the language in use.
void DroneController::apply_language_fonts() {
    const QStringList fallbacks = han_fallback_families(current_lang);
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        QFont font = widget->font();
        // Keeps only the widget's own family, which drops the fallbacks of the language before.
        // Going from JA to KO thus leaves four names, not seven. family() serves when families()
        // is empty.
        QStringList families{font.families().value(0, font.family())};
        families += fallbacks;
        font.setFamilies(families);
        widget->setFont(font);
    }
}
