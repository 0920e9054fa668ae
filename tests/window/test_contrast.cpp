#include "window/contrast.h"
#include "window/control_pad.h"
#include "window/execution_panel.h"
#include "window/window_fonts.h"

#include "coding/command_list.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A dark high-contrast theme as a desktop hands it to the program (Windows' "Night sky" in Qt's colours).
QPalette night_sky() {
    QPalette palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, Qt::black);
        palette.setColor(group, QPalette::Base, Qt::black);
        palette.setColor(group, QPalette::Button, Qt::black);
        palette.setColor(group, QPalette::WindowText, Qt::white);
        palette.setColor(group, QPalette::Text, Qt::white);
        palette.setColor(group, QPalette::ButtonText, Qt::white);
    }
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(u"#3FF23F"_s));
    return palette;
}

// What a widget shows: its most common colour inside its border is the background, and the colour that stands
// out most from it is the ink of its text.
struct Drawn {
    QColor background, ink;
};

Drawn drawn_colors(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    const QRect inside = image.rect().adjusted(6, 6, -6, -6);
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(background))
            background = it.key();
    }
    QColor ink = QColor(background);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (contrast_ratio(QColor(it.key()), QColor(background)) > contrast_ratio(ink, QColor(background)))
            ink = QColor(it.key());
    }
    return {QColor(background), ink};
}

} // namespace

// Text a student can read: the ratio itself, the theme's detection, and every text the panels draw on its
// background, in the normal and a high-contrast theme.
class TestContrast : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(u"Fusion"_s)); }

    void ratio_data() {
        QTest::addColumn<QColor>("first");
        QTest::addColumn<QColor>("second");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("the same") << QColor(u"#808080"_s) << QColor(u"#808080"_s) << 1.0;
        QTest::newRow("the lightest grey that reads") << QColor(u"#767676"_s) << QColor(Qt::white) << 4.54;
        QTest::newRow("white on red") << QColor(Qt::white) << QColor(Qt::red) << 4.0;
        QTest::newRow("orange on white") << QColor(u"orange"_s) << QColor(Qt::white) << 1.97;
    }
    void ratio() {
        QFETCH(QColor, first);
        QFETCH(QColor, second);
        QFETCH(double, ratio);
        QVERIFY2(qAbs(contrast_ratio(first, second) - ratio) < 0.01,
                 qPrintable(QString::number(contrast_ratio(first, second))));
    }

    void theme_detection_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<bool>("high_contrast");
        QTest::newRow("light") << QColor(u"#efefef"_s) << QColor(Qt::black) << false;
        QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black) << false;
        QTest::newRow("night sky") << QColor(Qt::black) << QColor(Qt::white) << true;
        QTest::newRow("dark") << QColor(u"#2d2d2d"_s) << QColor(u"#e0e0e0"_s) << true;
        QTest::newRow("dark with dim text") << QColor(u"#2d2d2d"_s) << QColor(u"#5a5a5a"_s) << false;
    }
    void theme_detection() {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QFETCH(bool, high_contrast);
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        QCOMPARE(is_high_contrast(palette), high_contrast);
    }

    // The program's colours that do not read on their background are made readable, keeping their hue.
    void readable_colors_data() {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        for (const char* text :
             {"#D32F2F", "#2E7D32", "#1976D2", "#EF6C00", "orange", "purple", "blue", "white", "#9e9e9e", "black"}) {
            for (const char* background : {"white", "black", "red", "#e06c75", "lightgreen", "#f0f0f0", "#2d2d2d"})
                QTest::addRow("%s on %s", text, background) << QColor(text) << QColor(background);
        }
    }
    void readable_colors() {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        const QColor readable = readable_on(text, background);
        QVERIFY2(contrast_ratio(readable, background) >= readable_contrast, qPrintable(readable.name()));
        if (contrast_ratio(text, background) >= readable_contrast)
            QCOMPARE(readable, text);
    }

    // Every button's label and the timer's texts, on what they are drawn on, measured from the pixels: in the
    // normal theme the look's own colours are kept (those that do not reach 4.5:1 are listed); in a
    // high-contrast theme every one reads, the disabled labels too.
    void drawn_text_reads_data() {
        QTest::addColumn<bool>("high_contrast");
        QTest::newRow("normal") << false;
        QTest::newRow("high contrast") << true;
    }
    void drawn_text_reads() {
        QFETCH(bool, high_contrast);
        const QPalette original = QApplication::palette();
        auto restore = qScopeGuard([&original] { QApplication::setPalette(original); });
        if (high_contrast)
            QApplication::setPalette(night_sky());
        QCOMPARE(is_high_contrast(QApplication::palette()), high_contrast);

        QWidget window;
        const WindowFonts fonts = WindowFonts::of_family(u"Arial"_s);
        auto* pad = new ControlPad(fonts, &window);
        CommandList list;
        auto* execution = new ExecutionPanel(fonts, list, &window);
        execution->move(pad->sizeHint().width(), 0);
        window.resize(pad->sizeHint().width() + execution->sizeHint().width(), 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The look's own pairs below 4.5:1, kept as they are in the normal theme.
        const QStringList kept_in_normal_theme{u"emergency_btn"_s, u"timer #EF6C00"_s, u"timer orange"_s};
        QStringList unreadable;
        const auto measure = [&](QWidget* widget, const QString& what) {
            const Drawn drawn = drawn_colors(widget);
            const double ratio = contrast_ratio(drawn.ink, drawn.background);
            qInfo("%s: %s on %s, %.2f:1", qPrintable(what), qPrintable(drawn.ink.name()),
                  qPrintable(drawn.background.name()), ratio);
            if (ratio < readable_contrast && (high_contrast || !kept_in_normal_theme.contains(what)))
                unreadable.append(what + u' ' + QString::number(ratio, 'f', 2));
        };
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            button->setText(u"Gyro Reset"_s);
            button->setEnabled(true);
            measure(button, button->objectName());
            button->setEnabled(false);
            if (high_contrast)
                measure(button, button->objectName() + u" disabled"_s);
        }
        auto* timer = window.findChild<QLabel*>(u"timer_label"_s);
        for (const QString& color :
             {u"#D32F2F"_s, u"#1976D2"_s, u"#2E7D32"_s, u"#EF6C00"_s, u"blue"_s, u"orange"_s, u"purple"_s}) {
            execution->show_timer(u"STABLE"_s, color);
            measure(timer, u"timer "_s + color);
        }
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(u", "_s)));
    }

    // The frame of the coloured button with the keyboard focus, drawn on its outer edge, stands out from the
    // window around it by 3:1 at least, in the normal and the high-contrast theme.
    void the_focus_frame_stands_out_data() { drawn_text_reads_data(); }
    void the_focus_frame_stands_out() {
        QFETCH(bool, high_contrast);
        const QPalette original = QApplication::palette();
        auto restore = qScopeGuard([&original] { QApplication::setPalette(original); });
        if (high_contrast)
            QApplication::setPalette(night_sky());

        QWidget window;
        auto* pad = new ControlPad(WindowFonts::of_family(u"Arial"_s), &window);
        window.resize(pad->sizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        for (const QString& name : {u"emergency_btn"_s, u"takeoff_btn"_s, u"land_btn"_s, u"hover_btn"_s}) {
            auto* button = window.findChild<QPushButton*>(name);
            button->setEnabled(true);
            button->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(button->hasFocus());
            const QImage image = button->grab().toImage();
            const QColor frame = image.pixelColor(1, image.height() / 2);
            const QColor around = window.palette().color(QPalette::Window);
            QVERIFY2(contrast_ratio(frame, around) >= 3.0,
                     qPrintable(name + u": "_s + frame.name() + u" on "_s + around.name()));
        }
    }
};

QTEST_MAIN(TestContrast)
#include "test_contrast.moc"
