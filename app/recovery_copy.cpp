/*
 * Keeps an unsaved list on disk and finds the copies that ended windows left. A change starts a
 * timer, whose end writes the list and then its info file under one id, with a lock held from
 * before the first write. At a later start, each id whose lock can be taken counts as a leftover,
 * and the lock stays with it as a claim until it is removed or let go.
 */
#include "app/recovery_copy.h"

#include "app/atomic_file.h"
#include "coding/command_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString written_key = u"written"_s;
const QString file_key = u"file"_s;
int next_keeper_number = 1; // a test's windows share the process and may start in the same millisecond

// A window's lock, or a claim on a leftover: a lock file whose owner runs is never stale, however old.
std::unique_ptr<QLockFile> lock_file(const QString& path) {
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    return lock;
}

QString file_of(const QString& folder, const QString& id, const char* suffix) {
    return QDir(folder).filePath(id + QLatin1String(suffix));
}

// Only names of this form are touched, so other files in the folder are neither offered nor
// removed: "list-412-1700000000000-1" matches, "list-412-1" does not.
bool is_copy_id(const QString& name) {
    static const QRegularExpression pattern(u"^list-\\d+-\\d+-\\d+$"_s);
    return pattern.match(name).hasMatch();
}

// The ids of every copy, lock and info file in the folder.
QSet<QString> copy_ids(const QString& folder) {
    QSet<QString> ids;
    const QStringList names = QDir(folder).entryList({u"*.kdr"_s, u"*.lock"_s, u"*.info"_s}, QDir::Files);
    for (const QString& name : names) {
        const QString id = QFileInfo(name).completeBaseName();
        // A copy's .kdr, .lock and .info share one id, which the set holds once.
        if (is_copy_id(id))
            ids.insert(id);
    }
    return ids;
}

} // namespace

QString user_recovery_folder() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/KELDRO"_s;
#else
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) // the XDG base directory rules ignore relative ones
        base = QDir::homePath() + u"/.local/state"_s;
#endif
    return base + u"/keldro-drone-controller/recovery"_s;
}

RecoveryCopy::RecoveryCopy(const QString& folder, std::chrono::milliseconds delay, UnsavedList unsaved_list,
                           QObject* parent)
    : QObject(parent), folder_path(folder), id(u"list-%1-%2-%3"_s.arg(QCoreApplication::applicationPid())
                                                   .arg(QDateTime::currentMSecsSinceEpoch())
                                                   .arg(next_keeper_number++)),
      unsaved_list(std::move(unsaved_list)) {
    due.setSingleShot(true);
    due.setInterval(delay);
    connect(&due, &QTimer::timeout, this, &RecoveryCopy::write);
}

RecoveryCopy::~RecoveryCopy() = default;

QString RecoveryCopy::list_path() const {
    return path_with(".kdr");
}

QString RecoveryCopy::path_with(const char* suffix) const {
    return file_of(folder_path, id, suffix);
}

// The delay runs from the first change the copy does not hold: changes that go on all the time are still written.
void RecoveryCopy::list_changed() {
    if (!unsaved_list()) {
        due.stop();
        remove_files();
    } else if (!due.isActive()) {
        // A running timer is not restarted: with a delay of 3000 ms, changes at 0, 1000 and 2500
        // ms give one write at 3000 ms, holding all three.
        due.start();
    }
}

void RecoveryCopy::write_now() {
    // The running timer is the only mark of a change that is not written yet.
    if (due.isActive())
        write();
}

void RecoveryCopy::discard() {
    due.stop();
    remove_files();
}

void RecoveryCopy::write() {
    // Needed when write_now() calls: the timer would otherwise fire later and write again.
    due.stop();
    // Asked for afresh, so the copy holds the list as it is now and not as it was when the timer
    // started.
    const std::optional<RecoverableList> list = unsaved_list();
    if (!list) {
        remove_files();
        return;
    }
    if (!QDir().mkpath(folder_path)) {
        qWarning("The recovery copy's folder %s cannot be made", qPrintable(folder_path));
        return;
    }
    // Locked before the copy exists: a window starting now must not take it for a leftover.
    if (!owner_lock) {
        owner_lock = lock_file(path_with(".lock"));
        owner_lock->tryLock(0);
    }
    const QJsonObject info{{written_key, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                           {file_key, list->source_file}};
    QString error;
    // The info file is written only once the list is, so a failed list write leaves the previous
    // info file as it was.
    if (!write_file_atomically(list_path(), write_command_file(list->items), &error) ||
        !write_file_atomically(path_with(".info"), QJsonDocument(info).toJson(), &error))
        qWarning("The recovery copy %s was not written: %s", qPrintable(list_path()), qPrintable(error));
}

// The lock is kept, since the same keeper may write another copy under this id.
void RecoveryCopy::remove_files() {
    QFile::remove(list_path());
    QFile::remove(path_with(".info"));
}

std::vector<LeftoverCopy> claim_leftover_copies(const QString& folder) {
    std::vector<LeftoverCopy> copies;
    for (const QString& id : copy_ids(folder)) {
        std::unique_ptr<QLockFile> claim = lock_file(file_of(folder, id, ".lock"));
        // Does not wait: a lock that a running window or another claim holds fails at once.
        if (!claim->tryLock(0))
            continue; // its window runs
        const QString list_path = file_of(folder, id, ".kdr");
        const QString info_path = file_of(folder, id, ".info");
        // Looked at only under the claim, so no running window can be about to write this copy.
        if (!QFileInfo::exists(list_path)) {
            QFile::remove(info_path);
            continue; // the claim goes with its lock file
        }
        QFile info_file(info_path);
        // A missing or unreadable info file gives an empty object: the list is still offered, with
        // no source file and, below, the list file's own time.
        const QJsonObject info = info_file.open(QIODevice::ReadOnly)
                                     ? QJsonDocument::fromJson(info_file.read(64 * 1024)).object()
                                     : QJsonObject();
        QDateTime written = QDateTime::fromString(info.value(written_key).toString(), Qt::ISODateWithMs);
        if (!written.isValid())
            written = QFileInfo(list_path).lastModified();
        copies.push_back({list_path, written, info.value(file_key).toString(), std::move(claim)});
    }
    // The ids come out of a set in no fixed order, so the order by time has to be made here.
    std::sort(copies.begin(), copies.end(),
              [](const LeftoverCopy& a, const LeftoverCopy& b) { return a.written > b.written; });
    return copies;
}

void remove_leftover_copy(LeftoverCopy& copy) {
    QFile::remove(copy.list_path);
    QFile::remove(copy.list_path.chopped(4) + u".info"_s); // list-….kdr, list-….info
    // Let go last: while the files exist, another window must not be able to claim them.
    copy.claim.reset();
}
