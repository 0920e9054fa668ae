#include "window/control_pad.h"
#include "window/window_fonts.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The darkest grey level inside the button, away from its border: the label's ink.
int darkest_label_gray(QPushButton* button) {
    const QImage image = button->grab().toImage();
    const QRect inside = image.rect().adjusted(6, 6, -6, -6);
    int darkest = 255;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}

} // namespace

// A command button that is off must look off in every style, also where the system's palette leaves the
// disabled button text as dark as the enabled one (the Windows theme does).
class TestDisabledLabels : public QObject {
    Q_OBJECT

private slots:
    void disabled_label_is_grey_data() {
        QTest::addColumn<QString>("style");
        for (const QString& style : QStyleFactory::keys())
            QTest::newRow(qPrintable(style)) << style;
    }

    void disabled_label_is_grey() {
        QFETCH(QString, style);
        QApplication::setStyle(QStyleFactory::create(style));
        const QPalette original = QApplication::palette();
        QPalette dark_disabled = original;
        dark_disabled.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::black);
        QApplication::setPalette(dark_disabled);

        ControlPad pad(WindowFonts::of_family(u"Arial"_s));
        pad.show();
        QStringList looking_enabled;
        for (QPushButton* button : pad.findChildren<QPushButton*>()) {
            if (button->objectName() == u"emergency_btn"_s)
                continue;
            button->setText(u"Gyro Reset"_s);
            button->setEnabled(true);
            QVERIFY2(darkest_label_gray(button) < 0x40, qPrintable(button->objectName()));
            button->setEnabled(false);
            if (darkest_label_gray(button) < 0x90)
                looking_enabled.append(button->objectName());
        }
        QApplication::setPalette(original);
        QCOMPARE(looking_enabled, QStringList());
    }
};

QTEST_MAIN(TestDisabledLabels)
#include "test_disabled_labels.moc"
