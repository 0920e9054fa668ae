#pragma once

#include "i18n/language_table.h"
#include "window/log_line.h"

#include <QColor>
#include <QGroupBox>
#include <QString>

class QPlainTextEdit;

// A day's lesson logs a few thousand lines; a program flown over and over for hours logs a line a second and
// more, so the oldest lines go beyond this many.
inline constexpr int activity_log_line_limit = 5000;

// The text colour of a tag; system lines keep the view's own colour.
QColor log_tag_color(LogTag tag);

// Only welcome lines are bold.
bool log_tag_is_bold(LogTag tag);

// The activity log: one time-stamped, coloured line per call. It keeps the last activity_log_line_limit lines,
// so a window left open all day, flying all the while, does not fill the memory with its log. The operator can
// select and copy the lines but not change them.
class ActivityLogView : public QGroupBox {
    Q_OBJECT

public:
    explicit ActivityLogView(const QFont& title_font, QWidget* parent = nullptr);

    // An error line is also announced to a screen reader.
    void log(const QString& message, LogTag tag = LogTag::system);
    void relabel(const TextTable& d);
    QPlainTextEdit* display() const { return log_display; }
    // The lines the view holds, as logged with their time stamps, each ended by a line feed.
    QString logged_text() const;

private:
    QPlainTextEdit* log_display;
    QStringList logged_lines;
};
