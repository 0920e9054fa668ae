#include "window/flight_preview.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QColor path_color(u"#1976D2"_s);
const QColor selected_color(u"#EF6C00"_s);
const QColor running_color(u"#FFC400"_s);
const QColor takeoff_color(u"#2E7D32"_s);
const QColor landing_color(u"#D32F2F"_s);
const QColor ground_color(u"#9E9E9E"_s);
constexpr double smallest_extent_cm = 200; // a short flight is not blown up to fill the view
constexpr int view_padding = 18;

// One of the two views: which of the drone's coordinates go right and up.
struct Projection {
    std::function<QPointF(const DronePose&)> plane;
};

const Projection from_above{[](const DronePose& p) { return QPointF(p.x, p.y); }};
const Projection from_the_side{[](const DronePose& p) { return QPointF(p.y, p.height); }};

// Maps a view's plane (centimetres, up is up) into area, keeping the proportions.
class ViewMapping {
public:
    ViewMapping(const QList<QPointF>& points, const QRectF& area) : area(area) {
        double left = 0, right = 0, bottom = 0, top = 0; // the start point is always in view
        for (const QPointF& point : points) {
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            bottom = std::min(bottom, point.y());
            top = std::max(top, point.y());
        }
        origin = QPointF((left + right) / 2, (bottom + top) / 2);
        const double width = std::max(right - left, smallest_extent_cm);
        const double height = std::max(top - bottom, smallest_extent_cm);
        scale = std::min(area.width() / width, area.height() / height);
    }

    QPointF operator()(const QPointF& plane) const {
        return area.center() + QPointF((plane.x() - origin.x()) * scale, -(plane.y() - origin.y()) * scale);
    }

private:
    QRectF area;
    QPointF origin;
    double scale = 1;
};

void draw_marker(QPainter& painter, const QPointF& at, const QColor& color, bool pointing_up) {
    const double size = 6;
    QPainterPath triangle;
    const double tip = pointing_up ? -size : size;
    triangle.moveTo(at + QPointF(0, tip));
    triangle.lineTo(at + QPointF(-size, -tip));
    triangle.lineTo(at + QPointF(size, -tip));
    triangle.closeSubpath();
    painter.fillPath(triangle, color);
}

} // namespace

FlightPreview::FlightPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(u"flight_preview"_s);
    setAutoFillBackground(false);
    QFont small = font();
    small.setPointSize(9);
    setFont(small);
}

void FlightPreview::set_path(const QList<PathSegment>& path) {
    segments = path;
    update();
}

void FlightPreview::set_selected_lines(const QList<int>& lines) {
    selected = lines;
    update();
}

void FlightPreview::set_running_line(int line) {
    running = line;
    update();
}

void FlightPreview::relabel(const TextTable& d) {
    top_title = d[u"pv_top"_s];
    side_title = d[u"pv_side"_s];
    empty_text = d[u"pv_empty"_s];
    takeoff_text = d[u"takeoff"_s];
    landing_text = d[u"land"_s];
    update();
}

QSize FlightPreview::sizeHint() const {
    return {460, 170};
}

QSize FlightPreview::minimumSizeHint() const {
    return {200, 90};
}

void FlightPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(ground_color);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (segments.isEmpty()) {
        painter.setPen(Qt::darkGray);
        painter.drawText(rect(), Qt::AlignCenter, empty_text);
        return;
    }
    const int half = width() / 2;
    const QRect left(0, 0, half, height());
    const QRect right(half, 0, width() - half, height());
    painter.drawLine(half, 4, half, height() - 4);

    const auto draw_view = [&](const QRect& frame, const QString& title, const Projection& projection, bool ground) {
        const int title_height = painter.fontMetrics().height();
        painter.setPen(Qt::darkGray);
        painter.drawText(frame.adjusted(6, 2, -4, 0), Qt::AlignLeft | Qt::AlignTop, title);
        const QRectF area = QRectF(frame).adjusted(view_padding, title_height + 6, -view_padding, -view_padding);
        QList<QPointF> points;
        for (const PathSegment& segment : segments)
            points << projection.plane(segment.from) << projection.plane(segment.to);
        const ViewMapping map(points, area);
        painter.save();
        painter.setClipRect(frame.adjusted(1, 1, -1, -1));
        if (ground) {
            painter.setPen(QPen(ground_color, 1, Qt::DashLine));
            const double y = map(QPointF(0, 0)).y();
            painter.drawLine(QPointF(frame.left() + 4, y), QPointF(frame.right() - 4, y));
        }
        for (const PathSegment& segment : segments) {
            const bool runs = segment.line == running;
            const bool picked = selected.contains(segment.line);
            const QColor color = runs ? running_color : picked ? selected_color : path_color;
            const QPointF from = map(projection.plane(segment.from));
            const QPointF to = map(projection.plane(segment.to));
            painter.setPen(QPen(color, runs || picked ? 4 : 2, Qt::SolidLine, Qt::RoundCap));
            if (from == to)
                painter.drawEllipse(to, 4, 4); // a turn, or a take-off seen from above
            else
                painter.drawLine(from, to);
            if (segment.kind == PathSegment::Kind::take_off)
                draw_marker(painter, from, takeoff_color, true);
            if (segment.kind == PathSegment::Kind::landing)
                draw_marker(painter, to, landing_color, false);
            painter.setPen(runs || picked ? Qt::black : Qt::darkBlue);
            painter.drawText((from + to) / 2 + QPointF(5, -4), QString::number(segment.line));
        }
        painter.restore();
    };
    draw_view(left, top_title, from_above, false);
    draw_view(right, side_title, from_the_side, true);

    painter.setPen(takeoff_color);
    painter.drawText(rect().adjusted(6, 0, -6, -2), Qt::AlignLeft | Qt::AlignBottom, u"▲ "_s + takeoff_text);
    painter.setPen(landing_color);
    painter.drawText(rect().adjusted(6, 0, -6, -2), Qt::AlignRight | Qt::AlignBottom, u"▼ "_s + landing_text);
}
