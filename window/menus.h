#pragma once

#include "i18n/language_table.h"

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

// The menu bar: File (Save, Load), Edit (Undo, Redo and the command list's entries), Language (the five
// languages in their own names), Help (Website, Version).
class WindowMenus : public QObject {
    Q_OBJECT

public:
    explicit WindowMenus(QMainWindow* root);

    void relabel(const TextTable& d);
    // Lists the command list's own entries in the Edit menu after Undo and Redo.
    void add_list_entries(const QList<QAction*>& entries);
    // Names the steps that Undo and Redo would take ("Undo Delete 3. Land"); empty names give the plain words.
    void show_steps(const TextTable& d, const QString& undo_step, const QString& redo_step);

    QMenuBar* menu_bar;
    QMenu* file_menu;
    QMenu* edit_menu;
    QMenu* lang_menu;
    QMenu* help_menu;
    QAction* save_action;
    QAction* load_action;
    QAction* undo_action;
    QAction* redo_action;
    QAction* web_action;
    QAction* version_action;

signals:
    void save_requested();
    void load_requested();
    void undo_requested();
    void redo_requested();
    void language_chosen(const QString& code);
    void website_requested();
    void version_requested();
};
