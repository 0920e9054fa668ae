#pragma once

#include "commands/queue_item.h"

#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The folder of the user's recovery copies: $XDG_STATE_HOME/keldro-drone-controller/recovery (~/.local/state
// without it); on Windows under %LOCALAPPDATA%, on macOS under Application Support.
QString user_recovery_folder();

// How long after a change the copy is written: a burst of presses is written once.
inline constexpr std::chrono::milliseconds recovery_copy_delay{3000};

// What a recovery copy keeps: the list's lines and the file they came from (empty for a list never saved).
struct RecoverableList {
    QList<QueueItem> items;
    QString source_file;
};

// One window's recovery copy of its unsaved command list, in a folder that all windows share. It is written
// atomically, delay after the first change that it does not hold yet, and at once by write_now() when the
// program is being ended; it is removed as soon as there is nothing unsaved (saved, loaded, emptied) and when
// the changes are discarded. The copy is a .kdr file named by the process and the moment the keeper began,
// with an .info file beside it that holds the time it was written and the list's file. While the window runs
// it holds a lock file, so that no other window takes its copy for a leftover.
//
// The copy stays when the keeper goes: a window closed normally has settled its list before (saved or
// discarded), and a program ended by a signal or the session leaves its copy for the next start.
class RecoveryCopy : public QObject {
    Q_OBJECT

public:
    // The list as it is now, or nothing when it holds no unsaved changes.
    using UnsavedList = std::function<std::optional<RecoverableList>()>;

    RecoveryCopy(const QString& folder, std::chrono::milliseconds delay, UnsavedList unsaved_list,
                 QObject* parent = nullptr);
    ~RecoveryCopy() override;

    // The list changed: its copy is written after the delay, or removed at once when nothing is unsaved.
    void list_changed();
    // Writes a copy that is due at once; nothing when the copy on disk is up to date.
    void write_now();
    // The operator discarded the changes: the copy goes, and none is written until the next change.
    void discard();

    QString folder() const { return folder_path; }
    QString list_path() const;

private:
    void write();
    void remove_files();
    QString path_with(const char* suffix) const;

    QString folder_path;
    QString id; // "list-<process id>-<start in ms since 1970>-<number of the keeper in the process>"
    UnsavedList unsaved_list;
    QTimer due;
    std::unique_ptr<QLockFile> owner_lock; // taken before the first copy is written
};

// A copy whose window no longer runs. It is claimed (its lock is held) until the object goes, so that a window
// starting meanwhile does not offer it too.
struct LeftoverCopy {
    QString list_path;
    QDateTime written;
    QString source_file;
    std::unique_ptr<QLockFile> claim;
};

// The copies in folder whose windows have ended, newest first, each claimed. Lock and info files that a
// window left without a copy are removed on the way.
std::vector<LeftoverCopy> claim_leftover_copies(const QString& folder);

// Removes a leftover copy's files and lets its claim go.
void remove_leftover_copy(LeftoverCopy& copy);
