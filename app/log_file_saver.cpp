#include "app/log_file_saver.h"

#include "app/atomic_file.h"
#include "app/language_presenter.h"
#include "window/activity_log_view.h"
#include "window/dialogs.h"

#include <QDateTime>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const QString log_file_filter = u"Text Files (*.txt)"_s;

// "keldro-log-2026-12-16-1023.txt": the day and minute the log was saved.
QString suggested_log_name(const QDateTime& now) {
    return u"keldro-log-"_s + now.toString(u"yyyy-MM-dd-HHmm"_s) + u".txt"_s;
}

} // namespace

LogFileSaver::LogFileSaver(QWidget* root, ActivityLogView& activity_log, Dialogs& dialogs,
                           const LanguagePresenter& language, QObject* parent)
    : QObject(parent), root(root), activity_log(activity_log), dialogs(dialogs), language(language) {}

// The log as it stands, time stamps included, one line per logged line; a failed write leaves any file that
// was there as it was, and the log as it is for the next try.
void LogFileSaver::save_log() {
    const QString path =
        dialogs.ask_save_path(root, log_file_filter, u"txt"_s, suggested_log_name(QDateTime::currentDateTime()));
    if (path.isEmpty())
        return;
    QString error;
    if (!write_file_atomically(path, activity_log.logged_text().toUtf8(), &error)) {
        dialogs.show_error(root, u"Error"_s, u"저장 실패: "_s + error);
        return;
    }
    activity_log.log(language.texts()[u"log_saved"_s].arg(QFileInfo(path).fileName()), LogTag::ok);
}
