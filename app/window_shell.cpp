/*
 * Finds the program's data files and gives the main window its icon, size and position. Each step
 * has a quiet way out when something is missing: another directory, no icon, or the preferred size
 * alone. On Windows it also sets the identity of the process for the task bar.
 */
#include "app/window_shell.h"

#include "window/window_placement.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMainWindow>
#include <QScreen>

#ifdef Q_OS_WIN
#include <QLibrary>
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

QString resource_directory() {
    const QString app_dir = QCoreApplication::applicationDirPath();
    // The order is the priority: the first candidate that is a directory wins, even if the wanted
    // file is not in it.
    const QStringList candidates = {app_dir + u"/resources"_s, app_dir + u"/../share/keldro-drone-controller"_s};
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir(candidate).absolutePath();
    }
    return QDir::current().absolutePath();
}

} // namespace

void apply_window_identity() {
#ifdef Q_OS_WIN
    using SetAppId = HRESULT(WINAPI*)(PCWSTR);
    // Looked up at run time, so where the function cannot be found the identity is just not set.
    if (auto set_app_id =
            reinterpret_cast<SetAppId>(QLibrary::resolve(u"shell32"_s, "SetCurrentProcessExplicitAppUserModelID")))
        set_app_id(L"keldro.drone.controller.final");
#endif
}

QString resource_path(const QString& name) {
    return QDir(resource_directory()).filePath(name);
}

void apply_window_icon(QMainWindow* root, const QString& icon_path) {
    if (!QFileInfo::exists(icon_path))
        return;
    const QIcon icon(icon_path);
    if (icon.isNull())
        return;
    root->setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

void place_window(QMainWindow* root) {
    const QScreen* screen = root->screen();
    if (!screen) {
        root->resize(preferred_window_size);
        return;
    }
    const WindowPlacement placement = opening_window_placement(screen->availableGeometry());
    root->resize(placement.size);
    root->move(placement.frame_position);
    // Size and position are set before this, so the window has a normal geometry to return to.
    if (placement.maximised)
        root->setWindowState(root->windowState() | Qt::WindowMaximized);
}
