#pragma once

#include "i18n/language_table.h"

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

// The menu bar: File (Save, Load), Language (the five languages in their own names), Help (Website,
// Version).
class WindowMenus : public QObject {
    Q_OBJECT

public:
    explicit WindowMenus(QMainWindow* root);

    void relabel(const TextTable& d);

    QMenuBar* menu_bar;
    QMenu* file_menu;
    QMenu* lang_menu;
    QMenu* help_menu;
    QAction* save_action;
    QAction* load_action;
    QAction* web_action;
    QAction* version_action;

signals:
    void save_requested();
    void load_requested();
    void language_chosen(const QString& code);
    void website_requested();
    void version_requested();
};
