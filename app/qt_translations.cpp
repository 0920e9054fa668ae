/*
 * Finds and installs Qt's own translation for a language code. The code is turned into a locale,
 * the folders are searched in order, and the first file that loads is installed in the
 * application. With no locale or no file, no translator is left installed.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

QString qt_translation_locale(const QString& code) {
    static const QHash<QString, QString> locales{
        {u"KO"_s, u"ko"_s}, {u"ZH"_s, u"zh_CN"_s}, {u"JA"_s, u"ja"_s}, {u"VI"_s, u"vi"_s}};
    // A code outside the table gives an empty string, which use_language() takes as having nothing
    // to load.
    return locales.value(code);
}

QStringList qt_translation_folders() {
    return {QCoreApplication::applicationDirPath() + u"/translations"_s,
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QtTranslations::QtTranslations(QStringList folders) : folders(std::move(folders)) {}

QtTranslations::~QtTranslations() {
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
}

bool QtTranslations::use_language(const QString& code) {
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
    const QString locale = qt_translation_locale(code);
    if (locale.isEmpty())
        return false;
    auto loaded = std::make_unique<QTranslator>();
    for (const QString& folder : std::as_const(folders)) {
        // Only Qt's base module shows words in this program's window.
        if (loaded->load(u"qtbase_"_s + locale, folder)) {
            // Qt does not take ownership of an installed translator, so the member must keep it
            // alive for as long as it is in use.
            translator = std::move(loaded);
            QCoreApplication::installTranslator(translator.get());
            return true;
        }
    }
    return false;
}

QString QtTranslations::file_in_use() const {
    return translator ? translator->filePath() : QString();
}
