#pragma once

#include <QColor>

class QPalette;

// Text a student can read: the contrast of text on its background, and the colours of a dark or high-contrast
// desktop theme.

// The least contrast of text on its background that the program keeps in a high-contrast theme.
inline constexpr double readable_contrast = 4.5;

// The relative luminance of an sRGB colour, from 0 (black) to 1 (white).
double relative_luminance(const QColor& color);

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white), whichever is the lighter.
double contrast_ratio(const QColor& first, const QColor& second);

// A desktop theme of light text on a dark window, as dark and high-contrast themes are (Windows' contrast
// themes "Night sky", "Dusk" and "Aquatic", dark themes on Linux). Judged from the palette alone: the window's
// background is dark and its text much lighter.
bool is_high_contrast(const QPalette& palette);

// The colour itself where it reads on the background with readable_contrast; otherwise the same hue made lighter
// (on a dark background) or darker (on a light one) until it does, black or white at the end.
QColor readable_on(const QColor& text, const QColor& background);

// A text colour of the program's look on the background it is drawn on: as it is in the normal theme, made
// readable where the application's palette is a high-contrast one.
QColor themed_text(const QColor& text, const QColor& background);
