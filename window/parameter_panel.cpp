/*
 * Lets the operator set power and time, each with a slider and a text entry that show one value,
 * held in power and time. A slider move writes the value and the entry at once; typed text counts
 * only on Return, when it is parsed, clamped and passed to the slider with the slider's signals
 * blocked, so that the two directions do not call each other. value_entered is emitted for typed
 * values only, not for slider moves.
 */
#include "window/parameter_panel.h"

#include "commands/entry_number.h"
#include "window/announce.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int time_slider_step = 100;

QSlider* make_slider(QWidget* parent, const QString& name, int minimum, int maximum, int step, const QFont& font) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(step);
    // A page is ten steps: 10 for the power, 1000 for the time.
    slider->setPageStep(step * 10);
    slider->setFixedWidth(250);
    slider->setFont(font);
    return slider;
}

QLineEdit* make_entry(QWidget* parent, const QString& name, const QString& text, const QFont& font) {
    auto* entry = new QLineEdit(text, parent);
    entry->setObjectName(name);
    entry->setFont(font);
    entry->setAlignment(Qt::AlignCenter);
    // Room for six digits and 12 pixels more: with digits 8 pixels wide, 60.
    entry->setFixedWidth(QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * 6 + 12);
    return entry;
}

QLabel* make_label(QWidget* parent, const QString& name, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

// The entries read power and time while being built, so the class has to declare and initialise
// those two before them.
ParameterPanel::ParameterPanel(const WindowFonts& fonts, QWidget* parent)
    : QGroupBox(parent), p_label(make_label(this, u"p_label"_s, fonts.normal)),
      t_label(make_label(this, u"t_label"_s, fonts.normal)),
      power_slider(make_slider(this, u"power_slider"_s, power_min, power_max, 1, fonts.small)),
      time_slider(make_slider(this, u"time_slider"_s, time_min_ms, time_max_ms, time_slider_step, fonts.small)),
      power_entry(make_entry(this, u"power_entry"_s, QString::number(power), fonts.bold)),
      time_entry(make_entry(this, u"time_entry"_s, QString::number(time), fonts.bold)) {
    setObjectName(u"param_frame"_s);
    setFont(fonts.normal);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 2, 10, 2);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    // Set before the connections below exist, so no sync runs during the setup.
    power_slider->setValue(power);
    time_slider->setValue(time);

    grid->addWidget(p_label, 0, 0);
    grid->addWidget(power_slider, 0, 1);
    grid->addWidget(power_entry, 0, 2);
    grid->addWidget(t_label, 1, 0);
    grid->addWidget(time_slider, 1, 1);
    grid->addWidget(time_entry, 1, 2);
    // The empty fourth column takes the spare width and keeps the controls together on the left.
    grid->setColumnStretch(3, 1);
    // Tab reads the rows: each slider, then its entry.
    setTabOrder(power_slider, power_entry);
    setTabOrder(power_entry, time_slider);
    setTabOrder(time_slider, time_entry);

    connect(power_slider, &QSlider::valueChanged, this, [this] { sync_entry_from_slider(u"p"_s); });
    connect(time_slider, &QSlider::valueChanged, this, [this] { sync_entry_from_slider(u"t"_s); });
    // Until Return is pressed the typed text has no effect, and a move of the slider overwrites
    // it.
    connect(power_entry, &QLineEdit::returnPressed, this, [this] { sync_slider_from_entry(u"p"_s); });
    connect(time_entry, &QLineEdit::returnPressed, this, [this] { sync_slider_from_entry(u"t"_s); });
}

void ParameterPanel::sync_entry_from_slider(const QString& target) {
    if (target == u"p"_s) {
        power = power_slider->value();
        power_entry->setText(QString::number(power));
        return;
    }
    // The time moves in steps of 100 however the slider is dragged.
    const int snapped = qRound(time_slider->value() / double(time_slider_step)) * time_slider_step;
    // A slider at 1234 is set to 1200. setValue emits valueChanged again, and that nested call
    // stores the value and fills the entry, so this one has nothing left to do. It relies on the
    // snapped value lying in the slider's range: a clamped one might cause no second call.
    if (snapped != time_slider->value()) {
        time_slider->setValue(snapped);
        return;
    }
    time = snapped;
    time_entry->setText(QString::number(time));
}

void ParameterPanel::sync_slider_from_entry(const QString& target) {
    const bool is_power = target == u"p"_s;
    QLineEdit* entry = is_power ? power_entry : time_entry;
    QSlider* slider = is_power ? power_slider : time_slider;
    // A reference, so the assignment below changes the member itself.
    int& value = is_power ? power : time;
    const std::optional<qint64> typed = parse_whole_number(entry->text());
    if (typed) {
        value = is_power ? clamp_power(*typed) : clamp_time(*typed);
        // The slider shows the value as it is, even between its steps; the commands use the value.
        const QSignalBlocker blocker(slider);
        // With signals on, a typed 1250 would come back through sync_entry_from_slider and be
        // snapped to 1300.
        slider->setValue(value);
    }
    // Done for unusable text too: it is replaced by the last valid value, and a clamped number by
    // its limit.
    entry->setText(QString::number(value));
    // Emitted last, when value, slider and entry agree. Typing the same number again emits it as
    // well.
    if (typed)
        emit value_entered();
}

void ParameterPanel::set_controls_enabled(bool enabled) {
    // The casts give the braced list the single element type it needs.
    for (QWidget* control : {static_cast<QWidget*>(power_slider), static_cast<QWidget*>(time_slider),
                             static_cast<QWidget*>(power_entry), static_cast<QWidget*>(time_entry)})
        control->setEnabled(enabled);
}

// Title and labels are empty until this has run once.
void ParameterPanel::relabel(const TextTable& d) {
    setTitle(d[u"param_cfg"_s]);
    p_label->setText(d[u"power"_s]);
    t_label->setText(d[u"time"_s]);
    // The labels beside them are short in some languages ("Power"): the quantity and its range are spoken.
    set_spoken_name(power_slider, d[u"a_power"_s]);
    set_spoken_name(power_entry, d[u"a_power"_s]);
    set_spoken_name(time_slider, d[u"a_time"_s]);
    set_spoken_name(time_entry, d[u"a_time"_s]);
    // An "&" in a label's text then gives its slider the focus by keyboard.
    p_label->setBuddy(power_slider);
    t_label->setBuddy(time_slider);
}
