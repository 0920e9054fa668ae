/*
 * Asks the operator through modal Qt boxes and hands the answer back as a plain value. The
 * questions run their box with exec(), so the caller waits while the event loop goes on, and
 * timers and signals may change the program's state before the answer arrives. The boxes live on
 * the stack and take their buttons and fields with them, so answers are read before the function
 * returns. Closing a box without choosing counts as the answer that changes nothing.
 */
#include "window/dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

void Dialogs::show_error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void Dialogs::show_warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

// Selectable, so that an address or a version can be copied from it.
void Dialogs::show_information(QWidget* parent, const QString& title, const QString& text) {
    // Built by hand because the static QMessageBox::information gives no access to the text's
    // interaction flags.
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

QString Dialogs::ask_save_path(QWidget* parent, const QString& filter, const QString& default_suffix,
                               const QString& suggested_name) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    // Added only when the typed name has no suffix: with "kdr", "plan" comes back as "plan.kdr",
    // while "plan.txt" stays as it is.
    dialog.setDefaultSuffix(default_suffix);
    // Comes after the mode and the filter are set, so the proposal is applied to a dialog that
    // already accepts new names.
    if (!suggested_name.isEmpty())
        dialog.selectFile(suggested_name);
    // An accepted dialog with nothing selected is treated like a cancelled one, which also keeps
    // constFirst() from being called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString Dialogs::ask_open_path(QWidget* parent, const QString& filter) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Accepts a single file that exists, so a mistyped name does not get out of the dialog.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// True means only that the system took the address, not that the page was opened or loaded.
bool Dialogs::open_url(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

Dialogs::UnsavedChoice Dialogs::ask_unsaved_changes(QWidget* parent, const QString& title, const QString& text,
                                                    const Answers& answers) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                    parent);
    // Only the words change; the buttons stay standard ones, so exec() still returns Save, Discard
    // or Cancel.
    box.button(QMessageBox::Save)->setText(answers.save);
    box.button(QMessageBox::Discard)->setText(answers.discard);
    box.button(QMessageBox::Cancel)->setText(answers.cancel);
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        return UnsavedChoice::save;
    case QMessageBox::Discard:
        return UnsavedChoice::discard;
    // Also reached by Escape and the close button, which a message box with a Cancel button
    // reports as Cancel.
    default:
        return UnsavedChoice::cancel;
    }
}

// Staying is the default and the escape button: a hurried Enter or Escape closes nothing.
bool Dialogs::ask_stop_and_close(QWidget* parent, const QString& title, const QString& text,
                                 const QString& stop_and_close, const QString& cancel) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    QPushButton* stop = box.addButton(stop_and_close, QMessageBox::DestructiveRole);
    QPushButton* stay = box.addButton(cancel, QMessageBox::RejectRole);
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    box.exec();
    // With buttons of one's own the value of exec() has no defined meaning, so the clicked button
    // is compared instead. Anything but the stop button, Escape included, gives false.
    return box.clickedButton() == stop;
}

// Restoring is the default; Escape and the close button keep the copy for a later start, so nothing is lost by
// a hurried key.
Dialogs::RecoveryChoice Dialogs::ask_recovery(QWidget* parent, const QString& title, const QString& text,
                                              const RecoveryAnswers& answers) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("recovery_offer"));
    QPushButton* restore = box.addButton(answers.restore, QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(answers.discard, QMessageBox::DestructiveRole);
    QPushButton* later = box.addButton(answers.later, QMessageBox::RejectRole);
    box.setDefaultButton(restore);
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == restore)
        return RecoveryChoice::restore;
    if (box.clickedButton() == discard)
        return RecoveryChoice::discard;
    // Reached by the later button, by Escape and by closing the box, since later is the escape
    // button.
    return RecoveryChoice::later;
}

// Landing is the default: a hurried Enter brings the drone down and leaves only once it is down. Escape stays.
Dialogs::AirborneChoice Dialogs::ask_land_or_stop(QWidget* parent, const QString& title, const QString& text,
                                                  const AirborneAnswers& answers) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    QPushButton* land = box.addButton(answers.land_first, QMessageBox::AcceptRole);
    QPushButton* stop = box.addButton(answers.emergency_stop, QMessageBox::DestructiveRole);
    QPushButton* stay = box.addButton(answers.cancel, QMessageBox::RejectRole);
    box.setDefaultButton(land);
    box.setEscapeButton(stay);
    box.exec();
    // Both ways of bringing the drone down need a click on their own button, or Enter for landing;
    // everything else falls through to cancel.
    if (box.clickedButton() == land)
        return AirborneChoice::land_first;
    if (box.clickedButton() == stop)
        return AirborneChoice::emergency_stop;
    return AirborneChoice::cancel;
}

// Returns one text for each field, in the order of fields and exactly as typed: nothing is checked
// or converted here, so the caller has to parse the numbers and refuse bad ones. An empty optional
// means cancelled, which differs from an empty list, the result of confirming an editor without
// fields.
std::optional<QStringList> Dialogs::ask_values(QWidget* parent, const QString& title, const QString& heading,
                                               const QList<ValueField>& fields, const QString& ok,
                                               const QString& cancel) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("value_editor"));
    dialog.setWindowTitle(title);
    auto* form = new QFormLayout(&dialog);
    auto* heading_label = new QLabel(heading, &dialog);
    heading_label->setObjectName(QStringLiteral("value_editor_heading"));
    // Left to itself a label guesses the format, and a heading that looks like markup would be
    // rendered instead of shown as written.
    heading_label->setTextFormat(Qt::PlainText);
    QFont bold = heading_label->font();
    bold.setBold(true);
    heading_label->setFont(bold);
    form->addRow(heading_label);
    // The dialog owns the entries; the list keeps them in field order for reading back.
    QList<QLineEdit*> entries;
    for (const ValueField& field : fields) {
        auto* entry = new QLineEdit(field.text, &dialog);
        form->addRow(field.label, entry);
        entries.append(entry);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(ok);
    buttons->button(QDialogButtonBox::Cancel)->setText(cancel);
    // The button box only reports its clicks. Without these two connections neither button would
    // close the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList texts;
    for (const QLineEdit* entry : entries)
        texts.append(entry->text());
    return texts;
}
