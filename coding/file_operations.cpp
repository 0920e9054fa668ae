#include "app/drone_controller.h"

#include "coding/command_file.h"
#include "coding/command_list.h"

#include <QFileInfo>
#include <QSaveFile>

#include <thread>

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

} // namespace

void DroneController::save_queue() {
    if (queue_snapshot().isEmpty()) {
        dialogs->show_warning(root, QStringLiteral("Warning"), QStringLiteral("저장할 데이터가 없습니다."));
        return;
    }
    const QString path = dialogs->ask_save_path(root, command_file_filter, command_file_suffix);
    if (path.isEmpty())
        return;
    QString error;
    if (!write_file_atomically(path, write_command_file(queue_snapshot()), &error)) {
        dialogs->show_error(root, QStringLiteral("Error"), QStringLiteral("저장 실패: ") + error);
        return;
    }
    log(QStringLiteral("XML 저장 완료: ") + QFileInfo(path).fileName(), LogTag::ok);
}

// The file is read and checked on a worker of its own, so that however long a file takes, the window and the
// emergency stop stay live; the list is replaced on the UI thread when the worker posts what it read.
void DroneController::load_queue() {
    if (shared->execution_active.is_set())
        return;
    const QString path = dialogs->ask_open_path(root, command_file_filter);
    if (path.isEmpty() || shared->execution_active.is_set())
        return;
    const quint64 load = ++latest_load;
    std::thread([ctx = worker_context(), load, path] {
        const CommandFileContents contents = read_command_file_at(path);
        post_to_controller(ctx, [load, path, contents](DroneController& c) { c.finish_load(load, path, contents); });
    }).detach();
}

bool DroneController::load_in_progress() const {
    return ended_load != latest_load;
}

void DroneController::finish_load(quint64 load, const QString& path, const CommandFileContents& contents) {
    if (load != latest_load)
        return; // a file chosen later replaces this one
    ended_load = load;
    if (!contents.ok) {
        dialogs->show_error(root, QStringLiteral("Error"), QStringLiteral("불러오기 실패: ") + contents.error);
        return;
    }
    if (shared->execution_active.is_set()) {
        dialogs->show_error(root, QStringLiteral("Error"),
                            QStringLiteral("불러오기 실패: a run started while the file was read; the list is kept"));
        return;
    }
    QList<QueueItem> items = contents.items;
    rewrite_descriptions(items, texts());
    replace_queue(items);
    log(QStringLiteral("XML 불러오기 완료: ") + QFileInfo(path).fileName(), LogTag::ok);
}
