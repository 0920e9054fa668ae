#pragma once

#include "flight/flight_path.h"
#include "i18n/language_table.h"

#include <QList>
#include <QWidget>

// The planned flight drawn from the list: from above on the left, from the side on the right. Take-off and
// landing points are marked, every segment carries its line's number, and the segments of the selected lines
// and of the running line stand out.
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

private:
    QList<PathSegment> segments;
    QList<int> selected;
    int running = 0;
    QString top_title;
    QString side_title;
    QString empty_text;
    QString takeoff_text;
    QString landing_text;
};
