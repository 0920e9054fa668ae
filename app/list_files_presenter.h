#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class ActivityLogView;
class CommandList;
class Dialogs;
class FlightSession;
class LanguagePresenter;
class ListEditor;
class QWidget;
class RecentFiles;
class WindowMenus;

// The command list's files: Save and Load, a file opened from the command line, a drop or Open Recent, the
// recent files, the file's name in the title with the mark of unsaved changes, and the question about them.
class ListFilesPresenter : public QObject {
    Q_OBJECT

public:
    ListFilesPresenter(QWidget* root, FlightSession& flight, CommandList& list, ListEditor& editor, WindowMenus& menus,
                       ActivityLogView& activity_log, Dialogs& dialogs, const LanguagePresenter& language,
                       const QString& settings_path, QObject* parent = nullptr);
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

private:
    bool save_list();
    void show_file_in_title(const QString& path);
    void load_list_from(const QString& path);
    void remember_file(const QString& path);
    void show_recent_files();

    QWidget* root;
    FlightSession& flight;
    CommandList& list;
    ListEditor& editor;
    WindowMenus& menus;
    ActivityLogView& activity_log;
    Dialogs& dialogs;
    const LanguagePresenter& language;
    std::unique_ptr<RecentFiles> recent;
    QString titled_file; // the file whose name the title carries with the [*] mark, if any
};
