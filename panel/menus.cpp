/*
 * Fills the main window's menu bar and answers some of its entries. Save, Load and the help
 * entries call their methods directly, while the language menu gets one entry for each code from
 * language_codes() and passes that code to change_lang. The version text and the website both open
 * through dialogs.
 */
#include "app/drone_controller.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

namespace {
const QString maker_notice = QStringLiteral("© KELDRO Corporation. All rights reserved.");
}

void DroneController::setup_menu() {
    menu_bar = root->menuBar();
    menu_bar->setObjectName(QStringLiteral("menu_bar"));

    file_menu = menu_bar->addMenu(QStringLiteral("File"));
    file_menu->setObjectName(QStringLiteral("file_menu"));
    save_action = file_menu->addAction(QStringLiteral("Save"), this, &DroneController::save_queue);
    save_action->setObjectName(QStringLiteral("save_action"));
    load_action = file_menu->addAction(QStringLiteral("Load"), this, &DroneController::load_queue);
    load_action->setObjectName(QStringLiteral("load_action"));

    lang_menu = menu_bar->addMenu(QStringLiteral("Language"));
    lang_menu->setObjectName(QStringLiteral("lang_menu"));
    for (const QString& code : language_codes()) {
        // code is copied into the handler: the loop's reference is gone by the time the entry is
        // chosen.
        QAction* entry = lang_menu->addAction(language_menu_name(code), this, [this, code] { change_lang(code); });
        entry->setObjectName(QStringLiteral("lang_") + code.toLower());
    }

    help_menu = menu_bar->addMenu(QStringLiteral("Help"));
    help_menu->setObjectName(QStringLiteral("help_menu"));
    web_action = help_menu->addAction(QStringLiteral("Website"), this, &DroneController::open_website);
    web_action->setObjectName(QStringLiteral("web_action"));
    version_action = help_menu->addAction(QStringLiteral("Version Info"), this, &DroneController::show_version_info);
    version_action->setObjectName(QStringLiteral("version_action"));
}

void DroneController::show_version_info() {
    // The name and the notice stand on lines of their own, then comes an empty line, then the
    // version.
    const QString text =
        app_name + QLatin1Char('\n') + maker_notice + QStringLiteral("\n\n") + QStringLiteral("Version: ") + version;
    dialogs->show_information(root, QStringLiteral("Information"), text);
}

void DroneController::open_website() {
    dialogs->open_url(QUrl(maker_web_address));
}
