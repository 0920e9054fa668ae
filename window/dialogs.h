#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QWidget;

// Every modal box, file dialog and browser hand-off of the program goes through this seam, so tests can
// answer them without blocking. The default implementation shows the real modal dialogs.
class Dialogs {
public:
    enum class UnsavedChoice { save, discard, cancel };
    enum class RecoveryChoice { restore, discard, later };
    enum class AirborneChoice { land_first, emergency_stop, cancel };

    // The words of a question's buttons, in the language in use.
    struct Answers {
        QString save;
        QString discard;
        QString cancel;
    };

    // The words of the question asked while the drone may be in the air.
    struct AirborneAnswers {
        QString land_first;
        QString emergency_stop;
        QString cancel;
    };

    // One number field of a small editor: its label and the text it starts with.
    struct ValueField {
        QString label;
        QString text;
    };

    virtual ~Dialogs() = default;

    virtual void show_error(QWidget* parent, const QString& title, const QString& text);
    virtual void show_warning(QWidget* parent, const QString& title, const QString& text);
    virtual void show_information(QWidget* parent, const QString& title, const QString& text);

    // The chosen path, or an empty string when the operator cancels. filter is like "Files (*.kdr)"; the save
    // dialog proposes suggested_name when it is not empty: a file name, or a whole path, whose folder it opens.
    virtual QString ask_save_path(QWidget* parent, const QString& filter, const QString& default_suffix,
                                  const QString& suggested_name);
    virtual QString ask_open_path(QWidget* parent, const QString& filter);

    // False when no browser took the address.
    virtual bool open_url(const QUrl& url);

    // Asks whether changes that are not saved should be saved first.
    virtual UnsavedChoice ask_unsaved_changes(QWidget* parent, const QString& title, const QString& text,
                                              const Answers& answers);
    // Asks whether to stop the drone and close the window: true to stop and close, false to stay.
    virtual bool ask_stop_and_close(QWidget* parent, const QString& title, const QString& text,
                                    const QString& stop_and_close, const QString& cancel);
    // Offers a list kept from a program that ended without saving it: restore it, discard it, or keep it for
    // a later start (later also when the box is closed).
    struct RecoveryAnswers {
        QString restore;
        QString discard;
        QString later;
    };
    virtual RecoveryChoice ask_recovery(QWidget* parent, const QString& title, const QString& text,
                                        const RecoveryAnswers& answers);
    // Asks what to do with a drone that may be in the air before the link goes (Disconnect, closing the window):
    // land it first, stop it at once, or stay.
    virtual AirborneChoice ask_land_or_stop(QWidget* parent, const QString& title, const QString& text,
                                            const AirborneAnswers& answers);
    // A small editor of number fields under a heading (what is edited, which a window title might cut): the
    // fields' texts when the operator confirms, nothing when he cancels.
    virtual std::optional<QStringList> ask_values(QWidget* parent, const QString& title, const QString& heading,
                                                  const QList<ValueField>& fields, const QString& ok,
                                                  const QString& cancel);
};
