#pragma once

#include "window/dialogs.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

// Answers every dialog at once and remembers what was shown, so tests can check boxes without blocking.
class RecordingDialogs : public Dialogs {
public:
    struct Box {
        QString kind; // "error", "warning" or "information"
        QString title;
        QString text;
        bool ui_thread = true; // opened on the UI thread, as every box must be
    };

    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    void show_warning(QWidget* parent, const QString& title, const QString& text) override;
    void show_information(QWidget* parent, const QString& title, const QString& text) override;
    QString ask_save_path(QWidget* parent, const QString& filter, const QString& default_suffix,
                          const QString& suggested_name) override;
    QString ask_open_path(QWidget* parent, const QString& filter) override;
    bool open_url(const QUrl& url) override;
    UnsavedChoice ask_unsaved_changes(QWidget* parent, const QString& title, const QString& text,
                                      const Answers& answers) override;
    std::optional<QStringList> ask_values(QWidget* parent, const QString& title, const QString& heading,
                                          const QList<ValueField>& fields, const QString& ok,
                                          const QString& cancel) override;
    bool ask_stop_and_close(QWidget* parent, const QString& title, const QString& text, const QString& stop_and_close,
                            const QString& cancel) override;
    RecoveryChoice ask_recovery(QWidget* parent, const QString& title, const QString& text,
                                const RecoveryAnswers& answers) override;
    AirborneChoice ask_land_or_stop(QWidget* parent, const QString& title, const QString& text,
                                    const AirborneAnswers& answers) override;

    QList<Box> boxes;
    QStringList file_filters; // the filter of every file dialog opened
    QString save_suffix;      // the default suffix of the last save dialog
    QString suggested_name;   // the name the last save dialog proposed
    QString next_save_path;   // what the next save dialog answers ("" = cancel)
    QString next_open_path;   // what the next open dialog answers ("" = cancel)
    QList<QUrl> opened_urls;
    bool browser_opens = true; // whether a browser takes the addresses handed to it
    // The unsaved-changes question: what it answers (by default the changes are dropped, as before the question
    // was asked), and the text and buttons of every question asked.
    UnsavedChoice next_unsaved_choice = UnsavedChoice::discard;
    QList<Box> unsaved_questions;
    Answers unsaved_answers;
    // What the next value editor answers (nothing = cancel), and the fields, title and heading of every editor
    // opened.
    std::optional<QStringList> next_values;
    QList<QList<ValueField>> asked_values;
    QList<Box> value_editors; // kind "values"

    // The question on closing while the drone is under way: what it answers (stop and close, by default), and
    // the text and the two buttons' words of every question asked.
    bool next_stop_and_close = true;
    QList<Box> stop_questions;
    QStringList stop_answers;

    // The offer of a recovery copy: what it answers (keep it for later, by default: a test that does not look
    // at copies changes none), and the title and text of every offer and the words of its buttons.
    RecoveryChoice next_recovery_choice = RecoveryChoice::later;
    QList<Box> recovery_offers;
    RecoveryAnswers recovery_answers;
    // The question before the link goes while the drone may be in the air: what it answers (cancel, by default),
    // and the text and the buttons' words of every question asked.
    AirborneChoice next_airborne_choice = AirborneChoice::cancel;
    std::function<void()> while_airborne_asked; // what the operator does while that question is up
    QList<Box> airborne_questions;
    AirborneAnswers airborne_answers;

    int count(const QString& kind) const;

private:
    void record(const QString& kind, const QString& title, const QString& text);
};
