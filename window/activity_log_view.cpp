#include "window/activity_log_view.h"

#include "window/announce.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QColor log_tag_color(LogTag tag) {
    switch (tag) {
    case LogTag::send:
        return QColor(u"#61afef"_s);
    case LogTag::ok:
        return QColor(u"#98c379"_s);
    case LogTag::error:
        return QColor(u"#e06c75"_s);
    case LogTag::welcome:
        return QColor(u"#FFD700"_s);
    case LogTag::system:
        break;
    }
    return QColor(u"#d4d4d4"_s);
}

bool log_tag_is_bold(LogTag tag) {
    return tag == LogTag::welcome;
}

ActivityLogView::ActivityLogView(const QFont& title_font, QWidget* parent)
    : QGroupBox(parent), log_display(new QPlainTextEdit(this)) {
    setObjectName(u"log_frame"_s);
    setFont(title_font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 2, 10, 5);
    log_display->setObjectName(u"log_display"_s);
    // Also turns the document's undo history off, which would otherwise keep every line ever logged.
    log_display->setMaximumBlockCount(activity_log_line_limit);
    // The operator reads, selects and copies the lines; the program alone writes them.
    log_display->setReadOnly(true);
    // Tab moves on to the next control, as everywhere else in the window.
    log_display->setTabChangesFocus(true);
    log_display->setFont(QFont(u"Consolas"_s, 10));
    log_display->setStyleSheet(u"QPlainTextEdit { background-color: #1e1e1e; color: #d4d4d4; }"_s);
    // The log takes the height the other panels leave, down to three lines on a small screen.
    log_display->setMinimumHeight(QFontMetrics(log_display->font()).lineSpacing() * 3 +
                                  2 * (log_display->frameWidth() + int(log_display->document()->documentMargin())));
    layout->addWidget(log_display);
}

void ActivityLogView::log(const QString& message, LogTag tag) {
    QTextCharFormat format;
    format.setForeground(log_tag_color(tag));
    format.setFontWeight(log_tag_is_bold(tag) ? QFont::Bold : QFont::Normal);
    QTextCursor cursor(log_display->document());
    cursor.movePosition(QTextCursor::End);
    if (!log_display->document()->isEmpty())
        cursor.insertBlock();
    const QString line = format_log_line(QTime::currentTime(), message);
    cursor.insertText(line, format);
    logged_lines.append(line);
    if (logged_lines.size() > activity_log_line_limit)
        logged_lines.removeFirst();
    log_display->verticalScrollBar()->setValue(log_display->verticalScrollBar()->maximum());
    if (tag == LogTag::error)
        announce(log_display, message);
}

void ActivityLogView::relabel(const TextTable& d) {
    setTitle(d[u"status_title"_s]);
    set_spoken_name(log_display, d[u"status_title"_s]);
}

// A line break inside a message (a failure's description) would split its line in a file.
QString ActivityLogView::logged_text() const {
    QString text;
    for (QString line : logged_lines) {
        line.replace(u"\r\n"_s, u" "_s);
        line.replace(u'\n', u' ');
        line.replace(u'\r', u' ');
        text += line + u'\n';
    }
    return text;
}
