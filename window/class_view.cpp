/*
 * Runs a separate full-screen window that puts a flight preview beside a large timer and the
 * running line. The timer text, its colour, the running text and the stopped flag are kept as
 * members, and show_texts redraws both labels from them, so an update that arrives while stopped
 * is kept and appears once the stop is lifted. Path, drone and line number go straight to the
 * preview. Text changes, resizes and showing the window all end in fit_timer_text, which sizes the
 * timer's letters to their column.
 */
#include "window/class_view.h"

#include "window/flight_preview.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString stopped_color = u"#D32F2F"_s;

// The font must be sized in points: one sized in pixels reports -1 here, which cannot be scaled.
QFont scaled(QFont font, double factor) {
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

} // namespace

// With more than two screens the first in list order that is not the operator's wins. An empty
// list gives back operator_screen, even when that is null, which show_on accepts.
QScreen* class_view_screen(const QList<QScreen*>& screens, QScreen* operator_screen) {
    for (QScreen* screen : screens) {
        if (screen != operator_screen)
            return screen;
    }
    return operator_screen;
}

ClassView::ClassView(const WindowFonts& fonts, QWidget* parent)
    : QWidget(parent, Qt::Window), timer_font(scaled(fonts.timer, 2.0)), flight_view(new FlightPreview(this)),
      timer(new QLabel(this)), running_line(new QLabel(this)), hint(new QLabel(this)) {
    setObjectName(u"class_view"_s);
    setStyleSheet(u"QWidget#class_view { background-color: white; }"_s);
    flight_view->setObjectName(u"class_flight_view"_s);
    flight_view->setFont(scaled(fonts.bold, 1.6));
    timer->setObjectName(u"class_timer"_s);
    timer->setFont(timer_font);
    timer->setAlignment(Qt::AlignCenter);
    // The texts take the room they are given rather than taking it from the flight view.
    timer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    running_line->setObjectName(u"class_running_line"_s);
    running_line->setFont(scaled(fonts.bold, 3.2));
    running_line->setAlignment(Qt::AlignCenter);
    running_line->setWordWrap(true);
    running_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hint->setObjectName(u"class_view_hint"_s);
    hint->setFont(fonts.small);
    hint->setAlignment(Qt::AlignRight);
    hint->setStyleSheet(u"color: gray;"_s);

    auto* side = new QVBoxLayout;
    side->addStretch(1);
    side->addWidget(timer);
    side->addWidget(running_line);
    side->addStretch(1);
    auto* columns = new QHBoxLayout;
    // The stretches 3 and 2 share the width: of 1000 free pixels about 600 go to the preview and
    // 400 to the texts.
    columns->addWidget(flight_view, 3);
    columns->addLayout(side, 2);
    auto* rows = new QVBoxLayout(this);
    rows->addLayout(columns, 1);
    rows->addWidget(hint);
}

void ClassView::show_on(QScreen* screen) {
    if (screen) {
        // The window is placed on the screen before it goes full screen, since it fills the screen
        // it is on.
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    showFullScreen();
    raise();
}

void ClassView::show_path(const QList<PathSegment>& path) {
    flight_view->set_path(path);
}

void ClassView::follow_drone(const DroneFlight& flight, DroneSource source) {
    flight_view->follow(flight, source);
}

void ClassView::stop_following_drone() {
    flight_view->stop_following();
}

void ClassView::show_timer(const QString& text, const QString& color) {
    timer_text = text;
    timer_color = color;
    show_texts();
}

void ClassView::show_stopped(bool stop) {
    stopped = stop;
    show_texts();
}

void ClassView::show_texts() {
    if (stopped) {
        timer->setText(texts.value(u"cv_stopped"_s));
        timer->setStyleSheet(u"QLabel { color: white; background-color: %1; }"_s.arg(stopped_color));
        running_line->setText(texts.value(u"cv_stopped_line"_s));
    } else {
        timer->setText(timer_text);
        timer->setStyleSheet(u"QLabel { color: %1; }"_s.arg(timer_color));
        running_line->setText(running_text);
    }
    fit_timer_text();
}

// A mode's name in the timer's large letters ("CODING MODE") is wider than its column: the letters shrink until
// it fits. Only once the view is shown: before that its column has no width yet, and measuring the text at every
// size on the way down would cost the window's start a sixth of its time.
void ClassView::fit_timer_text() {
    if (!isVisible())
        return;
    // Each fit starts from the full-size font, not the label's present one, so that the letters
    // grow back after a shorter text or a wider window.
    QFont font = timer_font;
    const double room = timer->contentsRect().width();
    // Each step takes off a tenth: 60 points, then 54, then 48.6. The size is tested before the
    // step, so the last one may end just under 12 (12.1 becomes 10.89), and a very long text may
    // still be too wide there.
    while (font.pointSizeF() > 12 && QFontMetricsF(font).horizontalAdvance(timer->text()) > room)
        font.setPointSizeF(font.pointSizeF() * 0.9);
    timer->setFont(font);
}

void ClassView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_timer_text();
}

void ClassView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fit_timer_text();
}

void ClassView::show_running_line(int line, const QString& text) {
    flight_view->set_running_line(line);
    running_text = text;
    show_texts();
}

void ClassView::relabel(const TextTable& d) {
    // Stored first, because show_texts takes the stopped wording from this table.
    texts = d;
    show_texts();
    setWindowTitle(d[u"m_class_view"_s]);
    hint->setText(d[u"cv_hint"_s]);
    flight_view->relabel(d);
}

void ClassView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F11) {
        // The key only asks: the window stays open until the receiver closes it.
        emit close_requested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClassView::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Sent while the close is still being handled, so the window may still count as visible in the
    // receivers.
    emit closed();
}
