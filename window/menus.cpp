/*
 * Builds the menu bar and turns the use of an entry into a signal; the work itself is left to
 * whoever is connected. Entries start with English words or their object names as text, and
 * relabel and show_steps put in the words of the language in use, so both have to run after a
 * change of language. State comes back through the set_, mark_ and show_ methods, which emit none
 * of this class's signals and so cannot start a loop of requests.
 */
#include "window/menus.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace {

QMenu* add_menu(QMenuBar* bar, const QString& title, const QString& name) {
    QMenu* menu = bar->addMenu(title);
    // The object name stays the same in every language, while relabel changes the title.
    menu->setObjectName(name);
    return menu;
}

QAction* add_entry(QMenu* menu, const QString& text, const QString& name) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}

// An entry of the command list's own menu, repeated in the Edit menu. Its keys are the list's, and act there while
// the list has the focus: here they are only shown.
QAction* add_list_entry(QMenu* menu, const QString& name, const QKeySequence& keys) {
    // The name doubles as the text until relabel puts in the real one.
    QAction* action = add_entry(menu, name, name);
    action->setShortcut(keys);
    // Qt's default context would make the keys act across the whole window.
    action->setShortcutContext(Qt::WidgetShortcut);
    return action;
}

// "&3 /home/kim/lessons/lesson3.kdr": a number to reach it by the keyboard, and the path, whose "&" is no mark.
QString recent_entry_text(int index, const QString& path) {
    // Only the shown text is changed; the entry's data and signal carry the path as given.
    QString shown = QDir::toNativeSeparators(path);
    shown.replace(u'&', u"&&"_s);
    // Index 0 with "a&b.kdr" gives "&1 a&&b.kdr", which the menu shows as "1 a&b.kdr" with the 1
    // as its key.
    return u'&' + QString::number(index + 1) + u' ' + shown;
}

} // namespace

// Members are initialised in the order the header declares them, so the menus must stay declared
// before the entries put into them. add_entry appends at once; Clear and Save Log are only created
// here, because a separator has to go in before them in the body.
WindowMenus::WindowMenus(QMainWindow* root)
    : QObject(root), menu_bar(root->menuBar()), file_menu(add_menu(menu_bar, u"File"_s, u"file_menu"_s)),
      edit_menu(add_menu(menu_bar, u"Edit"_s, u"edit_menu"_s)),
      view_menu(add_menu(menu_bar, u"View"_s, u"view_menu"_s)),
      lang_menu(add_menu(menu_bar, u"Language"_s, u"lang_menu"_s)),
      help_menu(add_menu(menu_bar, u"Help"_s, u"help_menu"_s)),
      save_action(add_entry(file_menu, u"Save"_s, u"save_action"_s)),
      load_action(add_entry(file_menu, u"Load"_s, u"load_action"_s)), recent_menu(file_menu->addMenu(u"Open Recent"_s)),
      recent_none_action(add_entry(recent_menu, u"No recent files"_s, u"recent_none_action"_s)),
      recent_clear_action(new QAction(u"Clear"_s, recent_menu)), save_log_action(new QAction(u"Save Log"_s, file_menu)),
      undo_action(add_entry(edit_menu, u"Undo"_s, u"undo_action"_s)),
      redo_action(add_entry(edit_menu, u"Redo"_s, u"redo_action"_s)),
      class_view_action(add_entry(view_menu, u"Class View"_s, u"class_view_action"_s)),
      keys_action(add_entry(help_menu, u"Keyboard Keys"_s, u"keys_action"_s)),
      web_action(add_entry(help_menu, u"Website"_s, u"web_action"_s)),
      version_action(add_entry(help_menu, u"Version Info"_s, u"version_action"_s)) {
    menu_bar->setObjectName(u"menu_bar"_s);
    save_action->setShortcut(QKeySequence::Save);
    load_action->setShortcut(QKeySequence::Open);
    connect(save_action, &QAction::triggered, this, &WindowMenus::save_requested);
    connect(load_action, &QAction::triggered, this, &WindowMenus::load_requested);
    recent_menu->setObjectName(u"recent_menu"_s);
    // This entry is a notice, not a command, so it stays disabled for good; show_recent_files only
    // shows or hides it.
    recent_none_action->setEnabled(false);
    recent_menu->addSeparator();
    recent_clear_action->setObjectName(u"recent_clear_action"_s);
    recent_menu->addAction(recent_clear_action);
    connect(recent_clear_action, &QAction::triggered, this, &WindowMenus::recent_clear_requested);
    // Starts in the empty state: the notice visible and Clear disabled.
    show_recent_files({});
    file_menu->addSeparator();
    save_log_action->setObjectName(u"save_log_action"_s);
    file_menu->addAction(save_log_action);
    connect(save_log_action, &QAction::triggered, this, &WindowMenus::save_log_requested);
    undo_action->setShortcut(QKeySequence::Undo);
    redo_action->setShortcut(QKeySequence::Redo);
    // Nothing can be undone yet; set_undo_enabled switches these two on.
    undo_action->setEnabled(false);
    redo_action->setEnabled(false);
    connect(undo_action, &QAction::triggered, this, &WindowMenus::undo_requested);
    connect(redo_action, &QAction::triggered, this, &WindowMenus::redo_requested);
    class_view_action->setCheckable(true);
    class_view_action->setShortcut(Qt::Key_F11);
    // triggered comes from the user's choice and not from setChecked, so mark_class_view does not
    // ask for the view again. Its argument is the check mark after the click, passed on as open.
    connect(class_view_action, &QAction::triggered, this, &WindowMenus::class_view_requested);
    // Has to run before the connections below, since the five pointers it sets are null until
    // then, and after Undo and Redo are in the menu, to stand beneath them.
    add_list_entries();
    connect(move_up_action, &QAction::triggered, this, [this] { emit move_lines_requested(-1); });
    connect(move_down_action, &QAction::triggered, this, [this] { emit move_lines_requested(1); });
    connect(edit_line_action, &QAction::triggered, this, &WindowMenus::edit_line_requested);
    connect(duplicate_action, &QAction::triggered, this, &WindowMenus::duplicate_requested);
    connect(delete_action, &QAction::triggered, this, &WindowMenus::delete_requested);
    connect(keys_action, &QAction::triggered, this, &WindowMenus::keys_requested);
    connect(web_action, &QAction::triggered, this, &WindowMenus::website_requested);
    connect(version_action, &QAction::triggered, this, &WindowMenus::version_requested);
    // An action group is exclusive by default: checking one language unchecks the one before.
    auto* languages = new QActionGroup(lang_menu);
    for (const QString& code : language_codes()) {
        // The name is built the same way in mark_language, which finds the entry by it: a code
        // "EN" would give "lang_en".
        QAction* entry = add_entry(lang_menu, language_menu_name(code), u"lang_"_s + code.toLower());
        entry->setCheckable(true);
        languages->addAction(entry);
        // The code is captured by copy, because the signal comes long after the loop is over.
        connect(entry, &QAction::triggered, this, [this, code] { emit language_chosen(code); });
    }
}

// A code without an entry leaves the mark where it is. Checking an entry here does not emit
// language_chosen.
void WindowMenus::mark_language(const QString& code) {
    if (QAction* entry = lang_menu->findChild<QAction*>(u"lang_"_s + code.toLower()))
        entry->setChecked(true);
}

// Undo and Redo are left out because their texts depend on the steps at hand: show_steps sets
// them. The languages keep their own names, and the recent files their paths.
void WindowMenus::relabel(const TextTable& d) {
    file_menu->setTitle(d[u"m_file"_s]);
    save_action->setText(d[u"m_save"_s]);
    load_action->setText(d[u"m_load"_s]);
    recent_menu->setTitle(d[u"m_recent"_s]);
    recent_none_action->setText(d[u"m_recent_none"_s]);
    recent_clear_action->setText(d[u"m_recent_clear"_s]);
    save_log_action->setText(d[u"m_save_log"_s]);
    edit_menu->setTitle(d[u"m_edit"_s]);
    view_menu->setTitle(d[u"m_view"_s]);
    class_view_action->setText(d[u"m_class_view"_s]);
    move_up_action->setText(d[u"m_move_up"_s]);
    move_down_action->setText(d[u"m_move_down"_s]);
    edit_line_action->setText(d[u"m_edit_line"_s]);
    duplicate_action->setText(d[u"m_duplicate"_s]);
    delete_action->setText(d[u"m_delete"_s]);
    lang_menu->setTitle(d[u"m_lang"_s]);
    help_menu->setTitle(d[u"m_help"_s]);
    keys_action->setText(d[u"m_keys"_s]);
    web_action->setText(d[u"m_web"_s]);
    version_action->setText(d[u"m_ver"_s]);
}

// The command list's entries after Undo and Redo.
void WindowMenus::add_list_entries() {
    edit_menu->addSeparator();
    move_up_action = add_list_entry(edit_menu, u"move_up_action"_s, QKeySequence(Qt::ALT | Qt::Key_Up));
    move_down_action = add_list_entry(edit_menu, u"move_down_action"_s, QKeySequence(Qt::ALT | Qt::Key_Down));
    edit_line_action = add_list_entry(edit_menu, u"edit_line_action"_s, QKeySequence(Qt::Key_F2));
    duplicate_action = add_list_entry(edit_menu, u"duplicate_action"_s, QKeySequence(Qt::CTRL | Qt::Key_D));
    delete_action = add_list_entry(edit_menu, u"delete_action"_s, QKeySequence::Delete);
}

void WindowMenus::set_edit_line_enabled(bool enabled) {
    edit_line_action->setEnabled(enabled);
}

// Changes the words only. Whether the two entries can be chosen is set apart from this, by
// set_undo_enabled.
void WindowMenus::show_steps(const TextTable& d, const QString& undo_step, const QString& redo_step) {
    undo_action->setText(undo_step.isEmpty() ? d[u"m_undo"_s] : d[u"m_undo_step"_s].arg(undo_step));
    redo_action->setText(redo_step.isEmpty() ? d[u"m_redo"_s] : d[u"m_redo_step"_s].arg(redo_step));
}

// The entries are made anew each time; one that is being triggered goes only once its signal has been handled.
void WindowMenus::show_recent_files(const QStringList& paths) {
    for (QAction* entry : std::as_const(recent_entries)) {
        recent_menu->removeAction(entry);
        entry->deleteLater();
    }
    // The list holds bare pointers, which would dangle once the deferred deletions have run.
    recent_entries.clear();
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        auto* entry = new QAction(recent_entry_text(i, path), recent_menu);
        // Counted from 1 like the number shown: the first path becomes "recent_file_1".
        entry->setObjectName(u"recent_file_"_s + QString::number(i + 1));
        entry->setData(path);
        connect(entry, &QAction::triggered, this, [this, path] { emit recent_file_chosen(path); });
        // Each entry goes in right before the notice, so behind those already inserted: A, then A
        // B, then A B C, all of them above the separator and Clear.
        recent_menu->insertAction(recent_none_action, entry);
        recent_entries.append(entry);
    }
    // The submenu shows either the notice or the files, never both.
    recent_none_action->setVisible(paths.isEmpty());
    recent_clear_action->setEnabled(!paths.isEmpty());
}

void WindowMenus::set_undo_enabled(bool undo_enabled, bool redo_enabled) {
    undo_action->setEnabled(undo_enabled);
    redo_action->setEnabled(redo_enabled);
}

void WindowMenus::set_loading_enabled(bool enabled) {
    load_action->setEnabled(enabled);
    // Disabling the submenu's own action closes off everything in it and leaves the state of its
    // entries, such as Clear, untouched.
    recent_menu->menuAction()->setEnabled(enabled);
}

void WindowMenus::mark_class_view(bool open) {
    class_view_action->setChecked(open);
}
