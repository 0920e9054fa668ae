#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QMimeData;
class QWidget;

// The command list file a drag carries: one local file whose name ends in ".kdr"; anything else gives nothing.
std::optional<QString> dragged_list_file(const QMimeData* mime);

// Takes a command list file dropped anywhere on the main window, its entries and the log included; every
// other drag goes on as before (text into an entry, lines within the list box).
class FileDropFilter : public QObject {
    Q_OBJECT

public:
    explicit FileDropFilter(QWidget* main_window, QObject* parent = nullptr);

signals:
    void file_dropped(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* main_window;
};
