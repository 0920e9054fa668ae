#pragma once

#include "commands/queue_item.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class ActivityLogView;
class CommandList;
class Dialogs;
class FlightSession;
class LanguagePresenter;
class ListEditor;
class QWidget;
class RecentFiles;
class RecoveryCopy;
struct LeftoverCopy;
class WindowMenus;

// The command list's files: Save and Load, a file opened from the command line, a drop or Open Recent, the
// recent files, the file's name in the title with the mark of unsaved changes, the question about them, and the
// recovery copy of an unsaved list with its offer at the next start.
class ListFilesPresenter : public QObject {
    Q_OBJECT

public:
    ListFilesPresenter(QWidget* root, FlightSession& flight, CommandList& list, ListEditor& editor, WindowMenus& menus,
                       ActivityLogView& activity_log, Dialogs& dialogs, const LanguagePresenter& language,
                       const QString& settings_path, const QString& recovery_folder,
                       std::chrono::milliseconds recovery_delay, QObject* parent = nullptr);
    ~ListFilesPresenter() override;

    void save_queue();
    void load_queue();
    // Loads a file named on the command line, dropped on the window or chosen in Open Recent, as Load does
    // once its dialog has answered.
    void open_list_file(const QString& path);
    QStringList recent_files() const;
    void clear_recent_files();
    // Asks about unsaved changes; false when the operator cancels or the save he chose did not happen.
    bool settle_unsaved_changes();
    // Offers the lists that windows which no longer run kept unsaved, newest first: the first restored ends the
    // offers, each discarded one leads to the next, and "later" keeps it and the rest for another start.
    void offer_recovery_copies();
    // Writes the recovery copy at once if a change is not in it yet: the program is being ended.
    void keep_recovery_copy_now();

private:
    bool save_list();
    void show_title_of(const QString& path);
    void show_file_in_title(const QString& path);
    void load_list_from(const QString& path);
    void remember_file(const QString& path);
    void show_recent_files();
    bool offer(LeftoverCopy& copy);
    void restore_list(QList<QueueItem> items, const QString& source_file);

    QWidget* root;
    FlightSession& flight;
    CommandList& list;
    ListEditor& editor;
    WindowMenus& menus;
    ActivityLogView& activity_log;
    Dialogs& dialogs;
    const LanguagePresenter& language;
    std::unique_ptr<RecentFiles> recent;
    std::unique_ptr<RecoveryCopy> recovery; // none without a recovery folder
    QString titled_file;                    // the file whose name the title carries with the [*] mark, if any
};
