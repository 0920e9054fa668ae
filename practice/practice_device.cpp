#include "practice/practice_device.h"

#include <QTimer>

namespace {

const QString closed_text = QStringLiteral("port closed");

} // namespace

bool is_practice_port_name(const QString& name) {
    return name.trimmed().compare(practice_port_name, Qt::CaseInsensitive) == 0;
}

PracticeDevice::PracticeDevice(QObject* parent) : PortDevice(parent), answer_timer(new QTimer(this)) {
    answer_timer->setSingleShot(true);
    connect(answer_timer, &QTimer::timeout, this, &PracticeDevice::send_due_answers);
}

bool PracticeDevice::open(qint32, OpenError*) {
    open_flag = true;
    last_command = Clock::now();
    emit drone_changed(model.state());
    return true;
}

bool PracticeDevice::write(const QByteArray& bytes, QString* error) {
    if (!open_flag) {
        *error = closed_text;
        return false;
    }
    for (const char byte : bytes) {
        if (byte == '\n')
            continue;
        if (byte != '\r') {
            if (command_line.size() < max_command_bytes)
                command_line += byte;
            else
                command_too_long = true;
            continue;
        }
        if (!command_line.isEmpty())
            take_command(command_too_long ? command_line + "…" : command_line);
        command_line.clear();
        command_too_long = false;
    }
    return true;
}

void PracticeDevice::take_command(const QByteArray& command) {
    const Clock::time_point now = Clock::now();
    model.advance(std::chrono::duration_cast<std::chrono::milliseconds>(now - last_command));
    last_command = now;
    const std::optional<QString> answer = model.apply(QString::fromUtf8(command));
    if (!answer) {
        emit drone_changed(model.state());
        return;
    }
    answers.push_back({now + answer_delay, answer->toUtf8() + "\r\n"});
    if (!answer_timer->isActive())
        schedule_next_answer();
}

void PracticeDevice::send_due_answers() {
    const Clock::time_point now = Clock::now();
    bool sent = false;
    while (!answers.empty() && answers.front().due <= now) {
        output += answers.front().line;
        answers.pop_front();
        sent = true;
    }
    schedule_next_answer();
    if (!sent)
        return;
    emit drone_changed(model.state());
    emit ready_read();
}

void PracticeDevice::schedule_next_answer() {
    if (answers.empty())
        return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(answers.front().due - Clock::now());
    answer_timer->start(std::max<int>(0, int(left.count())));
}

QByteArray PracticeDevice::read_all() {
    return std::exchange(output, {});
}

void PracticeDevice::close() {
    open_flag = false;
    answer_timer->stop();
    answers.clear();
    output.clear();
}
