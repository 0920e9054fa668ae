/*
 * Shows the command list with its estimate, flight preview, timer and run controls, and passes
 * what the operator does on as signals. A change in the list leads to show_plan, which works out
 * estimate and path anew; a change of selection only marks lines in the preview. The state of a
 * run or a rehearsal comes from outside through the show_ and apply_ methods. The text table is
 * empty until the first relabel, so methods that may run earlier check it, and relabel later fills
 * in what they left out.
 */
#include "window/execution_panel.h"

#include "window/announce.h"
#include "window/button_style.h"
#include "window/command_list_view.h"
#include "window/contrast.h"
#include "window/flight_preview.h"

#include "coding/command_list.h"
#include "coding/run_estimate.h"
#include "flight/flight_path.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString current_mode_color = u"#90EE90"_s;
const QString other_mode_color = u"#f0f0f0"_s;
} // namespace

ExecutionPanel::ExecutionPanel(const WindowFonts& fonts, CommandList& list, QWidget* parent)
    : QGroupBox(parent), mode_inst_btn(make_panel_button(this, u"mode_inst_btn"_s, 0, 4, fonts.small_bold, {})),
      mode_que_btn(make_panel_button(this, u"mode_que_btn"_s, 0, 4, fonts.small_bold, {})),
      que_listbox(new CommandListView(list, this)), que_splitter(new QSplitter(Qt::Vertical, this)),
      run_estimate_label(new QLabel(this)), flight_preview(new FlightPreview(this)),
      timer_label(new QLabel(u"READY"_s, this)),
      run_que_btn(make_panel_button(this, u"run_que_btn"_s, 0, 2, fonts.bold, {})),
      rehearse_btn(make_panel_button(this, u"rehearse_btn"_s, 0, 2, fonts.small_bold, {})),
      rehearse_speed(new QComboBox(this)),
      clear_que_btn(make_panel_button(this, u"clear_que_btn"_s, 0, 1, fonts.small, {})),
      speed_display_timer(new QTimer(this)), list(list) {
    setObjectName(u"right_que_frame"_s);
    setFont(fonts.bold);
    setStyleSheet(u"QGroupBox#right_que_frame::title { color: %1; }"_s.arg(
        themed_text(Qt::blue, palette().color(QPalette::Window)).name()));
    // 500 wide where the window has the room; narrower only where it has not (a small screen, large text).
    setMaximumWidth(preferred_width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 5, 10, 5);

    auto* mode_row = new QHBoxLayout;
    mode_row->addWidget(mode_inst_btn, 1);
    mode_row->addWidget(mode_que_btn, 1);
    connect(mode_inst_btn, &QPushButton::clicked, this, [this] { emit mode_requested(true); });
    connect(mode_que_btn, &QPushButton::clicked, this, [this] { emit mode_requested(false); });
    // Starts in the look of RC mode. No texts are there yet, so the spoken names wait for relabel.
    apply_mode_look(true);
    column->addLayout(mode_row);
    column->addWidget(que_splitter, 1);
    que_splitter->setObjectName(u"que_splitter"_s);
    que_splitter->addWidget(que_listbox);
    // Puts estimate and preview into one pane, so that the splitter has two parts and the estimate
    // moves with the preview.
    auto* plan_pane = new QWidget(que_splitter);
    plan_pane->setObjectName(u"plan_pane"_s);
    auto* plan_column = new QVBoxLayout(plan_pane);
    plan_column->setContentsMargins(0, 2, 0, 0);
    plan_column->setSpacing(2);
    run_estimate_label->setObjectName(u"run_estimate_label"_s);
    run_estimate_label->setFont(fonts.small_bold);
    plan_column->addWidget(run_estimate_label);
    plan_column->addWidget(flight_preview, 1);
    que_splitter->addWidget(plan_pane);
    // Equal factors: height gained when the window grows is shared evenly between the list and the
    // plan.
    que_splitter->setStretchFactor(0, 1);
    que_splitter->setStretchFactor(1, 1);
    // Adding one command also recomputes the whole plan, since both signals lead to the same slot.
    connect(&list, &CommandList::appended, this, &ExecutionPanel::show_plan);
    connect(&list, &CommandList::reset, this, &ExecutionPanel::show_plan);
    connect(que_listbox, &QListWidget::itemSelectionChanged, this, &ExecutionPanel::show_selected_lines);
    // Draws the plan of a list that may already hold commands; the estimate's text has to wait for
    // a language.
    show_plan();

    timer_label->setObjectName(u"timer_label"_s);
    timer_label->setFont(fonts.timer);
    timer_label->setAlignment(Qt::AlignCenter);
    timer_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    timer_label->setLineWidth(5);
    timer_label->setMinimumHeight(QFontMetrics(fonts.timer).lineSpacing() * 2);
    // The label already reads READY, but this also gives it its colour and its spoken name.
    show_timer(u"READY"_s, u"#D32F2F"_s);
    column->addWidget(timer_label);
    speed_display_timer->setObjectName(u"speed_display_timer"_s);
    speed_display_timer->setSingleShot(true);
    speed_display_timer->setInterval(2000);

    set_button_colors(run_que_btn, u"#98c379"_s, u"black"_s);
    connect(run_que_btn, &QPushButton::clicked, this, &ExecutionPanel::run_stop_clicked);
    connect(clear_que_btn, &QPushButton::clicked, this, &ExecutionPanel::clear_clicked);
    auto* run_row = new QHBoxLayout;
    // Run and rehearse share the free width 3 to 2, while the speed box keeps the width it needs.
    run_row->addWidget(run_que_btn, 3);
    run_row->addWidget(rehearse_btn, 2);
    run_row->addWidget(rehearse_speed);
    column->addLayout(run_row);
    make_rehearsal_controls(fonts);
    column->addWidget(clear_que_btn);
    // The end of a brief display is only passed on. The panel does not put back what the timer
    // showed before.
    connect(speed_display_timer, &QTimer::timeout, this, &ExecutionPanel::speed_display_ended);
    connect_list_view();
}

void ExecutionPanel::make_rehearsal_controls(const WindowFonts& fonts) {
    // Off (during a run), its blue fades and its label stays readable.
    set_button_disabled_colors(rehearse_btn, u"#c9e2f8"_s, u"#6b6b6b"_s);
    // Also sets the rehearsing flag, which relabel reads to choose the button's text.
    apply_rehearsal_look(false);
    connect(rehearse_btn, &QPushButton::clicked, this, &ExecutionPanel::rehearse_clicked);
    rehearse_speed->setObjectName(u"rehearse_speed"_s);
    rehearse_speed->setFont(fonts.bold);
    rehearse_speed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The factor is stored as the item's data beside its label, so rehearsal_speed reads 2 and
    // never has to parse "2×".
    for (const int speed : {1, 2, 4})
        rehearse_speed->addItem(QString::number(speed) + u"×"_s, speed);
}

// Asks for the preferred width whatever the contents want, while the height still comes from them.
// With the maximum set in the constructor the panel can get narrower than this but not wider.
QSize ExecutionPanel::sizeHint() const {
    return {preferred_width, QGroupBox::sizeHint().height()};
}

// Passes the list view's actions on as requests; nothing in the list is changed here. Deleting can
// come from the action or from the view's own signal, and both end in the same request. The number
// sent with a move is the direction: -1 for up, 1 for down.
void ExecutionPanel::connect_list_view() {
    connect(que_listbox->move_up_action, &QAction::triggered, this, [this] { emit move_lines_requested(-1); });
    connect(que_listbox->move_down_action, &QAction::triggered, this, [this] { emit move_lines_requested(1); });
    connect(que_listbox->edit_line_action, &QAction::triggered, this, &ExecutionPanel::edit_line_requested);
    connect(que_listbox->duplicate_action, &QAction::triggered, this, &ExecutionPanel::duplicate_requested);
    connect(que_listbox->delete_action, &QAction::triggered, this, &ExecutionPanel::delete_requested);
    connect(que_listbox, &CommandListView::delete_requested, this, &ExecutionPanel::delete_requested);
    connect(que_listbox, &CommandListView::rows_dropped, this, &ExecutionPanel::rows_dropped);
    connect(que_listbox, &QListWidget::itemSelectionChanged, this, &ExecutionPanel::selection_changed);
}

// The selection is sent again after the path, so that the marked lines belong to the new path and
// not to the one it replaced.
void ExecutionPanel::show_plan() {
    show_estimate();
    flight_preview->set_path(plan_flight_path(list.items()));
    show_selected_lines();
}

void ExecutionPanel::show_estimate() {
    if (!texts.isEmpty()) // no language yet while the window is being built
        run_estimate_label->setText(format_estimate(estimate_run_ms(list.items()), texts));
}

void ExecutionPanel::show_selected_lines() {
    QList<int> lines;
    for (const int row : que_listbox->selected_rows())
        lines.append(row + 1);
    flight_preview->set_selected_lines(lines);
}

// Shows a text on the timer; an empty spoken text means that the visible one is read out.
void ExecutionPanel::show_timer(const QString& text, const QString& color, const QString& spoken) {
    // Named before the text changes: a label without a name of its own would tell every tick.
    set_spoken_name(timer_label, spoken.isEmpty() ? text : spoken);
    timer_label->setText(text);
    // The property and the signal carry the colour as asked for, while the style sheet may use a
    // more readable variant. It is measured against white because the label's background is fixed
    // to white and does not follow the theme.
    timer_label->setProperty("color", color);
    timer_label->setStyleSheet(
        u"QLabel { color: %1; background-color: #ffffff; }"_s.arg(themed_text(QColor(color), Qt::white).name()));
    emit timer_shown(text, color);
}

// Speaks without touching the label: the text on screen and the name set by show_timer stay.
void ExecutionPanel::tell_timer(const QString& spoken) {
    tell(timer_label, spoken);
}

// A second call within the two seconds starts them anew: texts shown at 0 s and 1.5 s end together
// at 3.5 s, and speed_display_ended comes once.
void ExecutionPanel::show_timer_briefly(const QString& text, const QString& color) {
    show_timer(text, color);
    // start() on a running single-shot timer cancels the pending firing.
    speed_display_timer->start();
}

// Takes a row counted from 0. The list and the signal get it as it is, the preview gets index + 1.
void ExecutionPanel::show_running_item(int index) {
    que_listbox->highlight_que_item(index);
    // A row outside the list has no item: nothing is announced, but the preview and the signal are
    // still served.
    if (const QListWidgetItem* line = que_listbox->item(index))
        announce(que_listbox, texts.value(u"a_running"_s).arg(line->text()));
    flight_preview->set_running_line(index + 1);
    emit running_line_shown(index);
}

void ExecutionPanel::show_item_ended(int index) {
    que_listbox->unhighlight_que_item(index);
    // No line is running: 0 for the preview, which counts from 1, and -1 for the signal, which
    // counts from 0.
    flight_preview->set_running_line(0);
    emit running_line_shown(-1);
}

// For callers with no row at hand: clears the running line in the preview and for listeners, but
// leaves the highlight in the list alone.
void ExecutionPanel::show_no_running_item() {
    flight_preview->set_running_line(0);
    emit running_line_shown(-1);
}

void ExecutionPanel::show_refused_item(int index) {
    que_listbox->mark_refused_que_item(index);
}

// An index outside the list gives an empty string, so callers need not check it first.
QString ExecutionPanel::line_text(int index) const {
    const QListWidgetItem* line = que_listbox->item(index);
    return line ? line->text() : QString();
}

// Switches the rehearse button between its start and stop roles and remembers which one it has.
// The speed can be chosen only before a rehearsal, so its box is off while one runs.
void ExecutionPanel::apply_rehearsal_look(bool on) {
    rehearsing = on;
    if (on)
        set_button_colors(rehearse_btn, u"#e06c75"_s, u"white"_s);
    else
        set_button_colors(rehearse_btn, u"#61afef"_s, u"black"_s);
    rehearse_speed->setEnabled(!on);
    // During construction there are no texts yet; relabel sets the label from the remembered role.
    if (!texts.isEmpty())
        rehearse_btn->setText(texts[on ? u"rh_stop"_s : u"rh_button"_s]);
}

void ExecutionPanel::set_rehearse_enabled(bool enabled) {
    rehearse_btn->setEnabled(enabled);
}

bool ExecutionPanel::rehearse_enabled() const {
    return rehearse_btn->isEnabled();
}

int ExecutionPanel::rehearsal_speed() const {
    return rehearse_speed->currentData().toInt();
}

// The same flight data goes to the panel's own preview and out as a signal, so whoever listens
// sees what the preview sees. stop_following_drone ends both in the same way.
void ExecutionPanel::follow_drone(const DroneFlight& flight, DroneSource source) {
    flight_preview->follow(flight, source);
    emit drone_followed(flight, source);
}

void ExecutionPanel::stop_following_drone() {
    flight_preview->stop_following();
    emit drone_unfollowed();
}

void ExecutionPanel::set_run_enabled(bool enabled) {
    run_que_btn->setEnabled(enabled);
}

void ExecutionPanel::set_clear_enabled(bool enabled) {
    clear_que_btn->setEnabled(enabled);
}

// The button itself is the only store of this state; clear_enabled works likewise. Both also turn
// false while the panel or a parent of it is disabled, whatever was set last.
bool ExecutionPanel::run_enabled() const {
    return run_que_btn->isEnabled();
}

bool ExecutionPanel::clear_enabled() const {
    return clear_que_btn->isEnabled();
}

QList<int> ExecutionPanel::selected_rows() const {
    return que_listbox->selected_rows();
}

int ExecutionPanel::selected_row() const {
    return que_listbox->selected_row();
}

void ExecutionPanel::select_rows(const QList<int>& rows) {
    que_listbox->select_rows(rows);
}

void ExecutionPanel::select_row(int row) {
    que_listbox->select_row(row);
}

// Switches only the action for editing a line; moving, duplicating and deleting are not affected.
void ExecutionPanel::set_edit_line_enabled(bool enabled) {
    que_listbox->edit_line_action->setEnabled(enabled);
}

void ExecutionPanel::clear_selection() {
    que_listbox->clearSelection();
}

void ExecutionPanel::apply_mode_look(bool rc_mode) {
    set_button_look(mode_inst_btn, rc_mode ? current_mode_color : other_mode_color, {},
                    rc_mode ? u"sunken"_s : u"raised"_s);
    set_button_look(mode_que_btn, rc_mode ? other_mode_color : current_mode_color, {},
                    rc_mode ? u"raised"_s : u"sunken"_s);
    // Has to be stored before the call below, which reads it; relabel needs it too, to name the
    // buttons in a new language.
    rc_mode_shown = rc_mode;
    respeak_mode_buttons();
}

// The mode in use shows by its colour and relief; a screen reader says it in words.
void ExecutionPanel::respeak_mode_buttons() {
    // The constructor comes through here by way of apply_mode_look, before there is a table to
    // look words up in.
    if (texts.isEmpty())
        return;
    const QString rc = texts[u"mode_inst"_s];
    const QString coding = texts[u"mode_que"_s];
    set_spoken_name(mode_inst_btn, rc_mode_shown ? texts[u"a_mode_on"_s].arg(rc) : rc);
    set_spoken_name(mode_que_btn, rc_mode_shown ? coding : texts[u"a_mode_on"_s].arg(coding));
}

// Changes colour, label and spoken name together. The panel does not remember whether a run is on,
// so relabel has to be told again, unlike with a rehearsal.
void ExecutionPanel::apply_run_look(bool running, const TextTable& d) {
    if (running)
        set_button_colors(run_que_btn, u"#e06c75"_s, u"white"_s);
    else
        set_button_colors(run_que_btn, u"#98c379"_s, u"black"_s);
    run_que_btn->setText(d[running ? u"stop_que"_s : u"run_que"_s]);
    set_spoken_name(run_que_btn, d[running ? u"a_stop_run"_s : u"a_run"_s]);
}

// Puts all fixed texts into a new language. The timer's own text is left alone, as it belongs to
// whoever showed it last.
void ExecutionPanel::relabel(const TextTable& d, bool running) {
    mode_inst_btn->setText(d[u"mode_inst"_s]);
    mode_que_btn->setText(d[u"mode_que"_s]);
    setTitle(d[u"que_title"_s]);
    run_que_btn->setText(d[running ? u"stop_que"_s : u"run_que"_s]);
    clear_que_btn->setText(d[u"clear_que"_s]);
    que_listbox->relabel(d);
    flight_preview->relabel(d);
    // Stored before show_estimate and respeak_mode_buttons are called below: both read this table
    // and not d, and would otherwise speak the old language, or stay silent the first time.
    texts = d;
    rehearse_btn->setText(d[rehearsing ? u"rh_stop"_s : u"rh_button"_s]);
    rehearse_speed->setToolTip(d[u"rh_speed_tip"_s]);
    // The box shows only a factor such as 2× and has no label beside it, so the tooltip's words
    // serve as its name.
    set_spoken_name(rehearse_speed, d[u"rh_speed_tip"_s]);
    show_estimate();
    // The run button's label is framed by signs a screen reader would read out.
    set_spoken_name(run_que_btn, d[running ? u"a_stop_run"_s : u"a_run"_s]);
    set_spoken_name(que_listbox, d[u"a_list"_s]);
    set_spoken_description(que_listbox, d[u"a_list_desc"_s]);
    set_spoken_description(timer_label, d[u"a_timer"_s]);
    set_spoken_name(flight_preview, d[u"a_preview"_s]);
    respeak_mode_buttons();
}
