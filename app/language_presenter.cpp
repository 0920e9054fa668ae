/*
 * Keeps the language code in use and spreads a change of it: Qt's own words first, then the
 * language_changed signal, then the widget fonts. The code is stored before the signal, so slots
 * that call texts() get the new table.
 */
#include "app/language_presenter.h"

#include "app/qt_translations.h"

#include <QFont>
#include <QWidget>

LanguagePresenter::LanguagePresenter(QWidget* root, QObject* parent)
    : QObject(parent), root(root), qt_words(std::make_unique<QtTranslations>()) {}

LanguagePresenter::~LanguagePresenter() = default;

const TextTable& LanguagePresenter::texts() const {
    // Static, so the reference returned for an unknown code stays valid.
    static const TextTable empty;
    const auto it = language_table().constFind(current_lang);
    return it == language_table().cend() ? empty : *it;
}

void LanguagePresenter::change_lang(const QString& code) {
    if (!language_table().contains(code))
        return;
    current_lang = code;
    qt_words->use_language(code);
    emit language_changed(texts());
    // A relabel() repeats the signal but skips the fonts, except the first time, when
    // fonts_language is empty.
    if (fonts_language != code) {
        apply_language_fonts();
        fonts_language = code;
    }
}

// Han characters look different in Korean, Chinese and Japanese: after each widget's own family, try the
// CJK family of the language in use.
void LanguagePresenter::apply_language_fonts() {
    const QStringList fallbacks = han_fallback_families(current_lang);
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        QFont font = widget->font();
        // Keeping just the first family drops the previous language's fallbacks.
        QStringList families{font.families().value(0, font.family())};
        families += fallbacks;
        font.setFamilies(families);
        widget->setFont(font);
    }
}
