#include "window/flight_preview.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <span>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QColor path_color(u"#1976D2"_s);
const QColor selected_color(u"#EF6C00"_s);
const QColor running_color(u"#FFC400"_s);
const QColor takeoff_color(u"#2E7D32"_s);
const QColor landing_color(u"#D32F2F"_s);
const QColor ground_color(u"#9E9E9E"_s);
const QColor drone_color(u"#8E24AA"_s);
constexpr int plan_alpha_beside_drone = 90;
constexpr double drone_radius = 7;
constexpr double climb_speed_cm_s = 100;
constexpr double fall_acceleration_cm_s2 = 981.0 / 4;
// The trail keeps a point each time the drone has gone this far, and the newest points only.
constexpr double trail_step_cm = 2;
constexpr qsizetype longest_trail = 4000;
constexpr double smallest_extent_cm = 200; // a short flight is not blown up to fill the view
constexpr int view_padding = 18;
constexpr double marker_size = 6;
constexpr double turn_radius = 4;
// What a segment's number keeps clear of, with a pixel to spare: the line drawn at its widest (a selected one, 4
// pixels), a turn's circle, a marker's triangle; and how far apart the numbers stay.
constexpr double line_reach = 3;
constexpr double turn_reach = turn_radius + 3;
constexpr double marker_reach = marker_size * std::numbers::sqrt2 + 1;
constexpr double number_gap = 4;
// Further from its segment, a number could be taken for another's.
constexpr double farthest_number = 30;

// One of the two views: which of the drone's coordinates go right and up.
struct Projection {
    std::function<QPointF(const DronePose&)> plane;
};

const Projection from_above{[](const DronePose& p) { return QPointF(p.x, p.y); }};
const Projection from_the_side{[](const DronePose& p) { return QPointF(p.y, p.height); }};

const Projection& projection_of(PreviewView view) {
    return view == PreviewView::from_above ? from_above : from_the_side;
}

QList<QPointF> plane_points(const QList<PathSegment>& path, const Projection& projection) {
    QList<QPointF> points;
    for (const PathSegment& segment : path)
        points << projection.plane(segment.from) << projection.plane(segment.to);
    return points;
}

// The smallest rectangle of a view's plane that holds the start point and every point.
QRectF plane_bounds(const QList<QPointF>& points) {
    double left = 0, right = 0, bottom = 0, top = 0; // the start point is always in view
    for (const QPointF& point : points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        bottom = std::min(bottom, point.y());
        top = std::max(top, point.y());
    }
    return QRectF(QPointF(left, bottom), QPointF(right, top));
}

// The drone's trail widens the view in steps, so that the view is not scaled anew at every frame of a flight
// that leaves the plan.
constexpr double live_bounds_step_cm = 100;

QRectF widened_by(QRectF bounds, const QList<QPointF>& live_points) {
    if (live_points.isEmpty())
        return bounds;
    const QRectF live = plane_bounds(live_points);
    const auto down = [](double value) { return std::floor(value / live_bounds_step_cm) * live_bounds_step_cm; };
    const auto up = [](double value) { return std::ceil(value / live_bounds_step_cm) * live_bounds_step_cm; };
    bounds.setLeft(std::min(bounds.left(), down(live.left())));
    bounds.setRight(std::max(bounds.right(), up(live.right())));
    bounds.setTop(std::min(bounds.top(), down(live.top())));
    bounds.setBottom(std::max(bounds.bottom(), up(live.bottom())));
    return bounds;
}

// Maps a view's plane into area, keeping the proportions.
ViewScale fitted_scale(const QRectF& bounds, const QRectF& area) {
    const double width = std::max(bounds.width(), smallest_extent_cm);
    const double height = std::max(bounds.height(), smallest_extent_cm);
    return {area.center(), bounds.center(), std::min(area.width() / width, area.height() / height)};
}

using ViewMapping = ViewScale;

QList<DrawnSegment> project(const QList<PathSegment>& path, const Projection& projection, const ViewMapping& map) {
    QList<DrawnSegment> drawn;
    for (const PathSegment& segment : path)
        drawn.append(
            {segment.line, segment.kind, map(projection.plane(segment.from)), map(projection.plane(segment.to))});
    return drawn;
}

// Where the horizontal line at y passes within reach of the segment from..to: the stretch from the first x to
// the second, or nothing. Within reach of a segment is within reach of either end or beside the segment within
// reach of its line; the three stretches overlap, so together they make one.
std::optional<std::pair<double, double>> reach_across(const QPointF& from, const QPointF& to, double reach, double y) {
    double first = std::numeric_limits<double>::infinity();
    double last = -first;
    const auto join = [&](double low, double high) {
        if (low <= high) {
            first = std::min(first, low);
            last = std::max(last, high);
        }
    };
    for (const QPointF& end : {from, to}) {
        const double rise = y - end.y();
        if (std::abs(rise) <= reach) {
            const double half = std::sqrt(reach * reach - rise * rise);
            join(end.x() - half, end.x() + half);
        }
    }
    const QPointF along = to - from;
    const double length = std::hypot(along.x(), along.y());
    if (length > 0) {
        // Along the line, a point at x lies at (x·a + b) of the length; off it, at (x·c + d).
        const QPointF unit = along / length;
        const double a = unit.x(), b = (y - from.y()) * unit.y() - from.x() * unit.x();
        const double c = -unit.y(), d = (y - from.y()) * unit.x() + from.x() * unit.y();
        double low = -std::numeric_limits<double>::infinity();
        double high = -low;
        const auto within = [&low, &high](double slope, double offset, double lowest, double highest) {
            if (slope == 0) {
                if (offset < lowest || offset > highest)
                    high = -std::numeric_limits<double>::infinity();
                return;
            }
            const double one = (lowest - offset) / slope, other = (highest - offset) / slope;
            low = std::max(low, std::min(one, other));
            high = std::min(high, std::max(one, other));
        };
        within(a, b, 0, length);
        within(c, d, -reach, reach);
        join(low, high);
    }
    if (first > last)
        return std::nullopt;
    return std::pair{first, last};
}

// A view in square cells, and which of them the path takes: a cell counts as taken as soon as anything drawn
// touches it, so that two things whose cells differ never touch. The counts of taken cells above and left of each
// cell are kept too, so that whether a box is free takes the same time whatever its size.
class PathCells {
public:
    static constexpr double cell = 2;

    explicit PathCells(const QRectF& bounds)
        : origin(bounds.topLeft()), columns(std::max(int(std::ceil(bounds.width() / cell)), 0)),
          rows(std::max(int(std::ceil(bounds.height() / cell)), 0)), taken(std::size_t(columns) * rows, false),
          sums(std::size_t(columns + 1) * (rows + 1), 0) {}

    void take(const QRectF& rect) {
        const CellRange range = cells_of(rect);
        for (int row = range.top; row <= range.bottom; ++row) {
            for (int column = range.left; column <= range.right; ++column)
                taken[std::size_t(row) * columns + column] = true;
        }
        counted = false;
    }

    // Every cell within reach of the segment from..to (a point when from is to).
    void take_line(const QPointF& from, const QPointF& to, double reach) {
        const double cell_reach = reach + cell / std::numbers::sqrt2; // from a cell's centre to its corners
        const CellRange range = cells_of(QRectF(from, to).normalized().adjusted(-reach, -reach, reach, reach));
        for (int row = range.top; row <= range.bottom; ++row) {
            const double centre_y = origin.y() + (row + 0.5) * cell;
            const std::optional<std::pair<double, double>> across = reach_across(from, to, cell_reach, centre_y);
            if (!across)
                continue;
            // The cells whose centres lie within the stretch.
            const int first = std::max(int(std::ceil((across->first - origin.x()) / cell - 0.5)), range.left);
            const int last = std::min(int(std::floor((across->second - origin.x()) / cell - 0.5)), range.right);
            for (int column = first; column <= last; ++column)
                taken[std::size_t(row) * columns + column] = true;
        }
        counted = false;
    }

    // Whether the cells from (column, row), width wide and height high, are all inside and none is taken.
    bool free(int column, int row, int width, int height) {
        if (column < 0 || row < 0 || column + width > columns || row + height > rows)
            return false;
        count_taken_cells();
        const auto sum = [this](int c, int r) { return sums[std::size_t(r) * (columns + 1) + c]; };
        return sum(column + width, row + height) - sum(column, row + height) - sum(column + width, row) +
                   sum(column, row) ==
               0;
    }

    const QPointF origin;
    const int columns;
    const int rows;

private:
    struct CellRange {
        int left, top, right, bottom;
    };

    CellRange cells_of(const QRectF& rect) const {
        const auto first = [](double offset, int count) {
            return std::clamp(int(std::floor(offset / cell)), 0, count);
        };
        const auto last = [](double offset, int count) {
            return std::clamp(int(std::ceil(offset / cell)) - 1, -1, count - 1);
        };
        return {first(rect.left() - origin.x(), columns), first(rect.top() - origin.y(), rows),
                last(rect.right() - origin.x(), columns), last(rect.bottom() - origin.y(), rows)};
    }

    void count_taken_cells() {
        if (counted)
            return;
        for (int row = 0; row < rows; ++row) {
            int in_row = 0;
            for (int column = 0; column < columns; ++column) {
                in_row += taken[std::size_t(row) * columns + column] ? 1 : 0;
                sums[std::size_t(row + 1) * (columns + 1) + column + 1] =
                    sums[std::size_t(row) * (columns + 1) + column + 1] + in_row;
            }
        }
        counted = true;
    }

    std::vector<bool> taken;
    std::vector<int> sums; // (columns + 1) × (rows + 1): the taken cells above and left of each corner
    bool counted = true;
};

// Up and to the right first, where the numbers always went; the sides across a line before those along it.
constexpr int directions[8][2] = {{1, -1}, {1, 0}, {0, -1}, {1, 1}, {-1, -1}, {-1, 0}, {0, 1}, {-1, 1}};
constexpr std::size_t directions_tried = std::size(directions);

// A box of size beside anchor, reach away from it in the direction (dx, dy), each -1, 0 or 1.
QRectF box_beside(const QPointF& anchor, int dx, int dy, double reach, const QSizeF& size) {
    const double length = dx != 0 && dy != 0 ? std::numbers::sqrt2 : 1.0;
    const QPointF centre =
        anchor + QPointF(dx, dy) * (reach / length) + QPointF(dx * size.width() / 2, dy * size.height() / 2);
    return {centre - QPointF(size.width() / 2, size.height() / 2), size};
}

// Where the numbers of one size can go: the cells where a number's box, with the gap it keeps around it and its
// corner on the cell's corner, is clear of the path and of the numbers placed so far. Boxes go on whole cells,
// so that a place is looked up rather than measured: hundreds are tried for each segment of a crowded path.
// The open places are counted by blocks of cells too, so that a segment with no room near it is passed over at
// once.
class RoomForNumbers {
public:
    RoomForNumbers(const QSizeF& number, PathCells& path)
        : number(number), origin(path.origin), columns(path.columns), rows(path.rows),
          width(int(std::ceil((number.width() + 2 * number_gap) / cell))),
          height(int(std::ceil((number.height() + 2 * number_gap) / cell))),
          block_columns((columns + block - 1) / block), open(std::size_t(columns) * rows, 0),
          open_in_block(std::size_t(block_columns) * ((rows + block - 1) / block), 0) {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                if (path.free(column, row, width, height))
                    set_open(column, row);
            }
        }
        for (double reach = line_reach + 1; reach <= farthest_number; reach += 3) {
            for (const auto& [dx, dy] : directions) {
                const QPointF offset =
                    box_beside(QPointF(), dx, dy, reach, number).topLeft() - QPointF(number_gap, number_gap);
                offsets.push_back(offset);
                reach_of_offsets |= QRectF(offset, QSizeF(0.001, 0.001));
            }
        }
    }

    // The smallest rectangle holding every offset tried.
    const QRectF& offsets_reach() const { return reach_of_offsets; }

    // The places a box is tried beside a point, as the corner of its gap from the point: nearest first, and at
    // each distance in the order of the directions.
    const std::vector<QPointF>& offsets_tried() const { return offsets; }

    // Whether a box could go anywhere with the corner of its gap in area.
    bool somewhere_in(const QRectF& area) const {
        const int left = std::max(column_of(area.left()), 0), right = std::min(column_of(area.right()), columns - 1);
        const int top = std::max(row_of(area.top()), 0), bottom = std::min(row_of(area.bottom()), rows - 1);
        for (int row = top / block; row <= bottom / block && right >= left; ++row) {
            for (int column = left / block; column <= right / block; ++column) {
                if (open_in_block[std::size_t(row) * block_columns + column] > 0)
                    return true;
            }
        }
        return false;
    }

    // The number's box with the corner of its gap on the cell corner nearest to corner, when that place is open.
    std::optional<QRectF> box_near(const QPointF& corner) const {
        const int column = nearest(corner.x() - origin.x()), row = nearest(corner.y() - origin.y());
        if (column < 0 || row < 0 || column >= columns || row >= rows || !open[std::size_t(row) * columns + column])
            return std::nullopt;
        return QRectF(origin + QPointF(column * cell + number_gap, row * cell + number_gap), number);
    }

    // Closes the places whose box or gap would touch a number placed there.
    void rule_out_around(const QRectF& placed) {
        const int left = column_of(placed.left()), top = row_of(placed.top());
        const int right = int(std::ceil((placed.right() - origin.x()) / cell)) - 1;
        const int bottom = int(std::ceil((placed.bottom() - origin.y()) / cell)) - 1;
        for (int row = std::max(top - height + 1, 0); row <= std::min(bottom, rows - 1); ++row) {
            for (int column = std::max(left - width + 1, 0); column <= std::min(right, columns - 1); ++column)
                close(column, row);
        }
    }

private:
    static constexpr double cell = PathCells::cell;
    static constexpr int block = 8;

    // Asked hundreds of times for each segment: no division and no library rounding.
    static int floor_of(double value) {
        const int truncated = int(value);
        return truncated - (value < truncated ? 1 : 0);
    }
    static int nearest(double offset) { return floor_of(offset * (1 / cell) + 0.5); }
    int column_of(double x) const { return floor_of((x - origin.x()) * (1 / cell)); }
    int row_of(double y) const { return floor_of((y - origin.y()) * (1 / cell)); }
    std::size_t block_of(int column, int row) const {
        return std::size_t(row / block) * block_columns + column / block;
    }
    void set_open(int column, int row) {
        open[std::size_t(row) * columns + column] = 1;
        ++open_in_block[block_of(column, row)];
    }
    void close(int column, int row) {
        if (!open[std::size_t(row) * columns + column])
            return;
        open[std::size_t(row) * columns + column] = 0;
        --open_in_block[block_of(column, row)];
    }

    QSizeF number;
    QPointF origin;
    int columns;
    int rows;
    int width;  // in cells, with the gaps
    int height; // in cells, with the gaps
    int block_columns;
    std::vector<std::uint8_t> open; // bytes, not bits: read hundreds of times for each segment
    std::vector<int> open_in_block;
    std::vector<QPointF> offsets;
    QRectF reach_of_offsets;
};

// The nearest open place for a number beside the segment: first at its middle, then further along it, each time
// trying every side, then a little further away.
QRectF free_place_beside(const DrawnSegment& segment, const RoomForNumbers& room) {
    static constexpr double middle_only[] = {0.5};
    static constexpr double along_a_line[] = {0.5, 0.3, 0.7, 0.15, 0.85};
    const std::vector<QPointF>& offsets = room.offsets_tried();
    const QRectF& reach = room.offsets_reach();
    const QRectF near = QRectF(segment.from, segment.to)
                            .normalized()
                            .adjusted(reach.left() - PathCells::cell, reach.top() - PathCells::cell,
                                      reach.right() + PathCells::cell, reach.bottom() + PathCells::cell);
    if (!room.somewhere_in(near))
        return {};
    const std::span<const double> along =
        segment.from == segment.to ? std::span<const double>(middle_only) : std::span<const double>(along_a_line);
    for (std::size_t nearest = 0; nearest < offsets.size(); nearest += directions_tried) {
        for (const double t : along) {
            const QPointF anchor = segment.from + (segment.to - segment.from) * t;
            for (std::size_t side = nearest; side < nearest + directions_tried; ++side) {
                if (const std::optional<QRectF> box = room.box_near(anchor + offsets[side]))
                    return *box;
            }
        }
    }
    return {};
}

// The segments of the path drawn alike: lines, and circles for turns (and a take-off seen from above).
class PathStrokes {
public:
    // Thin lines end square: a round end, drawn as curves, costs more than the rest of the line, for a
    // difference of a pixel.
    PathStrokes(const QColor& color, int width)
        : pen(color, width, Qt::SolidLine, width > 2 ? Qt::RoundCap : Qt::SquareCap) {}

    void add(const QPointF& from, const QPointF& to) {
        if (from == to)
            turns.append(to);
        else
            lines.append(QLineF(from, to));
    }

    void draw(QPainter& painter) const {
        painter.setPen(pen);
        painter.drawLines(lines);
        if (turns.isEmpty())
            return;
        // Hundreds of turns would each be made into curves again: one is drawn, then copied.
        const QImage circle = turn_circle(painter.device()->devicePixelRatioF());
        const QPointF half(circle.width() / circle.devicePixelRatio() / 2,
                           circle.height() / circle.devicePixelRatio() / 2);
        for (const QPointF& at : turns)
            painter.drawImage(at - half, circle);
    }

private:
    QImage turn_circle(double pixel_ratio) const {
        const int side = int(std::ceil(2 * turn_radius + pen.widthF() + 2));
        QImage circle(QSize(side, side) * pixel_ratio, QImage::Format_ARGB32_Premultiplied);
        circle.setDevicePixelRatio(pixel_ratio);
        circle.fill(Qt::transparent);
        QPainter painter(&circle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.drawEllipse(QPointF(side / 2.0, side / 2.0), turn_radius, turn_radius);
        return circle;
    }

    QPen pen;
    QList<QLineF> lines;
    QList<QPointF> turns;
};

void draw_marker(QPainter& painter, const QPointF& at, const QColor& color, bool pointing_up) {
    QPainterPath triangle;
    const double tip = pointing_up ? -marker_size : marker_size;
    triangle.moveTo(at + QPointF(0, tip));
    triangle.lineTo(at + QPointF(-marker_size, -tip));
    triangle.lineTo(at + QPointF(marker_size, -tip));
    triangle.closeSubpath();
    painter.fillPath(triangle, color);
}

// A box that holds any number of so many digits.
QSizeF number_box(qsizetype digits, const QFontMetricsF& metrics) {
    QString widest = u"0"_s;
    for (const QChar digit : u"123456789"_s) {
        if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widest))
            widest = digit;
    }
    return {std::max(metrics.horizontalAdvance(widest.repeated(digits)),
                     double(digits) * metrics.horizontalAdvance(widest)),
            metrics.height()};
}

} // namespace

QList<DrawnSegment> project_path(const QList<PathSegment>& path, PreviewView view, const QRectF& area) {
    const Projection& projection = projection_of(view);
    return project(path, projection, fitted_scale(plane_bounds(plane_points(path, projection)), area));
}

QList<QRectF> place_segment_numbers(const QList<DrawnSegment>& segments, const QRectF& bounds,
                                    const QFontMetricsF& metrics, const QList<QRectF>& kept_clear) {
    PathCells path(bounds);
    for (const QRectF& area : kept_clear)
        path.take(area);
    for (const DrawnSegment& segment : segments) {
        path.take_line(segment.from, segment.to, segment.from == segment.to ? turn_reach : line_reach);
        if (segment.kind == PathSegment::Kind::take_off)
            path.take_line(segment.from, segment.from, marker_reach);
        if (segment.kind == PathSegment::Kind::landing)
            path.take_line(segment.to, segment.to, marker_reach);
    }
    // Every number of as many digits gets a box as wide, wide enough for the widest: one record of the room left
    // for each count of digits.
    std::map<qsizetype, RoomForNumbers> room_by_digits;
    QList<QRectF> places;
    for (const DrawnSegment& segment : segments) {
        const qsizetype digits = QString::number(segment.line).size();
        auto room = room_by_digits.find(digits);
        if (room == room_by_digits.end()) {
            room = room_by_digits.try_emplace(digits, number_box(digits, metrics), path).first;
            for (const QRectF& placed : std::as_const(places)) {
                if (!placed.isEmpty())
                    room->second.rule_out_around(placed);
            }
        }
        const QRectF place = free_place_beside(segment, room->second);
        if (!place.isEmpty()) {
            for (auto& [other_digits, other_room] : room_by_digits)
                other_room.rule_out_around(place);
        }
        places.append(place);
    }
    return places;
}

QPointF drone_in_view(const DronePose& pose, PreviewView view, const ViewScale& scale) {
    return scale(projection_of(view).plane(pose));
}

double HeightChange::height_at(Clock::time_point time) const {
    if (time <= start)
        return from;
    if (is_over_at(time))
        return to;
    const double done = std::chrono::duration<double>(time - start) / std::chrono::duration<double>(duration);
    return from + (to - from) * (falling ? done * done : done);
}

std::optional<HeightChange> height_change(double shown_height, const DroneState& before, const DroneState& after,
                                          HeightChange::Clock::time_point at) {
    if (before.airborne == after.airborne)
        return std::nullopt;
    const bool falling = !after.motors_on;
    const double distance = std::abs(after.height - shown_height);
    // A climb and a landing at a steady speed; a fall as from a quarter of the earth's pull, slow enough to see.
    const double seconds = falling ? std::sqrt(2 * distance / (fall_acceleration_cm_s2)) : distance / climb_speed_cm_s;
    return HeightChange{shown_height, after.height, falling, at,
                        std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(seconds))};
}

FlightPreview::FlightPreview(QWidget* parent) : QWidget(parent), frame_timer(new QTimer(this)) {
    setObjectName(u"flight_preview"_s);
    setAutoFillBackground(false);
    QFont small = font();
    small.setPointSize(9);
    setFont(small);
    frame_timer->setInterval(frame_interval);
    connect(frame_timer, &QTimer::timeout, this, &FlightPreview::next_frame);
}

void FlightPreview::set_path(const QList<PathSegment>& path) {
    segments = path;
    forget_number_places();
    update();
}

void FlightPreview::follow(const DroneFlight& followed, DroneSource from) {
    if (!following || from != source) {
        trail.clear();
        climb.reset();
        sampled = followed.at(Clock::now());
        shown = sampled.state;
    }
    following = true;
    source = from;
    flight = followed;
    next_frame();
}

void FlightPreview::stop_following() {
    following = false;
    frame_timer->stop();
    trail.clear();
    climb.reset();
    drawn = {};
    forget_number_places();
    update();
}

bool FlightPreview::is_animating() const {
    return frame_timer->isActive();
}

bool FlightPreview::moves_at(Clock::time_point time) const {
    return time < flight.settles_at() || (climb && !climb->is_over_at(time));
}

// Samples the flight, draws it, and keeps the frames coming while something moves.
void FlightPreview::next_frame() {
    const Clock::time_point now = Clock::now();
    sample(now);
    update();
    if (!moves_at(now)) {
        frame_timer->stop();
        if (std::exchange(numbers_provisional, false))
            forget_number_places();
    } else if (!frame_timer->isActive())
        frame_timer->start();
}

void FlightPreview::sample(Clock::time_point now) {
    const DroneMoment moment = flight.at(now);
    if (auto change = height_change(shown.height, sampled.state, moment.state, now))
        climb = change;
    sampled = moment;
    sampled_at = now;
    shown = moment.state;
    if (climb) {
        shown.height = climb->height_at(now);
        if (climb->is_over_at(now))
            climb.reset();
    }
    const bool moved = trail.isEmpty() || std::abs(trail.last().x - shown.x) >= trail_step_cm ||
                       std::abs(trail.last().y - shown.y) >= trail_step_cm ||
                       std::abs(trail.last().height - shown.height) >= trail_step_cm;
    if (moved)
        trail.append(shown);
    if (trail.size() > longest_trail)
        trail.remove(0, trail.size() - longest_trail);
}

void FlightPreview::set_selected_lines(const QList<int>& lines) {
    selected = lines;
    forget_plan_layers();
    update();
}

void FlightPreview::set_running_line(int line) {
    running = line;
    forget_plan_layers();
    update();
}

void FlightPreview::relabel(const TextTable& d) {
    top_title = d[u"pv_top"_s];
    side_title = d[u"pv_side"_s];
    empty_text = d[u"pv_empty"_s];
    takeoff_text = d[u"takeoff"_s];
    landing_text = d[u"land"_s];
    drone_text = d[u"pv_drone"_s];
    estimate_text = d[u"pv_estimate"_s];
    forget_number_places();
    update();
}

QString FlightPreview::drone_legend() const {
    return source == DroneSource::reckoned ? u"◌ "_s + estimate_text : u"● "_s + drone_text;
}

void FlightPreview::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        forget_number_places();
    QWidget::changeEvent(event);
}

QSize FlightPreview::sizeHint() const {
    return {460, 170};
}

QSize FlightPreview::minimumSizeHint() const {
    return {200, 90};
}

namespace {

QColor faded(QColor color, bool faint) {
    if (faint)
        color.setAlpha(plan_alpha_beside_drone);
    return color;
}

// The drone's marker: filled where it is known, hollow and dashed where it is only reckoned. From above a line
// points the way it faces; from the side a thin line drops to the ground below it.
void draw_drone(QPainter& painter, const QPointF& at, const DronePose& pose, PreviewView view, bool reckoned,
                double ground_y) {
    painter.save();
    const Qt::PenStyle style = reckoned ? Qt::DashLine : Qt::SolidLine;
    painter.setBrush(reckoned ? QBrush(Qt::white) : QBrush(drone_color));
    if (view == PreviewView::from_above) {
        const double radians = pose.heading * std::numbers::pi / 180;
        const QPointF facing(std::sin(radians), -std::cos(radians));
        painter.setPen(QPen(drone_color, 2, style, Qt::RoundCap));
        painter.drawLine(at, at + facing * (drone_radius + 7));
        painter.drawEllipse(at, drone_radius, drone_radius);
    } else {
        if (pose.height > 0) {
            painter.setPen(QPen(drone_color, 1, Qt::DotLine));
            painter.drawLine(at, QPointF(at.x(), ground_y));
        }
        painter.setPen(QPen(drone_color, 2, style));
        painter.drawRoundedRect(QRectF(at - QPointF(drone_radius + 3, 3), QSizeF(2 * drone_radius + 6, 6)), 3, 3);
    }
    painter.restore();
}

// What takes a point drawn at scale from to where it is drawn at scale to.
QTransform scale_between(const ViewScale& from, const ViewScale& to) {
    const double k = to.pixels_per_cm / from.pixels_per_cm;
    const QPointF shift(to.pixels_per_cm * (from.origin_cm.x() - to.origin_cm.x()),
                        -to.pixels_per_cm * (from.origin_cm.y() - to.origin_cm.y()));
    const QPointF offset = to.centre + shift - from.centre * k;
    return QTransform(k, 0, 0, k, offset.x(), offset.y());
}

} // namespace

void FlightPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(ground_color);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    drawn.marker[0].reset();
    drawn.marker[1].reset();
    if (segments.isEmpty() && !following) {
        painter.setPen(Qt::darkGray);
        painter.drawText(rect(), Qt::AlignCenter, empty_text);
        return;
    }
    const int half = width() / 2;
    const QRect left(0, 0, half, height());
    const QRect right(half, 0, width() - half, height());
    painter.drawLine(half, 4, half, height() - 4);

    const QFontMetricsF metrics(font());
    const bool reckoned = source == DroneSource::reckoned;
    const QString takeoff_legend = u"▲ "_s + takeoff_text;
    const QString landing_legend = u"▼ "_s + landing_text;
    const QString drone_legend = this->drone_legend();
    const QRectF legend_area = QRectF(rect()).adjusted(6, 0, -6, -2);
    QList<QRectF> legends = {metrics.boundingRect(legend_area, Qt::AlignLeft | Qt::AlignBottom, takeoff_legend),
                             metrics.boundingRect(legend_area, Qt::AlignRight | Qt::AlignBottom, landing_legend)};
    if (following)
        legends.append(metrics.boundingRect(legend_area, Qt::AlignHCenter | Qt::AlignBottom, drone_legend));
    const bool faint = following;

    const auto draw_view = [&](const QRect& frame, const QString& title, PreviewView view, bool ground) {
        const int title_height = painter.fontMetrics().height();
        painter.setPen(Qt::darkGray);
        const QRectF title_area = QRectF(frame).adjusted(6, 2, -4, 0);
        painter.drawText(title_area, Qt::AlignLeft | Qt::AlignTop, title);
        const QRectF area = QRectF(frame).adjusted(view_padding, title_height + 6, -view_padding, -view_padding);
        const Projection& projection = projection_of(view);
        QList<QPointF> live_points;
        if (following) {
            for (const DronePose& pose : std::as_const(trail))
                live_points.append(projection.plane(pose));
            live_points.append(projection.plane(shown));
        }
        const ViewScale map =
            fitted_scale(widened_by(plane_bounds(plane_points(segments, projection)), live_points), area);
        painter.save();
        painter.setClipRect(frame.adjusted(1, 1, -1, -1));
        const double ground_y = map(QPointF(0, 0)).y();
        if (ground) {
            painter.setPen(QPen(ground_color, 1, Qt::DashLine));
            painter.drawLine(QPointF(frame.left() + 4, ground_y), QPointF(frame.right() - 4, ground_y));
        }
        draw_plan(painter, frame, title, view, map, legends);
        if (following) {
            QPolygonF trail_line;
            for (const QPointF& point : std::as_const(live_points))
                trail_line.append(map(point));
            painter.setPen(QPen(faded(drone_color, true), 2, reckoned ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap,
                                Qt::RoundJoin));
            painter.drawPolyline(trail_line);
            const QPointF marker = drone_in_view(shown, view, map);
            draw_drone(painter, marker, shown, view, reckoned, ground_y);
            drawn.marker[int(view)] = marker;
        }
        drawn.scale[int(view)] = map;
        painter.restore();
    };
    draw_view(left, top_title, PreviewView::from_above, false);
    draw_view(right, side_title, PreviewView::from_the_side, true);
    number_places_size = size();
    drawn.moment = sampled;
    drawn.at = sampled_at;
    drawn.pose = shown;

    painter.setPen(faded(takeoff_color, faint));
    painter.drawText(legend_area, Qt::AlignLeft | Qt::AlignBottom, takeoff_legend);
    painter.setPen(faded(landing_color, faint));
    painter.drawText(legend_area, Qt::AlignRight | Qt::AlignBottom, landing_legend);
    if (following) {
        painter.setPen(drone_color);
        painter.drawText(legend_area, Qt::AlignHCenter | Qt::AlignBottom, drone_legend);
    }
}

// The plan in one view, drawn once into a layer of its own and then copied each frame while only the drone moves.
void FlightPreview::draw_plan(QPainter& painter, const QRect& frame, const QString& title, PreviewView view,
                              const ViewScale& map, const QList<QRectF>& legends) {
    PlanLayer& layer = plan_layers[int(view)];
    const bool layer_fits = layer.valid && layer.image.size() == size() * devicePixelRatioF();
    // Beside a drone the plan is faint: the layer is drawn see-through, rather than each line, which would cost
    // several times as much for a long path.
    const auto show_layer = [&] {
        painter.save();
        painter.setOpacity(following ? plan_alpha_beside_drone / 255.0 : 1.0);
        painter.drawImage(QRectF(rect()), layer.image);
        painter.restore();
    };
    if (layer_fits && layer.scale == map) {
        show_layer();
        return;
    }
    if (layer_fits && is_animating()) {
        // A long list's path takes a while to draw and its numbers longer to place: while the drone flies
        // beyond the path, the path drawn at the last scale is scaled along, and drawn anew once it is still.
        painter.save();
        painter.setTransform(scale_between(layer.scale, map));
        show_layer();
        painter.restore();
        numbers_provisional = true;
        return;
    }
    const QFontMetricsF metrics(font());
    const QList<DrawnSegment> drawn_path = project(segments, projection_of(view), map);
    QList<QRectF>& numbers = number_places[int(view)];
    if (number_places_size != size() || number_places_scale[int(view)] != map) {
        const QRectF title_area = QRectF(frame).adjusted(6, 2, -4, 0);
        QList<QRectF> kept_clear = legends;
        kept_clear.append(metrics.boundingRect(title_area, Qt::AlignLeft | Qt::AlignTop, title));
        numbers = place_segment_numbers(drawn_path, QRectF(frame).adjusted(2, 2, -2, -2), metrics, kept_clear);
        number_places_scale[int(view)] = map;
    }

    layer.image = QImage(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    layer.image.setDevicePixelRatio(devicePixelRatioF());
    layer.image.fill(Qt::transparent);
    layer.scale = map;
    layer.valid = true;
    QPainter plan(&layer.image);
    plan.setRenderHint(QPainter::Antialiasing);
    plan.setFont(font());
    plan.setClipRect(frame.adjusted(1, 1, -1, -1));
    // The path in three looks, each drawn in one go and the ones that stand out last, over the others.
    PathStrokes plain{path_color, 2};
    PathStrokes picked{selected_color, 4};
    PathStrokes runs{running_color, 4};
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const int line = segments[i].line;
        PathStrokes& strokes = line == running ? runs : selected.contains(line) ? picked : plain;
        strokes.add(drawn_path[i].from, drawn_path[i].to);
    }
    for (const PathStrokes* strokes : {&plain, &picked, &runs})
        strokes->draw(plan);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (segments[i].kind == PathSegment::Kind::take_off)
            draw_marker(plan, drawn_path[i].from, takeoff_color, true);
        if (segments[i].kind == PathSegment::Kind::landing)
            draw_marker(plan, drawn_path[i].to, landing_color, false);
    }
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const int line = segments[i].line;
        plan.setPen(line == running || selected.contains(line) ? Qt::black : Qt::darkBlue);
        if (!numbers[i].isEmpty())
            plan.drawText(numbers[i], Qt::AlignCenter, QString::number(line));
    }
    plan.end();
    show_layer();
}
