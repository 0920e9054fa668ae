#include "window/button_style.h"
#include "window/contrast.h"
#include "window/window_fonts.h"

#include <QPalette>
#include <QPushButton>
#include <QVariant>

namespace {

// The label of every button that is off, coloured or not.
const QColor disabled_label_color(0x9e, 0x9e, 0x9e);

// Dark on every background the buttons take, light or red; in a dark theme made light, to stand out from the
// window around the button.
const QColor focus_frame_color(0x0d, 0x1b, 0x6e);

// A default-coloured button is drawn by the style with the palette's disabled text, which the Windows
// theme leaves as dark as the enabled text: the button would look on.
void pin_disabled_label_color(QPushButton* button) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                     themed_text(disabled_label_color, palette.color(QPalette::Active, QPalette::Button)));
    button->setPalette(palette);
}

// A held button looks off while it is on.
QString held_look(QPushButton* button, const QColor& drawn_on) {
    const QString disabled_background = button->property("disabled_background").toString();
    if (disabled_background.isEmpty())
        return QStringLiteral(" QPushButton { color: %1; }").arg(themed_text(disabled_label_color, drawn_on).name());
    const QString disabled_foreground = button->property("disabled_foreground").toString();
    return QStringLiteral(" QPushButton { color: %1; background-color: %2; }")
        .arg(themed_text(QColor(disabled_foreground), QColor(disabled_background)).name(), disabled_background);
}

void restyle(QPushButton* button) {
    const QString background = button->property("background").toString();
    const QString foreground = button->property("foreground").toString();
    const QString relief = button->property("relief").toString();
    const int border = button->property("border").toInt();
    const bool held = button_is_held(button);
    if (background.isEmpty() && foreground.isEmpty() && relief.isEmpty()) {
        pin_disabled_label_color(button);
        const QColor off_label = button->palette().color(QPalette::Disabled, QPalette::ButtonText);
        button->setStyleSheet(held ? QStringLiteral("QPushButton { color: %1; }").arg(off_label.name()) : QString());
        return;
    }
    const QString border_style =
        relief == QStringLiteral("sunken") ? QStringLiteral("inset") : QStringLiteral("outset");
    QString sheet = QStringLiteral("QPushButton { border: %1px %2 #9e9e9e; border-radius: 3px; padding: 2px 6px;")
                        .arg(border > 0 ? border : 2)
                        .arg(border_style);
    if (!background.isEmpty())
        sheet += QStringLiteral(" background-color: %1;").arg(background);
    const QColor drawn_on =
        background.isEmpty() ? button->palette().color(QPalette::Active, QPalette::Button) : QColor(background);
    const QColor label = themed_text(QColor(foreground.isEmpty() ? QStringLiteral("black") : foreground), drawn_on);
    sheet += QStringLiteral(" color: %1; }").arg(label.name());
    sheet += QStringLiteral(" QPushButton:pressed { border-style: inset; }");
    // A style sheet's border replaces the style's focus frame: the button with the keyboard focus gets a
    // thicker dark border instead, in the same room (the padding gives up what the border takes).
    sheet +=
        QStringLiteral(" QPushButton:focus { border: %1px solid %2; padding: %3px %4px; }")
            .arg((border > 0 ? border : 2) + 1)
            .arg(themed_text(focus_frame_color, button->palette().color(QPalette::Active, QPalette::Window)).name())
            .arg(1)
            .arg(5);
    const QString disabled_background = button->property("disabled_background").toString();
    const QString disabled_foreground = button->property("disabled_foreground").toString();
    if (disabled_background.isEmpty()) {
        sheet += QStringLiteral(" QPushButton:disabled { color: %1; }")
                     .arg(themed_text(disabled_label_color, drawn_on).name());
    } else {
        sheet +=
            QStringLiteral(" QPushButton:disabled { color: %1; background-color: %2; }")
                .arg(themed_text(QColor(disabled_foreground), QColor(disabled_background)).name(), disabled_background);
    }
    if (held)
        sheet += held_look(button, drawn_on);
    button->setStyleSheet(sheet);
}

} // namespace

void set_button_look(QPushButton* button, const QString& background, const QString& foreground, const QString& relief,
                     int border) {
    button->setProperty("background", background);
    button->setProperty("foreground", foreground);
    button->setProperty("relief", relief);
    button->setProperty("border", border);
    restyle(button);
}

void set_button_background(QPushButton* button, const QString& background) {
    button->setProperty("background", background);
    restyle(button);
}

void set_button_colors(QPushButton* button, const QString& background, const QString& foreground) {
    button->setProperty("background", background);
    button->setProperty("foreground", foreground);
    restyle(button);
}

void set_button_disabled_colors(QPushButton* button, const QString& background, const QString& foreground) {
    button->setProperty("disabled_background", background);
    button->setProperty("disabled_foreground", foreground);
    restyle(button);
}

void set_button_held(QPushButton* button, bool held) {
    if (button_is_held(button) == held)
        return;
    button->setProperty("held", held);
    restyle(button);
}

bool button_is_held(const QPushButton* button) {
    return button->property("held").toBool();
}

void set_button_relief(QPushButton* button, const QString& relief) {
    button->setProperty("relief", relief);
    restyle(button);
}

// Room around a button's label, both sides together: its border and the space between border and text.
constexpr int button_padding_x = 16;
constexpr int button_padding_y = 14;

QPushButton* make_panel_button(QWidget* parent, const QString& name, int width, int height, const QFont& font,
                               const QString& background, const QString& text_color) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFont(font);
    // A button is width characters wide and height lines high, or as large as its label needs in the language
    // in use, whichever is larger: a label is never cut and a button never squashed.
    const QFontMetrics metrics(font);
    if (width > 0)
        button->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * width + button_padding_x);
    button->setMinimumHeight(metrics.lineSpacing() * height + button_padding_y);
    button->setSizePolicy(width > 0 ? QSizePolicy::Fixed : QSizePolicy::Minimum, QSizePolicy::Fixed);
    set_button_look(button, background, text_color);
    return button;
}
