#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

// The command list files last loaded or saved, most recent first, kept in a settings store across runs.
class RecentFiles {
public:
    static constexpr int capacity = 8;

    // settings_path: an INI file to keep the list in; empty: the user's own settings of the program.
    explicit RecentFiles(const QString& settings_path = {});
    ~RecentFiles();

    QStringList paths() const;
    // Puts the file first, once; the oldest falls off beyond the capacity.
    void add(const QString& path);
    void remove(const QString& path);
    void clear();

private:
    void store(const QStringList& paths);

    std::unique_ptr<QSettings> settings;
};

// paths with path put first, held once, cut to capacity.
QStringList with_recent_path(QStringList paths, const QString& path, int capacity);
