#pragma once

#include <QObject>

class ActivityLogView;
class Dialogs;
class LanguagePresenter;
class QWidget;

// File ▸ Save Log: the activity log written to a text file that the operator chooses.
class LogFileSaver : public QObject {
    Q_OBJECT

public:
    LogFileSaver(QWidget* root, ActivityLogView& activity_log, Dialogs& dialogs, const LanguagePresenter& language,
                 QObject* parent = nullptr);

    void save_log();

private:
    QWidget* root;
    ActivityLogView& activity_log;
    Dialogs& dialogs;
    const LanguagePresenter& language;
};
