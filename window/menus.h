#pragma once

#include "i18n/language_table.h"

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

// The menu bar: File (Save, Load, Open Recent, Save Log), Edit (Undo, Redo and the command list's entries),
// View (Class View, F11), Language (the five languages in their own names), Help (Keyboard Keys, Website, Version).
class WindowMenus : public QObject {
    Q_OBJECT

public:
    explicit WindowMenus(QMainWindow* root);

    void relabel(const TextTable& d);
    // Checks the Language menu's entry of the language in use.
    void mark_language(const QString& code);
    // Edit Values in the Edit menu, as in the command list's own menu.
    void set_edit_line_enabled(bool enabled);
    // Names the steps that Undo and Redo would take ("Undo Delete 3. Land"); empty names give the plain words.
    void show_steps(const TextTable& d, const QString& undo_step, const QString& redo_step);
    void set_undo_enabled(bool undo_enabled, bool redo_enabled);
    // Load and Open Recent.
    void set_loading_enabled(bool enabled);
    // Lists the recent files in Open Recent, in the order given.
    void show_recent_files(const QStringList& paths);
    // Checks Class View while the class view is open.
    void mark_class_view(bool open);

signals:
    void save_requested();
    void load_requested();
    void recent_file_chosen(const QString& path);
    void recent_clear_requested();
    void save_log_requested();
    void undo_requested();
    void redo_requested();
    void class_view_requested(bool open);
    // The command list's entries, as in its own menu.
    void move_lines_requested(int direction); // -1 up, +1 down
    void edit_line_requested();
    void duplicate_requested();
    void delete_requested();
    void language_chosen(const QString& code);
    void keys_requested();
    void website_requested();
    void version_requested();

private:
    void add_list_entries();

    QMenuBar* menu_bar;
    QMenu* file_menu;
    QMenu* edit_menu;
    QMenu* view_menu;
    QMenu* lang_menu;
    QMenu* help_menu;
    QAction* save_action;
    QAction* load_action;
    QMenu* recent_menu;
    QAction* recent_none_action; // stands in the empty Open Recent menu
    QAction* recent_clear_action;
    QList<QAction*> recent_entries;
    QAction* save_log_action;
    QAction* undo_action;
    QAction* redo_action;
    QAction* class_view_action;
    QAction* move_up_action = nullptr;
    QAction* move_down_action = nullptr;
    QAction* edit_line_action = nullptr;
    QAction* duplicate_action = nullptr;
    QAction* delete_action = nullptr;
    QAction* keys_action;
    QAction* web_action;
    QAction* version_action;
};
