#pragma once

#include "flight/flight_path.h"
#include "i18n/language_table.h"
#include "practice/drone_flight.h"

#include <QFontMetricsF>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <chrono>
#include <optional>

class QTimer;

// The two views of the preview.
enum class PreviewView { from_above, from_the_side };

// A segment as a view draws it, in the widget's coordinates.
struct DrawnSegment {
    int line = 0;
    PathSegment::Kind kind = PathSegment::Kind::travel;
    QPointF from;
    QPointF to;
};

// Whose whereabouts the view shows: a drone that tells where it is (the practice drone), or one reckoned from
// the commands sent to a controller that tells nothing, drawn hollow and called an estimate.
enum class DroneSource { measured, reckoned };

// How one view's plane of centimetres (right and up) lies in the widget.
struct ViewScale {
    QPointF centre;    // in the widget
    QPointF origin_cm; // the plane's point drawn at the centre
    double pixels_per_cm = 1;

    QPointF operator()(const QPointF& plane_cm) const {
        return centre +
               QPointF((plane_cm.x() - origin_cm.x()) * pixels_per_cm, -(plane_cm.y() - origin_cm.y()) * pixels_per_cm);
    }
    bool operator==(const ViewScale&) const = default;
};

// Where the drone at pose is drawn in a view at scale: its x and y from above, its y and height from the side.
QPointF drone_in_view(const DronePose& pose, PreviewView view, const ViewScale& scale);

// A take-off, a landing or an emergency stop changes the drone's height at once in its time model; the view
// shows it climbing or falling to the new height instead, so that the class sees it happen. A fall speeds up
// as a drone without its motors does; a climb and a landing go steadily.
struct HeightChange {
    using Clock = DroneFlight::Clock;

    double from = 0;
    double to = 0;
    bool falling = false;
    Clock::time_point start;
    std::chrono::milliseconds duration{0};

    double height_at(Clock::time_point time) const;
    bool is_over_at(Clock::time_point time) const { return time >= start + duration; }
};

// The change drawn from the height shown so far when the drone goes from before to after at a moment, or nothing
// when it neither took off nor came down.
std::optional<HeightChange> height_change(double shown_height, const DroneState& before, const DroneState& after,
                                          HeightChange::Clock::time_point at);

// The path in one view, fitted into area with its proportions kept (a short flight is not blown up to fill it).
QList<DrawnSegment> project_path(const QList<PathSegment>& path, PreviewView view, const QRectF& area);

// Where each segment's number goes, in the order of the segments: as close to its segment as it can be, inside
// bounds, clear of the path (its lines, its turns and its take-off and landing markers), of the other numbers
// and of the areas kept clear (titles, legend). A number that finds no free place near its segment is left out
// (an empty rectangle) rather than drawn over something.
QList<QRectF> place_segment_numbers(const QList<DrawnSegment>& segments, const QRectF& bounds,
                                    const QFontMetricsF& metrics, const QList<QRectF>& kept_clear = {});

// The flight view: from above on the left, from the side on the right, the planned flight drawn from the list
// and, while it follows one, the drone where it is with a trail of where it has been. Take-off and landing
// points are marked, every segment carries its line's number where there is room for it, and the segments of
// the selected lines and of the running line stand out; beside a drone the plan is drawn faint. It draws anew
// only while the drone moves, at most frame_interval apart: while the drone is still no timer runs.
class FlightPreview : public QWidget {
    Q_OBJECT

public:
    using Clock = DroneFlight::Clock;
    static constexpr std::chrono::milliseconds frame_interval{33};

    explicit FlightPreview(QWidget* parent = nullptr);

    // The plan: the list's path.
    void set_path(const QList<PathSegment>& path);
    void show_plan(const QList<PathSegment>& path) { set_path(path); }
    // Shows the drone of this flight, sampled at the moments the view draws; call again with each new flight
    // of the same drone. Another source starts a new trail.
    void follow(const DroneFlight& flight, DroneSource source = DroneSource::measured);
    // The same for a drone reckoned from the commands sent.
    void show_estimate(const DroneFlight& flight) { follow(flight, DroneSource::reckoned); }
    // No drone any more: the plan alone, the trail forgotten.
    void stop_following();

    bool is_following() const { return following; }
    DroneSource drone_source() const { return source; }
    // The frame timer runs: something moves.
    bool is_animating() const;
    // What the view drew last: the drone's moment it sampled, when, the pose it drew (its height on the way
    // during a take-off, landing or fall), where its marker went and how each view was scaled.
    const DroneMoment& drawn_moment() const { return drawn.moment; }
    Clock::time_point drawn_at() const { return drawn.at; }
    const DronePose& drawn_pose() const { return drawn.pose; }
    std::optional<QPointF> drawn_marker(PreviewView view) const { return drawn.marker[int(view)]; }
    ViewScale drawn_scale(PreviewView view) const { return drawn.scale[int(view)]; }
    qsizetype trail_length() const { return trail.size(); }
    // The legend's line for the drone, in the language in use.
    QString drone_legend() const;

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
    struct LastDrawing {
        DroneMoment moment;
        Clock::time_point at;
        DronePose pose;
        std::optional<QPointF> marker[2];
        ViewScale scale[2];
    };

    // The plan as drawn in one view, kept while the drone moves over it: the path, its markers and numbers.
    struct PlanLayer {
        QImage image;
        ViewScale scale;
        bool valid = false;
    };

    void forget_number_places() {
        number_places_size = QSize();
        forget_plan_layers();
    }
    void forget_plan_layers() {
        plan_layers[0].valid = false;
        plan_layers[1].valid = false;
    }
    void draw_plan(QPainter& painter, const QRect& frame, const QString& title, PreviewView view, const ViewScale& map,
                   const QList<QRectF>& legends);
    void sample(Clock::time_point now);
    void next_frame();
    bool moves_at(Clock::time_point time) const;

    QList<PathSegment> segments;
    bool following = false;
    DroneSource source = DroneSource::measured;
    DroneFlight flight;
    DroneMoment sampled;
    Clock::time_point sampled_at;
    DronePose shown; // the sampled pose with the height on its way
    std::optional<HeightChange> climb;
    QList<DronePose> trail;
    QTimer* frame_timer;
    LastDrawing drawn;
    // Where the numbers went in each view at the last drawing, for as long as the path, the texts, the font
    // and the size stay: a long list's numbers take a while to place.
    QList<QRectF> number_places[2];
    QSize number_places_size;
    ViewScale number_places_scale[2];
    // The path was drawn scaled along while the drone flew: it is drawn anew once the drone is still.
    bool numbers_provisional = false;
    PlanLayer plan_layers[2];
    QList<int> selected;
    int running = 0;
    QString top_title;
    QString side_title;
    QString empty_text;
    QString takeoff_text;
    QString landing_text;
    QString drone_text;
    QString estimate_text;
};
