#include "window/file_drop.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

using namespace Qt::StringLiterals;

std::optional<QString> dragged_list_file(const QMimeData* mime) {
    if (!mime || !mime->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile())
        return std::nullopt;
    const QString path = urls.constFirst().toLocalFile();
    if (QFileInfo(path).suffix().compare(u"kdr"_s, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return path;
}

FileDropFilter::FileDropFilter(QWidget* main_window, QObject* parent) : QObject(parent), main_window(main_window) {
    main_window->setAcceptDrops(true);
}

// The file is only read, so the drop is a copy: a drag that offers no copy (a move only) is refused, lest
// the file manager take the file away afterwards.
bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != main_window)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const std::optional<QString> path = dragged_list_file(drop->mimeData());
    if (!path || !drop->possibleActions().testFlag(Qt::CopyAction))
        return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        emit file_dropped(*path);
    return true;
}
