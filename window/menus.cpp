#include "window/menus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace {

QMenu* add_menu(QMenuBar* bar, const QString& title, const QString& name) {
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(name);
    return menu;
}

QAction* add_entry(QMenu* menu, const QString& text, const QString& name) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}

} // namespace

WindowMenus::WindowMenus(QMainWindow* root)
    : QObject(root), menu_bar(root->menuBar()), file_menu(add_menu(menu_bar, u"File"_s, u"file_menu"_s)),
      edit_menu(add_menu(menu_bar, u"Edit"_s, u"edit_menu"_s)),
      lang_menu(add_menu(menu_bar, u"Language"_s, u"lang_menu"_s)),
      help_menu(add_menu(menu_bar, u"Help"_s, u"help_menu"_s)),
      save_action(add_entry(file_menu, u"Save"_s, u"save_action"_s)),
      load_action(add_entry(file_menu, u"Load"_s, u"load_action"_s)),
      undo_action(add_entry(edit_menu, u"Undo"_s, u"undo_action"_s)),
      redo_action(add_entry(edit_menu, u"Redo"_s, u"redo_action"_s)),
      web_action(add_entry(help_menu, u"Website"_s, u"web_action"_s)),
      version_action(add_entry(help_menu, u"Version Info"_s, u"version_action"_s)) {
    menu_bar->setObjectName(u"menu_bar"_s);
    connect(save_action, &QAction::triggered, this, &WindowMenus::save_requested);
    connect(load_action, &QAction::triggered, this, &WindowMenus::load_requested);
    undo_action->setShortcut(QKeySequence::Undo);
    redo_action->setShortcut(QKeySequence::Redo);
    undo_action->setEnabled(false);
    redo_action->setEnabled(false);
    connect(undo_action, &QAction::triggered, this, &WindowMenus::undo_requested);
    connect(redo_action, &QAction::triggered, this, &WindowMenus::redo_requested);
    connect(web_action, &QAction::triggered, this, &WindowMenus::website_requested);
    connect(version_action, &QAction::triggered, this, &WindowMenus::version_requested);
    for (const QString& code : language_codes()) {
        QAction* entry = add_entry(lang_menu, language_menu_name(code), u"lang_"_s + code.toLower());
        connect(entry, &QAction::triggered, this, [this, code] { emit language_chosen(code); });
    }
}

void WindowMenus::relabel(const TextTable& d) {
    file_menu->setTitle(d[u"m_file"_s]);
    save_action->setText(d[u"m_save"_s]);
    load_action->setText(d[u"m_load"_s]);
    edit_menu->setTitle(d[u"m_edit"_s]);
    lang_menu->setTitle(d[u"m_lang"_s]);
    help_menu->setTitle(d[u"m_help"_s]);
    web_action->setText(d[u"m_web"_s]);
    version_action->setText(d[u"m_ver"_s]);
}

void WindowMenus::add_list_entries(const QList<QAction*>& entries) {
    edit_menu->addSeparator();
    edit_menu->addActions(entries);
}

void WindowMenus::show_steps(const TextTable& d, const QString& undo_step, const QString& redo_step) {
    undo_action->setText(undo_step.isEmpty() ? d[u"m_undo"_s] : d[u"m_undo_step"_s].arg(undo_step));
    redo_action->setText(redo_step.isEmpty() ? d[u"m_redo"_s] : d[u"m_redo_step"_s].arg(redo_step));
}
