#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTranslator;

// The locale part of the names of Qt's own translation files for a language of the table: "ko" for KO, "zh_CN"
// for ZH. Empty for EN: Qt's own words are English.
QString qt_translation_locale(const QString& code);

// Where Qt's own translation files are looked for, in this order: translations/ beside the program (where the
// Windows installer puts them), then Qt's own folder (Debian's qt6-translations-l10n fills it).
QStringList qt_translation_folders();

// Qt's own words in the language in use: the file dialogs, the standard buttons of the boxes, the entries'
// context menus. A language that Qt has no translation for keeps Qt's English.
class QtTranslations {
public:
    explicit QtTranslations(QStringList folders = qt_translation_folders());
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Puts Qt's words of the language into use in place of those of the last one; false where there are none.
    bool use_language(const QString& code);
    // The file in use; empty while Qt speaks English.
    QString file_in_use() const;

private:
    QStringList folders;
    std::unique_ptr<QTranslator> translator;
};
