#pragma once

#include "flight/flight_path.h"
#include "i18n/language_table.h"

#include <QFontMetricsF>
#include <QList>
#include <QRectF>
#include <QWidget>

// The two views of the preview.
enum class PreviewView { from_above, from_the_side };

// A segment as a view draws it, in the widget's coordinates.
struct DrawnSegment {
    int line = 0;
    PathSegment::Kind kind = PathSegment::Kind::travel;
    QPointF from;
    QPointF to;
};

// The path in one view, fitted into area with its proportions kept (a short flight is not blown up to fill it).
QList<DrawnSegment> project_path(const QList<PathSegment>& path, PreviewView view, const QRectF& area);

// Where each segment's number goes, in the order of the segments: as close to its segment as it can be, inside
// bounds, clear of the path (its lines, its turns and its take-off and landing markers), of the other numbers
// and of the areas kept clear (titles, legend). A number that finds no free place near its segment is left out
// (an empty rectangle) rather than drawn over something.
QList<QRectF> place_segment_numbers(const QList<DrawnSegment>& segments, const QRectF& bounds,
                                    const QFontMetricsF& metrics, const QList<QRectF>& kept_clear = {});

// The planned flight drawn from the list: from above on the left, from the side on the right. Take-off and
// landing points are marked, every segment carries its line's number where there is room for it, and the
// segments of the selected lines and of the running line stand out.
class FlightPreview : public QWidget {
    Q_OBJECT

public:
    explicit FlightPreview(QWidget* parent = nullptr);

    void set_path(const QList<PathSegment>& path);
    // Line numbers from 1.
    void set_selected_lines(const QList<int>& lines);
    void set_running_line(int line); // 0: no line runs
    void relabel(const TextTable& d);

    const QList<PathSegment>& path() const { return segments; }
    const QList<int>& selected_lines() const { return selected; }
    int running_line() const { return running; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void forget_number_places() { number_places_size = QSize(); }

    QList<PathSegment> segments;
    // Where the numbers went in each view at the last drawing, for as long as the path, the texts, the font
    // and the size stay: a long list's numbers take a while to place.
    QList<QRectF> number_places[2];
    QSize number_places_size;
    QList<int> selected;
    int running = 0;
    QString top_title;
    QString side_title;
    QString empty_text;
    QString takeoff_text;
    QString landing_text;
};
