#pragma once

#include <QFont>
#include <QString>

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

class QPushButton;
class QWidget;

// A panel button: width in characters (0: as wide as its text), height in lines.
QPushButton* make_panel_button(QWidget* parent, const QString& name, int width, int height, const QFont& font,
                               const QString& background, const QString& text_color = {});
