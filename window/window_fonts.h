#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The fonts of the panels, all of the default family but the fixed-pitch ones of the log and the list.
struct WindowFonts {
    QString family;
    QFont normal, bold, small, small_bold, timer;

    static WindowFonts of_family(const QString& family) {
        return {family,
                QFont(family, 10),
                QFont(family, 10, QFont::Bold),
                QFont(family, 9),
                QFont(family, 9, QFont::Bold),
                QFont(family, 44, QFont::Bold)};
    }
};

// The panels' family among the installed ones: 나눔고딕, else 맑은 고딕, else Arial. A face may be listed
// under its Korean name or its English one (Windows lists the English name unless the system is Korean):
// either counts, and the name returned is the one the system lists.
QString choose_font_family(const QStringList& installed);

class QPushButton;
class QWidget;

// A panel button: width in characters (0: as wide as its text), height in lines.
QPushButton* make_panel_button(QWidget* parent, const QString& name, int width, int height, const QFont& font,
                               const QString& background, const QString& text_color = {});
