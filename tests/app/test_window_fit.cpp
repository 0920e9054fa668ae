#include "tests/support/controller_harness.h"
#include "tests/support/offscreen_screens.h"

#include "i18n/language_table.h"
#include "practice/practice_device.h"
#include "window/window_placement.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The screens of this test's display: a desktop monitor, a classroom laptop, the smallest screen the window is
// made for, and a 1920 × 1080 monitor with the desktop's text at 200 %, which leaves 960 × 540 pixels as the
// program counts them; side by side.
const QByteArray screens_config = R"({"screens": [
    {"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080},
    {"name": "laptop", "x": 1920, "y": 0, "width": 1366, "height": 768},
    {"name": "small", "x": 3286, "y": 0, "width": 1280, "height": 720},
    {"name": "large text", "x": 4566, "y": 0, "width": 960, "height": 540}]})";

// A 1920 × 1080 screen with the desktop's text at 200 %.
constexpr QSize large_text_screen{960, 540};

// The part of widget that shows in its window: its rectangle cut by those of all its parents.
QRect shown_part(const QWidget* widget) {
    const QWidget* window = widget->window();
    QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        shown &= QRect(parent == window ? QPoint(0, 0) : parent->mapTo(window, QPoint(0, 0)), parent->size());
    return shown;
}

bool fully_shown(const QWidget* widget) {
    return widget->isVisible() &&
           shown_part(widget) == QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

bool is_control(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QLabel*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

// Every widget of the window with a name of its own, as far as it is shown.
QList<QWidget*> named_widgets(QWidget* window) {
    QList<QWidget*> named;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QStringLiteral("qt_")) &&
            widget->isVisibleTo(window))
            named.append(widget);
    }
    return named;
}

QList<QScrollArea*> scroll_areas_around(QWidget* widget) {
    QList<QScrollArea*> areas;
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(parent))
            areas.append(area);
    }
    return areas;
}

QString describe(const QWidget* widget) {
    return QStringLiteral("%1 at %2,%3 %4x%5, shown %6x%7, hint %8x%9")
        .arg(widget->objectName())
        .arg(widget->mapTo(widget->window(), QPoint(0, 0)).x())
        .arg(widget->mapTo(widget->window(), QPoint(0, 0)).y())
        .arg(widget->width())
        .arg(widget->height())
        .arg(shown_part(widget).width())
        .arg(shown_part(widget).height())
        .arg(widget->sizeHint().width())
        .arg(widget->sizeHint().height());
}

// Gives the window the size, or its smallest size for an empty one, and lays it out.
void resize_and_lay_out(QWidget* window, const QSize& size) {
    const QSize target = size.isEmpty() ? window->minimumSizeHint() : size;
    window->setWindowState(Qt::WindowNoState);
    window->resize(target);
    QTRY_COMPARE(window->size(), target);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// What a maximised window has of a screen without a task bar: all of it but the window manager's title bar.
QSize maximised_on(const QSize& screen) {
    return screen - QSize(0, window_frame_allowance.height());
}

QScreen* screen_named(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// Under Wine the fonts are stand-ins: no Malgun Gothic, which every Windows has and the panels use there, and
// Arial's metric twin for Arial. The offscreen platform there also rounds each letter's advance to whole pixels:
// the English practice drone's line, the widest thing of the English window, comes out 10 pixels wider than with
// those fonts on Linux, and the smallest English window 4 pixels wider than a screen with its text at 200 %.
// That measures the stand-ins, not what Windows users see.
bool stand_in_fonts_too_wide(const QString& code, const QSize& size) {
#ifdef Q_OS_WIN
    return !QFontDatabase::hasFamily(QStringLiteral("Malgun Gothic")) && code == QStringLiteral("EN") &&
           size.width() == large_text_screen.width();
#else
    Q_UNUSED(code);
    Q_UNUSED(size);
    return false;
#endif
}

constexpr const char* stand_in_fonts_reason = "the English window with stand-in fonts under Wine is a few pixels "
                                              "wider than a screen with its text at 200 %";

} // namespace

// The window on screens from 1280 × 720 up: where it opens, and that every control can be reached and read.
class TestWindowFit : public QObject {
    Q_OBJECT

private:
    static void add_sizes_and_languages() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("connected");
        const QList<QPair<const char*, QSize>> sizes = {
            {"1366x768 maximised", maximised_on(QSize(1366, 768))},
            {"1366x768 restored", QSize(1300, 720)},
            {"1280x720 maximised, or 1920x1080 with text at 150 %", maximised_on(QSize(1280, 720))},
            {"1280x720 restored", QSize(1264, 672)},
            {"text at 200 %", maximised_on(large_text_screen)},
            {"smallest", QSize(0, 0)}};
        for (const auto& [size_name, size] : sizes) {
            for (const QString& code : language_codes()) {
                QTest::addRow("%s %s", size_name, qPrintable(code)) << code << size << false;
                QTest::addRow("%s %s connected", size_name, qPrintable(code)) << code << size << true;
            }
        }
    }

    static void add_languages_and_connection() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("connected");
        for (const QString& code : language_codes()) {
            QTest::newRow(qPrintable(code)) << code << false;
            QTest::addRow("%s connected", qPrintable(code)) << code << true;
        }
    }

    // A window in the language, connected to the practice controller or not, shown at the size.
    static void open_window(ControllerHarness& h, const QString& code, bool connected, const QSize& size) {
        h.controller->change_lang(code);
        if (connected)
            QVERIFY(h.connect_to(practice_port_name));
        h.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        resize_and_lay_out(h.window.get(), size);
    }

private slots:
    void opening_placement_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("1920x1080 with a task bar") << QRect(0, 0, 1920, 1040) << QSize(1300, 900) << false;
        QTest::newRow("1920x1080 second monitor") << QRect(1920, 0, 1920, 1080) << QSize(1300, 900) << false;
        QTest::newRow("1600x900 with a task bar") << QRect(0, 0, 1600, 860) << QSize(1300, 812) << true;
        QTest::newRow("1366x768 with a task bar") << QRect(0, 0, 1366, 728) << QSize(1300, 680) << true;
        QTest::newRow("1366x768 task bar on the left") << QRect(60, 0, 1306, 768) << QSize(1290, 720) << true;
        QTest::newRow("1280x720 with a task bar") << QRect(0, 0, 1280, 680) << QSize(1264, 632) << true;
        QTest::newRow("1280x800 menu bar on top") << QRect(0, 25, 1280, 775) << QSize(1264, 727) << true;
        QTest::newRow("exactly enough") << QRect(0, 0, 1316, 948) << QSize(1300, 900) << false;
        QTest::newRow("one pixel short") << QRect(0, 0, 1316, 947) << QSize(1300, 899) << true;
        QTest::newRow("one pixel too narrow") << QRect(0, 0, 1315, 1040) << QSize(1299, 900) << true;
    }
    // Restored from maximised, the window goes back to the largest size that the area holds.
    void opening_placement() {
        QFETCH(QRect, available);
        QFETCH(QSize, size);
        QFETCH(bool, maximised);
        const WindowPlacement placement = opening_window_placement(available);
        QCOMPARE(placement.size, size);
        QCOMPARE(placement.maximised, maximised);
        const QRect with_frame(placement.frame_position, placement.size + window_frame_allowance);
        QVERIFY(available.contains(with_frame));
        QVERIFY(qAbs((with_frame.center() - available.center()).manhattanLength()) <= 2); // centred
    }

    // The real window on the screens of this test's display.
    void opens_to_fit_its_screen_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("desktop") << "desktop" << false;
        QTest::newRow("laptop") << "laptop" << true;
        QTest::newRow("small") << "small" << true;
        QTest::newRow("large text") << "large text" << true;
    }
    void opens_to_fit_its_screen() {
        QFETCH(QString, screen);
        QFETCH(bool, maximised);
        QScreen* target = screen_named(screen);
        QVERIFY(target);
        QMainWindow window;
        window.setScreen(target);
        ControllerOptions options = ControllerHarness::fast_options();
        options.dialogs = std::make_shared<RecordingDialogs>();
        new DroneController(&window, options);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.isMaximized(), maximised);
        if (maximised)
            QTRY_COMPARE(window.frameGeometry(), target->availableGeometry());
        else
            QCOMPARE(window.size(), preferred_window_size);
        QVERIFY(target->availableGeometry().contains(window.frameGeometry()));
    }

    void the_smallest_window_fits_a_small_screen_data() {
        QTest::addColumn<QString>("code");
        for (const QString& code : language_codes())
            QTest::newRow(qPrintable(code)) << code;
    }
    void the_smallest_window_fits_a_small_screen() {
        QFETCH(QString, code);
        ControllerHarness h;
        h.controller->change_lang(code);
        const QSize smallest = h.window->minimumSizeHint();
        qInfo("smallest window in %s: %dx%d", qPrintable(code), smallest.width(), smallest.height());
        QVERIFY(smallest.width() <= 1280 - window_frame_allowance.width());
        QVERIFY(smallest.height() <= 720 - window_frame_allowance.height() - 40); // and a task bar
        if (stand_in_fonts_too_wide(code, large_text_screen))
            QSKIP(stand_in_fonts_reason);
        // Maximised with large text: the window's frame is off the screen's sides, its title bar stays.
        QVERIFY(smallest.width() <= large_text_screen.width());
        QVERIFY(smallest.height() <= maximised_on(large_text_screen).height());
    }

    // Every control can be scrolled into view whole, and nothing is cut: no label, title, entry or button is
    // smaller than what it shows.
    void every_control_can_be_reached_data() { add_sizes_and_languages(); }
    void every_control_can_be_reached() {
        QFETCH(QString, code);
        QFETCH(QSize, size);
        QFETCH(bool, connected);
        if (stand_in_fonts_too_wide(code, size))
            QSKIP(stand_in_fonts_reason);
        ControllerHarness h;
        open_window(h, code, connected, size);
        if (QTest::currentTestFailed())
            return;

        const QList<QWidget*> named = named_widgets(h.window.get());
        QVERIFY(named.size() > 40);
        auto* menu_bar = h.window->findChild<QMenuBar*>(QStringLiteral("menu_bar"));
        QVERIFY(menu_bar->sizeHint().width() <= menu_bar->width());
        for (QWidget* widget : named) {
            // A scrolled view (the log, the list, the control groups) shows a part of what it holds by design.
            if (!qobject_cast<QAbstractScrollArea*>(widget))
                QVERIFY2(widget->width() >= widget->minimumSizeHint().width() &&
                             widget->height() >= widget->minimumSizeHint().height(),
                         qPrintable(describe(widget)));
            if (qobject_cast<QAbstractButton*>(widget))
                QVERIFY2(widget->width() >= widget->sizeHint().width() &&
                             widget->height() >= widget->sizeHint().height(),
                         qPrintable(describe(widget)));
            if (!is_control(widget))
                continue;
            for (QScrollArea* area : scroll_areas_around(widget))
                area->ensureWidgetVisible(widget, 0, 0);
            QVERIFY2(fully_shown(widget), qPrintable(describe(widget)));
        }
    }

    // Maximised on a 1366 × 768 screen, every control shows whole without scrolling.
    void nothing_scrolls_maximised_on_1366x768_data() { add_languages_and_connection(); }
    void nothing_scrolls_maximised_on_1366x768() {
        QFETCH(QString, code);
        QFETCH(bool, connected);
        ControllerHarness h;
        open_window(h, code, connected, maximised_on(QSize(1366, 768)));
        if (QTest::currentTestFailed())
            return;
        for (QScrollArea* area : h.window->findChildren<QScrollArea*>()) {
            QCOMPARE(area->verticalScrollBar()->maximum(), 0);
            QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
        }
        // The command list's column keeps its width.
        QCOMPARE(h.widget(QStringLiteral("right_que_frame"))->width(), 500);
        const QList<QWidget*> named = named_widgets(h.window.get());
        QVERIFY(named.size() > 40);
        for (QWidget* widget : named) {
            if (is_control(widget))
                QVERIFY2(fully_shown(widget), qPrintable(describe(widget)));
        }
    }

    // Connecting to the practice controller shows its drone's state line in the place kept for it: nothing
    // moves up or down, and no scroll bar comes.
    void connecting_moves_nothing_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QSize>("size");
        for (const QString& code : language_codes()) {
            QTest::addRow("1366x768 maximised %s", qPrintable(code)) << code << maximised_on(QSize(1366, 768));
            QTest::addRow("1280x720 maximised %s", qPrintable(code)) << code << maximised_on(QSize(1280, 720));
            QTest::addRow("text at 200 %% %s", qPrintable(code)) << code << maximised_on(large_text_screen);
        }
    }
    void connecting_moves_nothing() {
        QFETCH(QString, code);
        QFETCH(QSize, size);
        if (stand_in_fonts_too_wide(code, size))
            QSKIP(stand_in_fonts_reason);
        ControllerHarness h;
        open_window(h, code, false, size);
        if (QTest::currentTestFailed())
            return;
        const auto heights = [&h] {
            QStringList places;
            for (QWidget* widget : named_widgets(h.window.get())) {
                const int top = widget->mapTo(h.window.get(), QPoint(0, 0)).y();
                places << QStringLiteral("%1 %2+%3").arg(widget->objectName()).arg(top).arg(widget->height());
            }
            for (QScrollArea* area : h.window->findChildren<QScrollArea*>(QStringLiteral("ctrl_scroll_area")))
                places << QStringLiteral("scroll range %1").arg(area->verticalScrollBar()->maximum());
            return places;
        };
        const QStringList before = heights();
        QVERIFY(h.connect_to(practice_port_name));
        auto* state_line = h.widget<QLabel>(QStringLiteral("practice_state_label"));
        QTRY_VERIFY(state_line->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QStringList after = heights();
        after.removeIf([](const QString& place) { return place.startsWith(QStringLiteral("practice_state_label ")); });
        QCOMPARE(after, before);
    }

    // In the smallest window, Tab goes through the controls of the panel and each one comes into view. (The log
    // takes Tab as text, so the walk ends there.)
    void tab_brings_every_control_into_view() {
        ControllerHarness h;
        QVERIFY(h.connect_sim());
        h.window->show();
        QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
        resize_and_lay_out(h.window.get(), QSize());
        h.widget(QStringLiteral("power_slider"))->setFocus(Qt::TabFocusReason);
        QStringList visited;
        while (!visited.contains(QApplication::focusWidget()->objectName())) {
            QWidget* focused = QApplication::focusWidget();
            visited.append(focused->objectName());
            QVERIFY2(fully_shown(focused), qPrintable(describe(focused)));
            QTest::keyClick(h.window->windowHandle(), Qt::Key_Tab);
        }
        for (const char* name : {"time_entry", "emergency_btn", "hover_btn", "back_btn", "bind_btn", "log_display"})
            QVERIFY2(visited.contains(QString::fromLatin1(name)), qPrintable(visited.join(u' ')));
    }

    // Wherever the controls are scrolled to, the emergency button stays whole in view.
    void the_emergency_button_is_always_in_view_data() { add_sizes_and_languages(); }
    void the_emergency_button_is_always_in_view() {
        QFETCH(QString, code);
        QFETCH(QSize, size);
        QFETCH(bool, connected);
        if (stand_in_fonts_too_wide(code, size))
            QSKIP(stand_in_fonts_reason);
        ControllerHarness h;
        open_window(h, code, connected, size);
        if (QTest::currentTestFailed())
            return;
        QPushButton* emergency = h.button(QStringLiteral("emergency_btn"));
        QVERIFY2(fully_shown(emergency), qPrintable(describe(emergency)));
        for (QScrollArea* area : h.window->findChildren<QScrollArea*>()) {
            for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
                for (int position : {bar->maximum(), bar->minimum(), bar->maximum() / 2}) {
                    bar->setValue(position);
                    QVERIFY2(fully_shown(emergency), qPrintable(describe(emergency)));
                }
            }
        }
    }
};

int main(int argc, char* argv[]) {
    const OffscreenScreens screens(screens_config);
    if (!screens.ready)
        return 2;
    QApplication app(argc, argv);
#ifdef Q_OS_WIN
    // Every Windows has Arial. Without it (under Wine the offscreen platform knows only the fonts of one folder
    // and substitutes none) its metric twin stands in, as fontconfig makes it on Linux, rather than the first
    // face at hand, which is a ninth wider.
    if (!QFontDatabase::hasFamily(QStringLiteral("Arial")))
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
#endif
    TestWindowFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_fit.moc"
