#include "app/drone_controller.h"

#include "coding/command_file.h"
#include "coding/command_list.h"
#include "coding/recent_files.h"
#include "flight/flight_session.h"
#include "window/activity_log_view.h"
#include "window/dialogs.h"
#include "window/list_edit_step.h"
#include "window/menus.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMainWindow>
#include <QSaveFile>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {

// Writes the whole file or nothing: a save that fails part-way leaves the file that was there intact.
// Unbuffered, so that a short write (a full disk) shows at once with its cause; a buffered write would only
// fail in the flush inside commit(), which does not report it and puts the cut file in place.
bool write_file_atomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0) {
            *error = file.errorString();
            file.cancelWriting();
            return false;
        }
        written += count;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

const QString log_file_filter = u"Text Files (*.txt)"_s;

// "keldro-log-2026-12-16-1023.txt": the day and minute the log was saved.
QString suggested_log_name(const QDateTime& now) {
    return u"keldro-log-"_s + now.toString(u"yyyy-MM-dd-HHmm"_s) + u".txt"_s;
}

} // namespace

void DroneController::save_queue() {
    save_list();
}

bool DroneController::save_list() {
    if (cmd_queue->is_empty()) {
        dialogs->show_warning(root, QStringLiteral("Warning"), QStringLiteral("저장할 데이터가 없습니다."));
        return false;
    }
    // The file the title names is proposed in its folder: saving again is Enter and the overwrite question.
    const QString path = dialogs->ask_save_path(root, command_file_filter, command_file_suffix, titled_file);
    if (path.isEmpty())
        return false;
    QString error;
    if (!write_file_atomically(path, write_command_file(cmd_queue->items()), &error)) {
        dialogs->show_error(root, QStringLiteral("Error"), QStringLiteral("저장 실패: ") + error);
        return false;
    }
    log(QStringLiteral("XML 저장 완료: ") + QFileInfo(path).fileName(), LogTag::ok);
    show_file_in_title(path);
    remember_file(path);
    return true;
}

// "name.kdr[*] — KELDRO Drone Controller": the window shows the mark while the list differs from the file.
void DroneController::show_file_in_title(const QString& path) {
    QString name = QFileInfo(path).fileName();
    name.replace(u"[*]"_s, u"[*][*]"_s); // a literal "[*]" in a file name is no placeholder
    root->setWindowTitle(name + u"[*] — "_s + app_name);
    titled_file = QFileInfo(path).absoluteFilePath();
    undo_stack->setClean();
    root->setWindowModified(false);
}

void DroneController::load_queue() {
    if (flight->run_in_progress() || !settle_unsaved_changes())
        return;
    const QString path = dialogs->ask_open_path(root, command_file_filter);
    if (!path.isEmpty())
        load_list_from(path);
}

void DroneController::open_list_file(const QString& path) {
    if (flight->run_in_progress() || !settle_unsaved_changes())
        return;
    load_list_from(path);
}

// The file is read on the UI thread: only regular files up to the size limit are read, and the reader refuses
// before parsing whatever would make parsing slow, so the emergency stop never waits long for a load.
void DroneController::load_list_from(const QString& path) {
    if (flight->run_in_progress())
        return;
    const CommandFileContents contents = read_command_file_at(path);
    if (!contents.ok) {
        dialogs->show_error(root, u"Error"_s, u"불러오기 실패: "_s + contents.error);
        if (!QFileInfo::exists(path)) {
            recent->remove(path);
            show_recent_files();
        }
        return;
    }
    QList<QueueItem> items = contents.items;
    rewrite_descriptions(items, texts());
    const QString file_name = QFileInfo(path).fileName();
    push_list_step({u"ed_load"_s, {}, 0, file_name}, [this, items] { cmd_queue->replace(items); });
    log(u"XML 불러오기 완료: "_s + file_name, LogTag::ok);
    show_file_in_title(path);
    remember_file(path);
}

// ---- Recent files ----

QStringList DroneController::recent_files() const {
    return recent->paths();
}

void DroneController::remember_file(const QString& path) {
    recent->add(path);
    show_recent_files();
}

void DroneController::clear_recent_files() {
    recent->clear();
    show_recent_files();
}

void DroneController::show_recent_files() {
    menus->show_recent_files(recent->paths());
}

// ---- The activity log ----

// The log as it stands, time stamps included, one line per logged line; a failed write leaves any file that
// was there as it was, and the log as it is for the next try.
void DroneController::save_log() {
    const QString path =
        dialogs->ask_save_path(root, log_file_filter, u"txt"_s, suggested_log_name(QDateTime::currentDateTime()));
    if (path.isEmpty())
        return;
    QString error;
    if (!write_file_atomically(path, activity_log->logged_text().toUtf8(), &error)) {
        dialogs->show_error(root, u"Error"_s, u"저장 실패: "_s + error);
        return;
    }
    log(texts()[u"log_saved"_s].arg(QFileInfo(path).fileName()), LogTag::ok);
}
