/*
 * Stores each dialog call and answers it from fields the test sets beforehand, without opening a
 * window. Message boxes go through record into one list, while the questions and editors have
 * lists of their own, so count sees the message boxes alone. The lists grow with every call, but
 * the buttons' words and the save dialog's suffix and name are those of the last call. An answer
 * stays in force until the test changes it.
 */
#include "tests/support/recording_dialogs.h"

#include <QCoreApplication>
#include <QThread>

void RecordingDialogs::record(const QString& kind, const QString& title, const QString& text) {
    // Compares with the thread the application object lives in, so that object must exist before a
    // box is shown.
    const bool ui_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
    boxes.append({kind, title, text, ui_thread});
}

void RecordingDialogs::show_error(QWidget*, const QString& title, const QString& text) {
    record(QStringLiteral("error"), title, text);
}

void RecordingDialogs::show_warning(QWidget*, const QString& title, const QString& text) {
    record(QStringLiteral("warning"), title, text);
}

void RecordingDialogs::show_information(QWidget*, const QString& title, const QString& text) {
    record(QStringLiteral("information"), title, text);
}

QString RecordingDialogs::ask_save_path(QWidget*, const QString& filter, const QString& default_suffix,
                                        const QString& suggested) {
    // Save and open dialogs share this list, in the order of the calls.
    file_filters.append(filter);
    save_suffix = default_suffix;
    suggested_name = suggested;
    return next_save_path;
}

QString RecordingDialogs::ask_open_path(QWidget*, const QString& filter) {
    file_filters.append(filter);
    return next_open_path;
}

bool RecordingDialogs::open_url(const QUrl& url) {
    opened_urls.append(url);
    return browser_opens;
}

Dialogs::UnsavedChoice RecordingDialogs::ask_unsaved_changes(QWidget*, const QString& title, const QString& text,
                                                             const Answers& answers) {
    // No thread is noted for a question: ui_thread keeps its default, true.
    unsaved_questions.append({QStringLiteral("warning"), title, text});
    unsaved_answers = answers;
    return next_unsaved_choice;
}

std::optional<QStringList> RecordingDialogs::ask_values(QWidget*, const QString& title, const QString& heading,
                                                        const QList<ValueField>& fields, const QString&,
                                                        const QString&) {
    // The whole field list becomes one entry, so an index here matches the same index in
    // value_editors.
    asked_values.append(fields);
    value_editors.append({QStringLiteral("values"), title, heading});
    return next_values;
}

bool RecordingDialogs::ask_stop_and_close(QWidget*, const QString& title, const QString& text,
                                          const QString& stop_and_close, const QString& cancel) {
    stop_questions.append({QStringLiteral("warning"), title, text});
    stop_answers = {stop_and_close, cancel};
    return next_stop_and_close;
}

Dialogs::RecoveryChoice RecordingDialogs::ask_recovery(QWidget*, const QString& title, const QString& text,
                                                       const RecoveryAnswers& answers) {
    recovery_offers.append({QStringLiteral("question"), title, text});
    recovery_answers = answers;
    return next_recovery_choice;
}

Dialogs::AirborneChoice RecordingDialogs::ask_land_or_stop(QWidget*, const QString& title, const QString& text,
                                                           const AirborneAnswers& answers) {
    airborne_questions.append({QStringLiteral("warning"), title, text});
    airborne_answers = answers;
    // Runs after the question is recorded and before the answer is read, so the callback can
    // inspect the question and still change next_airborne_choice.
    if (while_airborne_asked)
        while_airborne_asked();
    return next_airborne_choice;
}

int RecordingDialogs::count(const QString& kind) const {
    // After an error, a warning and another error, count("error") is 2; a kind not recorded gives
    // 0.
    int n = 0;
    for (const Box& box : boxes)
        n += box.kind == kind ? 1 : 0;
    return n;
}
