/*
 * Measures how well a text colour reads on a background and, under a dark theme, shifts the text
 * towards white or black until it does. themed_text reads the application palette at each call, so
 * a colour it gave earlier does not follow a later change of theme.
 */
#include "window/contrast.h"

#include <QGuiApplication>
#include <QPalette>

#include <cmath>

namespace {

double linear_channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

QColor mixed(const QColor& from, const QColor& to, double share) {
    const auto channel = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

} // namespace

double relative_luminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linear_channel(rgb.redF()) + 0.7152 * linear_channel(rgb.greenF()) +
           0.0722 * linear_channel(rgb.blueF());
}

double contrast_ratio(const QColor& first, const QColor& second) {
    const double a = relative_luminance(first);
    const double b = relative_luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool is_high_contrast(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    // Even white text reaches 7 only on a window of luminance 1.05 / 7 - 0.05 = 0.1 or less, so
    // the ratio decides before the 0.2 does.
    return relative_luminance(window) < 0.2 && relative_luminance(text) > relative_luminance(window) &&
           contrast_ratio(window, text) >= 7.0;
}

QColor readable_on(const QColor& text, const QColor& background) {
    if (contrast_ratio(text, background) >= readable_contrast)
        return text;
    // At 0.18 white gives 1.05 / 0.23 = 4.57 and black 0.23 / 0.05 = 4.6, so either end passes
    // 4.5.
    const QColor end = relative_luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    for (int step = 1; step <= 20; ++step) {
        // Blue on black starts at 2.44; step 8, #6666ff, is the first to pass, at about 4.9.
        const QColor candidate = mixed(text, end, step / 20.0);
        if (contrast_ratio(candidate, background) >= readable_contrast)
            return candidate;
    }
    return end;
}

QColor themed_text(const QColor& text, const QColor& background) {
    return is_high_contrast(QGuiApplication::palette()) ? readable_on(text, background) : text;
}
