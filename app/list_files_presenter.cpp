#include "app/list_files_presenter.h"

#include "app/atomic_file.h"
#include "app/language_presenter.h"
#include "app/list_editor.h"
#include "app/product.h"
#include "app/recovery_copy.h"
#include "coding/command_file.h"
#include "coding/command_list.h"
#include "coding/recent_files.h"
#include "flight/flight_session.h"
#include "window/activity_log_view.h"
#include "window/dialogs.h"
#include "window/menus.h"

#include <QDir>
#include <QFileInfo>
#include <QUndoStack>
#include <QWidget>

using namespace Qt::StringLiterals;

ListFilesPresenter::ListFilesPresenter(QWidget* root, FlightSession& flight, CommandList& list, ListEditor& editor,
                                       WindowMenus& menus, ActivityLogView& activity_log, Dialogs& dialogs,
                                       const LanguagePresenter& language, const QString& settings_path,
                                       const QString& recovery_folder, std::chrono::milliseconds recovery_delay,
                                       QObject* parent)
    : QObject(parent), root(root), flight(flight), list(list), editor(editor), menus(menus), activity_log(activity_log),
      dialogs(dialogs), language(language), recent(std::make_unique<RecentFiles>(settings_path)) {
    show_recent_files();
    // A file's name, or a restored list's title, carries the mark.
    connect(&editor.steps(), &QUndoStack::cleanChanged, this, [this](bool clean) {
        if (this->root->windowTitle().contains(u"[*]"_s))
            this->root->setWindowModified(!clean);
    });
    if (recovery_folder.isEmpty())
        return;
    recovery =
        std::make_unique<RecoveryCopy>(recovery_folder, recovery_delay, [this]() -> std::optional<RecoverableList> {
            if (!this->editor.has_unsaved_changes())
                return std::nullopt;
            return RecoverableList{this->list.items(), titled_file};
        });
    connect(&editor.steps(), &QUndoStack::indexChanged, this, [this] { recovery->list_changed(); });
    connect(&editor.steps(), &QUndoStack::cleanChanged, this, [this] { recovery->list_changed(); });
}

ListFilesPresenter::~ListFilesPresenter() = default;

void ListFilesPresenter::save_queue() {
    save_list();
}

bool ListFilesPresenter::save_list() {
    if (list.is_empty()) {
        dialogs.show_warning(root, QStringLiteral("Warning"), QStringLiteral("저장할 데이터가 없습니다."));
        return false;
    }
    // The file the title names is proposed in its folder: saving again is Enter and the overwrite question.
    const QString path = dialogs.ask_save_path(root, command_file_filter, command_file_suffix, titled_file);
    if (path.isEmpty())
        return false;
    QString error;
    if (!write_file_atomically(path, write_command_file(list.items()), &error)) {
        dialogs.show_error(root, QStringLiteral("Error"), QStringLiteral("저장 실패: ") + error);
        return false;
    }
    activity_log.log(QStringLiteral("XML 저장 완료: ") + QFileInfo(path).fileName(), LogTag::ok);
    show_file_in_title(path);
    remember_file(path);
    return true;
}

// "name.kdr[*] — KELDRO Drone Controller": the window shows the mark while the list differs from the file.
void ListFilesPresenter::show_title_of(const QString& path) {
    QString name = QFileInfo(path).fileName();
    name.replace(u"[*]"_s, u"[*][*]"_s); // a literal "[*]" in a file name is no placeholder
    root->setWindowTitle(name + u"[*] — "_s + product::name);
}

void ListFilesPresenter::show_file_in_title(const QString& path) {
    show_title_of(path);
    titled_file = QFileInfo(path).absoluteFilePath();
    editor.steps().setClean();
    root->setWindowModified(false);
}

void ListFilesPresenter::load_queue() {
    if (editor.list_in_use() || !settle_unsaved_changes())
        return;
    const QString path = dialogs.ask_open_path(root, command_file_filter);
    if (!path.isEmpty())
        load_list_from(path);
}

void ListFilesPresenter::open_list_file(const QString& path) {
    if (editor.list_in_use() || !settle_unsaved_changes())
        return;
    load_list_from(path);
}

// The file is read on the UI thread: only regular files up to the size limit are read, and the reader refuses
// before parsing whatever would make parsing slow, so the emergency stop never waits long for a load.
void ListFilesPresenter::load_list_from(const QString& path) {
    if (editor.list_in_use())
        return;
    const CommandFileContents contents = read_command_file_at(path);
    if (!contents.ok) {
        dialogs.show_error(root, u"Error"_s, u"불러오기 실패: "_s + contents.error);
        if (!QFileInfo::exists(path)) {
            recent->remove(path);
            show_recent_files();
        }
        return;
    }
    QList<QueueItem> items = contents.items;
    rewrite_descriptions(items, language.texts());
    const QString file_name = QFileInfo(path).fileName();
    editor.load_lines(items, file_name);
    activity_log.log(u"XML 불러오기 완료: "_s + file_name, LogTag::ok);
    show_file_in_title(path);
    remember_file(path);
}

// ---- Recent files ----

QStringList ListFilesPresenter::recent_files() const {
    return recent->paths();
}

void ListFilesPresenter::remember_file(const QString& path) {
    recent->add(path);
    show_recent_files();
}

void ListFilesPresenter::clear_recent_files() {
    recent->clear();
    show_recent_files();
}

void ListFilesPresenter::show_recent_files() {
    menus.show_recent_files(recent->paths());
}

bool ListFilesPresenter::settle_unsaved_changes() {
    if (!editor.has_unsaved_changes())
        return true;
    const TextTable& d = language.texts();
    const Dialogs::UnsavedChoice choice = dialogs.ask_unsaved_changes(
        root, u"Warning"_s, d[u"ed_unsaved"_s], {d[u"m_save"_s], d[u"ed_discard"_s], d[u"ed_cancel"_s]});
    switch (choice) {
    case Dialogs::UnsavedChoice::save:
        return save_list();
    case Dialogs::UnsavedChoice::discard:
        if (recovery)
            recovery->discard();
        return true;
    case Dialogs::UnsavedChoice::cancel:
        break;
    }
    return false;
}

// ---- The recovery copy ----

void ListFilesPresenter::keep_recovery_copy_now() {
    if (recovery)
        recovery->write_now();
}

void ListFilesPresenter::offer_recovery_copies() {
    if (!recovery || editor.list_in_use())
        return;
    std::vector<LeftoverCopy> copies = claim_leftover_copies(recovery->folder());
    for (LeftoverCopy& copy : copies) {
        if (!offer(copy))
            return;
    }
}

// False once the offers end: the copy was restored, or kept for later.
bool ListFilesPresenter::offer(LeftoverCopy& copy) {
    const CommandFileContents contents = read_command_file_at(copy.list_path);
    if (!contents.ok)
        return true; // a copy that cannot be read is left for a look by hand, never removed
    if (contents.items.isEmpty()) {
        remove_leftover_copy(copy);
        return true;
    }
    const TextTable& d = language.texts();
    QString text = d[u"rc_offer"_s].arg(copy.written.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s));
    if (!copy.source_file.isEmpty())
        text += u"\n\n"_s + d[u"rc_from_file"_s].arg(QDir::toNativeSeparators(copy.source_file));
    switch (dialogs.ask_recovery(root, u"Information"_s, text,
                                 {d[u"rc_restore"_s], d[u"rc_discard"_s], d[u"rc_later"_s]})) {
    case Dialogs::RecoveryChoice::restore:
        restore_list(contents.items, copy.source_file);
        recovery->write_now(); // this window's copy holds the list before the old one goes
        remove_leftover_copy(copy);
        return false;
    case Dialogs::RecoveryChoice::discard:
        remove_leftover_copy(copy);
        return true;
    case Dialogs::RecoveryChoice::later:
        break;
    }
    return false;
}

// The list comes back unsaved: the title carries the mark, with the name of the file it came from, and Save asks
// where, proposing that file.
void ListFilesPresenter::restore_list(QList<QueueItem> items, const QString& source_file) {
    rewrite_descriptions(items, language.texts());
    const QString file_name = QFileInfo(source_file).fileName();
    editor.load_lines(items, file_name);
    if (source_file.isEmpty()) {
        root->setWindowTitle(product::name + u"[*]"_s);
    } else {
        show_title_of(source_file);
        titled_file = QFileInfo(source_file).absoluteFilePath();
    }
    root->setWindowModified(true);
}
