#pragma once

#include <QObject>

class Dialogs;
class LanguagePresenter;
class QWidget;

// The Help menu's answers: the flight keys, the maker's website and the version box.
class HelpPresenter : public QObject {
    Q_OBJECT

public:
    HelpPresenter(QWidget* root, Dialogs& dialogs, const LanguagePresenter& language, QObject* parent = nullptr);

    void show_version_info();
    void show_flight_keys();
    void open_website();

private:
    QWidget* root;
    Dialogs& dialogs;
    const LanguagePresenter& language;
};
