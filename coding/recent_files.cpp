/*
 * Keeps a bounded list of file paths, newest first, under one settings key. Adding and removing
 * read the stored list, change a copy and write it back whole through store, so no second copy is
 * held in memory that could drift. Paths are made absolute before they are compared.
 */
#include "coding/recent_files.h"

#include <QFileInfo>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

const QString recent_files_key = u"recent_files"_s;

QString absolute(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

std::unique_ptr<QSettings> open_settings(const QString& settings_path) {
    if (!settings_path.isEmpty())
        return std::make_unique<QSettings>(settings_path, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"KELDRO"_s,
                                       u"keldro-drone-controller"_s);
}

} // namespace

QStringList with_recent_path(QStringList paths, const QString& path, int capacity) {
    // Removing before prepending moves a known path instead of repeating it: a, b, c with b added
    // gives b, a, c.
    paths.removeAll(path);
    paths.prepend(path);
    if (paths.size() > capacity)
        paths.resize(capacity);
    return paths;
}

RecentFiles::RecentFiles(const QString& settings_path) : settings(open_settings(settings_path)) {}

// Defined here because the unique_ptr needs the complete QSettings type to delete it, and the
// header only declares that class.
RecentFiles::~RecentFiles() = default;

QStringList RecentFiles::paths() const {
    QStringList paths = settings->value(recent_files_key).toStringList();
    paths.removeAll(QString());
    if (paths.size() > capacity)
        paths.resize(capacity);
    return paths;
}

void RecentFiles::add(const QString& path) {
    store(with_recent_path(paths(), absolute(path), capacity));
}

void RecentFiles::remove(const QString& path) {
    QStringList kept = paths();
    kept.removeAll(absolute(path));
    store(kept);
}

void RecentFiles::clear() {
    store({});
}

// Written at once: a second window, or a run that ends abruptly, finds the list as it was last shown.
void RecentFiles::store(const QStringList& paths) {
    settings->setValue(recent_files_key, paths);
    settings->sync();
}
