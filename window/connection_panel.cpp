#include "window/connection_panel.h"

#include "practice/practice_device.h"
#include "practice/practice_drone_watch.h"
#include "window/announce.h"
#include "window/button_style.h"
#include "window/contrast.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int status_news_delay_ms = 700;

// Editable from the start: its line edit then follows it in the focus chain, before the buttons made after it,
// and Shift+Tab goes from the buttons to the entry rather than from below them straight to it.
QComboBox* make_port_entry(QWidget* parent) {
    auto* entry = new QComboBox(parent);
    entry->setEditable(true);
    return entry;
}

} // namespace

// The ports found, then the practice controller. The list shows each name with its description; choosing one
// puts the bare name into the entry (an editable combo box takes the edit role's text).
class PortListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void set_ports(const QList<PortDescription>& found) {
        beginResetModel();
        ports = found;
        endResetModel();
    }

    void set_practice_description(const QString& description) {
        practice_description = description;
        const QModelIndex practice_row = index(rowCount() - 1);
        emit dataChanged(practice_row, practice_row, {Qt::DisplayRole});
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(ports.size()) + 1; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const bool practice = index.row() == ports.size();
        const QString name = practice ? practice_port_name : ports[index.row()].port_name;
        const QString description = practice ? practice_description : ports[index.row()].description;
        if (role == Qt::EditRole)
            return name;
        if (role == Qt::DisplayRole)
            return description.isEmpty() ? name : name + u" — "_s + description;
        return {};
    }

private:
    QList<PortDescription> ports;
    QString practice_description;
};

ConnectionPanel::ConnectionPanel(const WindowFonts& fonts, PortLister port_lister, QWidget* parent)
    : QGroupBox(parent), port_entry(make_port_entry(this)),
      conn_btn(make_panel_button(this, u"conn_btn"_s, 0, 1, fonts.bold, u"lightblue"_s)),
      refresh_btn(make_panel_button(this, u"refresh_btn"_s, 0, 1, fonts.normal, {})),
      status_text_label(new QLabel(this)), practice_state_label(new QLabel(this)), port_lister(std::move(port_lister)),
      ports(new PortListModel(this)) {
    setObjectName(u"conn_frame"_s);
    setFont(fonts.normal);
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(10, 2, 10, 2);
    lines->setSpacing(0);
    auto* row = new QHBoxLayout;
    lines->addLayout(row);

    port_entry->setObjectName(u"port_entry"_s);
    port_entry->setFont(fonts.normal);
    port_entry->setModel(ports);
    // A port name is typed as it is: no proposals completed into it, no typed name added to the list.
    port_entry->setCompleter(nullptr);
    port_entry->setInsertPolicy(QComboBox::NoInsert);
    port_entry->setMinimumContentsLength(12);
    port_entry->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    port_entry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(port_entry->lineEdit(), &QLineEdit::returnPressed, this, &ConnectionPanel::connect_requested);
    connect(conn_btn, &QPushButton::clicked, this, &ConnectionPanel::toggle_requested);
    connect(refresh_btn, &QPushButton::clicked, this, &ConnectionPanel::refresh_requested);
    status_text_label->setObjectName(u"status_text_label"_s);
    status_text_label->setFont(QFont(fonts.family, 11, QFont::Bold));
    practice_state_label->setObjectName(u"practice_state_label"_s);
    practice_state_label->setFont(fonts.small);
    QSizePolicy keeps_its_place = practice_state_label->sizePolicy();
    keeps_its_place.setRetainSizeWhenHidden(true);
    practice_state_label->setSizePolicy(keeps_its_place);
    practice_state_label->hide();

    row->addWidget(port_entry);
    row->addSpacing(10);
    row->addWidget(conn_btn);
    row->addSpacing(5);
    row->addWidget(refresh_btn);
    row->addStretch(1);
    row->addWidget(status_text_label);
    row->addSpacing(25);

    auto* state_row = new QHBoxLayout;
    lines->addLayout(state_row);
    state_row->addStretch(1);
    state_row->addWidget(practice_state_label);
    state_row->addSpacing(25);
}

QString ConnectionPanel::port_name() const {
    return port_entry->currentText();
}

void ConnectionPanel::refresh_port() {
    const QList<PortDescription> found = port_lister();
    rule_choice = find_ch340_port(found).value_or(default_port_name);
    ports->set_ports(found);
    set_port_text(rule_choice);
    fit_list_width();
}

void ConnectionPanel::refresh_port_list() {
    if (refresh_after_paint)
        return; // the first listing is still to come
    const QString typed = port_name();
    if (typed == rule_choice) {
        refresh_port();
        return;
    }
    ports->set_ports(port_lister());
    set_port_text(typed);
    fit_list_width();
}

// A new list selects its first line and puts it into the entry: the entry gets its text back, and the list
// marks the line of that name, if any.
void ConnectionPanel::set_port_text(const QString& text) {
    int row = -1;
    for (int i = 0; i < ports->rowCount(); ++i) {
        if (ports->index(i).data(Qt::EditRole).toString() == text) {
            row = i;
            break;
        }
    }
    port_entry->setCurrentIndex(row);
    port_entry->setEditText(text);
}

// The list may be wider than the entry: every name and description shows in full.
void ConnectionPanel::fit_list_width() {
    QAbstractItemView* list = port_entry->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth());
}

void ConnectionPanel::refresh_port_once_drawn() {
    refresh_after_paint = true;
}

void ConnectionPanel::paintEvent(QPaintEvent* event) {
    QGroupBox::paintEvent(event);
    if (!refresh_after_paint)
        return;
    refresh_after_paint = false;
    // Posted from the paint, it runs once the frame being drawn has been shown.
    QMetaObject::invokeMethod(this, &ConnectionPanel::refresh_port, Qt::QueuedConnection);
}

void ConnectionPanel::show_connected(bool connected) {
    port_entry->setEnabled(!connected);
    set_button_background(conn_btn, connected ? u"lightpink"_s : u"lightblue"_s);
    refresh_btn->setEnabled(!connected);
}

void ConnectionPanel::set_toggle_enabled(bool enabled) {
    conn_btn->setEnabled(enabled);
}

void ConnectionPanel::relabel(const TextTable& texts, bool connected) {
    d = texts;
    setTitle(d[u"port_cfg"_s]);
    conn_btn->setText(d[connected ? u"disconnect"_s : u"connect"_s]);
    refresh_btn->setText(d[u"refresh"_s]);
    const QString color = connected ? u"#2E7D32"_s : u"#D32F2F"_s;
    status_text_label->setText(d[connected ? u"st_connected"_s : u"st_waiting"_s]);
    const QColor drawn = themed_text(QColor(color), palette().color(QPalette::Window));
    status_text_label->setStyleSheet(u"QLabel { color: %1; }"_s.arg(drawn.name()));
    status_text_label->setProperty("color", color);
    // A screen reader hears the status when it changes, and what it is the status of.
    set_spoken_name(status_text_label, d[u"a_status"_s].arg(status_text_label->text()));
    if (status_told && *status_told != connected) {
        // Connecting moves the focus, and many controls change at once: a reader that falls behind drops the
        // notifications queued in such a flood, so the status is told once that has passed.
        QTimer::singleShot(status_news_delay_ms, status_text_label,
                           [label = status_text_label] { tell(label, label->accessibleName()); });
    }
    status_told = connected;
    set_spoken_name(port_entry, d[u"a_port"_s]);
    set_spoken_name(port_entry->lineEdit(), d[u"a_port"_s]);
    ports->set_practice_description(d[u"pr_port"_s]);
    fit_list_width();
    show_practice_text();
}

void ConnectionPanel::show_practice_drone(const std::optional<DroneMoment>& moment) {
    practice_drone = moment;
    show_practice_text();
}

// Hidden, the line keeps its place and a text of the height it will have: connecting to the practice controller
// moves nothing in the window.
void ConnectionPanel::show_practice_text() {
    const DroneMoment moment = practice_drone.value_or(DroneMoment{});
    practice_state_label->setVisible(practice_drone.has_value());
    practice_state_label->setText(practice_drone_line(d, moment));
    show_battery_colour(battery_level(moment.state));
}

// A low battery's warning stands out from the line: orange when low, red from very low on.
void ConnectionPanel::show_battery_colour(BatteryLevel level) {
    const QString color = level == BatteryLevel::good  ? QString()
                          : level == BatteryLevel::low ? u"#EF6C00"_s
                                                       : u"#D32F2F"_s;
    if (practice_state_label->property("color").toString() == color)
        return;
    practice_state_label->setProperty("color", color);
    const QColor drawn = themed_text(QColor(color), palette().color(QPalette::Window));
    practice_state_label->setStyleSheet(color.isEmpty() ? QString() : u"QLabel { color: %1; }"_s.arg(drawn.name()));
}
