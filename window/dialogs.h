#pragma once

#include <QString>
#include <QUrl>

class QWidget;

// Every modal box, file dialog and browser hand-off of the program goes through this seam, so tests can
// answer them without blocking. The default implementation shows the real modal dialogs.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual void show_error(QWidget* parent, const QString& title, const QString& text);
    virtual void show_warning(QWidget* parent, const QString& title, const QString& text);
    virtual void show_information(QWidget* parent, const QString& title, const QString& text);

    // The chosen path, or an empty string when the operator cancels. filter is like "Files (*.kdr)".
    virtual QString ask_save_path(QWidget* parent, const QString& filter, const QString& default_suffix);
    virtual QString ask_open_path(QWidget* parent, const QString& filter);

    virtual void open_url(const QUrl& url);
};
