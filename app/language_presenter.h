#pragma once

#include "i18n/language_table.h"

#include <QObject>
#include <QString>

#include <memory>

class QWidget;
class QtTranslations;

// The language in use: its text table for every presenter, the relabelling of the whole window when it changes,
// Qt's own words in it, and the Han fallback faces of the widgets that follow it.
class LanguagePresenter : public QObject {
    Q_OBJECT

public:
    explicit LanguagePresenter(QWidget* root, QObject* parent = nullptr);
    ~LanguagePresenter() override;

    const TextTable& texts() const;
    QString current_language() const { return current_lang; }
    // Nothing for a code the table does not have.
    void change_lang(const QString& code);
    // Shows every text again in the language in use.
    void relabel() { change_lang(current_lang); }

signals:
    void language_changed(const TextTable& d);

private:
    void apply_language_fonts();

    QWidget* root;
    std::unique_ptr<QtTranslations> qt_words;
    QString current_lang = QStringLiteral("EN");
    QString fonts_language; // the language whose Han fallback faces the widgets carry
};
