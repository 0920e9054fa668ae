#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

// The texts of one language, by text key ("m_file", "connect", "tm_ready", ...).
using TextTable = QHash<QString, QString>;

// Language code ("KO", "EN", "ZH", "JA", "VI") to its texts. Every language holds the same 148 keys: the 58 texts
// of the panels, menus and timer, the lost controller's line, the late answer's line, the texts of the list
// editor, the recovery copy's offer, the log file, the recent files, the flight keys and the flight view, those of the
// port list, the practice controller and the refused port, the link's log lines, the box without a browser, the
// rehearsal's, and the words a screen reader says for the controls and their changes (the keys starting "a_").
using LanguageTable = QMap<QString, TextTable>;

// The five languages with all their texts; built once, never changed.
const LanguageTable& language_table();

// True for the 58 texts of the panels, menus and timer: the keys a command's first field can name when its
// description is rewritten.
bool is_panel_text_key(const QString& key);

// The codes in the order the Language menu lists them: KO, EN, ZH, JA, VI.
const QStringList& language_codes();

// A language's own name for the Language menu ("한국어", "English", "中文", "日本語", "Tiếng Việt").
QString language_menu_name(const QString& code);

// The language for a locale name such as "ko_KR": the part before the first "_", lower-cased, picks
// KO, ZH, JA or VI; anything else, including an empty name, gives EN.
QString detect_language(const QString& locale_name);

// Fonts to try after the default family so that Han characters take the style of the language in use.
QStringList han_fallback_families(const QString& code);
