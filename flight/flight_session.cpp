#include "flight/flight_session.h"

#include "coding/command_list.h"
#include "commands/queue_item.h"
#include "flight/countdown_timer.h"
#include "link/answer.h"
#include "link/serial_link.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr qint32 baud_rate = 9600;
constexpr qint64 min_press_interval_ms = 200;

// Milliseconds on a monotonic clock, so that a clock set back cannot lock the buttons.
qint64 monotonic_ms() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

const QString not_utf8_text = u"the answer is not valid UTF-8"_s;

// Nothing at all is no answer, to "battery?" too; what came is judged.
Verdict verdict_on(const QString& cmd, const ReadResult& read, const QString& answer) {
    if (read.bytes.isEmpty())
        return Verdict::unanswered;
    if (is_answer_accepted(cmd, answer))
        return Verdict::accepted;
    return answer.isEmpty() ? Verdict::unanswered : Verdict::refused;
}

} // namespace

// One RC-mode command, from its write to the end of its answer's read.
struct FlightSession::Flight {
    QString cmd;
    double wait = 0;
    bool show_timer = false;
    quint64 job = 0;
    std::weak_ptr<SerialLink> sent_on;
    bool moving = true; // in flight; the emergency stop clears it
    bool lost = false;  // its link went away: the news of the loss says all there is to say
    bool ended = false;
    CountdownTimer* countdown = nullptr;
};

// One run of the command list.
struct FlightSession::Run {
    quint64 number = 0;
    quint64 job = 0;
    qsizetype index = 0;
    bool active = true;            // until it ends or is stopped
    RunEnd why = RunEnd::finished; // set where it stops being active
    qsizetype ended_at = 0;        // the item it stopped at

    // Ends the run at the item it is at: nothing more goes out.
    void halt(RunEnd reason) {
        if (!std::exchange(active, false))
            return;
        why = reason;
        ended_at = index;
    }
    bool lost = false; // its link went away: the news of the loss says all there is to say
    bool ended = false;
    std::weak_ptr<SerialLink> sent_on;
    CountdownTimer* countdown = nullptr;
    QTimer* settling = nullptr;
};

FlightSession::FlightSession(CommandList& list, Timing timing, QObject* parent)
    : QObject(parent), list(list), timing(timing) {}

FlightSession::~FlightSession() = default;

bool FlightSession::open_link(const QString& port_name, OpenError* error, const PortChoice& choice) {
    if (link)
        return true;
    link = SerialLink::open(port_name, baud_rate, timing.read_timeout, error, choice.make_device, timing.write_timeout);
    if (!link)
        return false;
    link->set_out_of_step_grace(timing.out_of_step_grace);
    practice = choice.practice;
    if (practice)
        set_airborne(false);
    connect(link.get(), &SerialLink::device_lost, this, &FlightSession::on_link_lost);
    connect(link.get(), &SerialLink::late_answers_dropped, this, &FlightSession::log_late_answers);
    recent_commands.clear();
    emit connection_changed(true);
    return true;
}

void FlightSession::close_link() {
    if (!link)
        return;
    link->close();
    retire_link();
    emit connection_changed(false);
}

bool FlightSession::is_connected() const {
    return link != nullptr;
}

QString FlightSession::port_name() const {
    return link ? link->port_name() : QString();
}

bool FlightSession::is_practice() const {
    return link && practice;
}

// A closed link stays until nothing started on it is pending any more: an answer that arrived before the
// device went is still read from it. It is dropped on a later pass of the event loop, never inside one of its
// own signals.
void FlightSession::retire_link() {
    link->disconnect(this);
    retired_links.push_back(std::move(link));
    drop_retired_links_when_quiet();
}

void FlightSession::drop_retired_links_when_quiet() {
    if (unfinished > 0 || retired_links.empty())
        return;
    later([this] {
        if (unfinished == 0)
            retired_links.clear();
    });
}

// The controller went away under an open link: what flies on it ends without a word of its own, and the
// session disconnects as the operator would.
void FlightSession::on_link_lost(const QString& error, DeviceFailure kind) {
    if (!link)
        return;
    if (flight && flight->sent_on.lock() == link) {
        flight->lost = true;
        flight->moving = false;
        if (flight->countdown)
            flight->countdown->cancel();
    }
    if (run_in_progress()) {
        run->lost = true;
        stop_newest_run(RunEnd::link_lost);
    }
    later([this] { release_gone_held(); });
    link->close();
    retire_link();
    emit connection_changed(false);
    emit link_lost(error, kind);
}

quint64 FlightSession::start_job() {
    const quint64 job = ++jobs_started;
    emit job_started(job);
    return job;
}

void FlightSession::note_command_written(quint64 number, quint64 job) {
    constexpr std::size_t kept = 8;
    recent_commands.emplace_back(number, job);
    if (recent_commands.size() > kept)
        recent_commands.pop_front();
}

// What the controller sent before a command and nobody read is no answer to it: told once, with the command's job.
void FlightSession::log_late_answers(quint64 command, const QByteArray& first_line, int lines) {
    const auto sent = std::find_if(recent_commands.begin(), recent_commands.end(),
                                   [command](const auto& entry) { return entry.first == command; });
    if (sent == recent_commands.end())
        return;
    emit late_answers_dropped(sent->second, DroppedAnswers{first_line, lines});
}

void FlightSession::set_airborne(bool may_be) {
    if (std::exchange(airborne, may_be) != may_be)
        emit airborne_changed(may_be);
}

void FlightSession::note_written(const QString& cmd) {
    if (cmd.trimmed() == u"takeoff")
        set_airborne(true);
}

void FlightSession::note_answered(const QString& cmd, Verdict verdict) {
    const QString name = cmd.trimmed();
    if (verdict == Verdict::accepted && (name == u"land" || name == u"off"))
        set_airborne(false);
}

// ---- Commands held until the line is back in step ----

void FlightSession::when_in_step(std::function<bool()> gone, std::function<void()> step) {
    SerialLink* on = link.get();
    const bool was_waiting = !held.empty();
    held.push_back({on, std::move(gone), std::move(step)});
    if (!was_waiting)
        emit waiting_for_controller(true);
    on->when_in_step([self = QPointer(this), on] {
        if (self)
            self->release_held(on);
    });
}

void FlightSession::release_held(const SerialLink* on) {
    release_held_if([on](const Held& waiting) { return waiting.on == on; });
}

// A stop, the emergency stop or a lost link ends what waits at once: it is never written.
void FlightSession::release_gone_held() {
    release_held_if([](const Held& waiting) { return waiting.gone(); });
}

void FlightSession::release_held_if(const std::function<bool(const Held&)>& ready_now) {
    std::vector<Held> ready;
    std::erase_if(held, [&](Held& waiting) {
        if (!ready_now(waiting))
            return false;
        ready.push_back(std::move(waiting));
        return true;
    });
    if (ready.empty())
        return;
    if (held.empty())
        emit waiting_for_controller(false);
    for (const Held& waiting : ready)
        waiting.step();
}

void FlightSession::later(std::function<void()> step) {
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

bool FlightSession::command_in_flight() const {
    return flight && flight->moving;
}

bool FlightSession::run_in_progress() const {
    return run && run->active;
}

qsizetype FlightSession::running_index() const {
    return run_in_progress() ? run->index : -1;
}

// ---- RC mode ----

bool FlightSession::fly(const Composition& composed) {
    if (!link || command_in_flight())
        return false;
    const qint64 now = monotonic_ms();
    if (last_press_ms >= 0 && now - last_press_ms < min_press_interval_ms)
        return false;
    last_press_ms = now;

    auto flying = std::make_shared<Flight>();
    flying->cmd = composed.cmd;
    flying->wait = composed.wait;
    flying->show_timer = composed.show_timer;
    flying->sent_on = link;
    flight = flying;
    ++unfinished;
    if (composed.cmd != internal_delay_cmd && link->is_out_of_step())
        when_in_step([flying] { return !flying->moving; }, [this, flying] { write_flight(flying); });
    else
        write_flight(flying);
    return true;
}

// The command goes out at once, before anything is told or drawn.
void FlightSession::write_flight(const std::shared_ptr<Flight>& flying) {
    if (!flying->moving) { // the emergency stop, or the link lost, while it waited: it never goes out
        end_flight(flying);
        return;
    }
    const auto sent_on = flying->sent_on.lock();
    QString send_error;
    quint64 number = 0;
    const bool pause = flying->cmd == internal_delay_cmd;
    if (!pause) {
        number = sent_on ? sent_on->write_line(flying->cmd.toUtf8(), &send_error) : 0;
        if (number == 0 && send_error.isEmpty())
            send_error = sent_on ? u"write failed"_s : u"port closed"_s;
    }
    flying->job = start_job();
    if (number != 0) {
        note_command_written(number, flying->job);
        note_written(flying->cmd);
    }
    emit command_sent(flying->job, flying->cmd);
    flying->lost = !send_error.isEmpty() && sent_on && sent_on->device_failed();
    if (!send_error.isEmpty()) {
        later([this, flying, send_error] {
            if (!flying->lost)
                emit failed(send_error);
            end_flight(flying);
        });
        return;
    }

    flying->countdown = new CountdownTimer(timing.tick, this);
    connect(flying->countdown, &CountdownTimer::shown, this, [this, flying](qint64 remaining_ms) {
        if (flying->show_timer)
            emit countdown_shown(remaining_ms);
    });
    connect(flying->countdown, &CountdownTimer::finished, this, [this, flying, pause] {
        flying->countdown->deleteLater();
        flying->countdown = nullptr;
        if (pause)
            end_flight(flying);
        else
            read_flight_answer(flying); // also after an emergency stop cut the countdown short
    });
    flying->countdown->start(flying->wait);
}

void FlightSession::read_flight_answer(const std::shared_ptr<Flight>& flying) {
    const auto sent_on = flying->sent_on.lock();
    if (!sent_on) { // disconnected meanwhile and the link is gone: the read fails as a closed port's does
        judge_flight_answer(flying, {false, {}, u"port closed"_s});
        return;
    }
    sent_on->read_answer([self = QPointer(this), flying](const ReadResult& read) {
        if (self)
            self->judge_flight_answer(flying, read);
    });
}

void FlightSession::judge_flight_answer(const std::shared_ptr<Flight>& flying, const ReadResult& read) {
    if (!read.ok && (read.lost || flying->lost)) {
        end_flight(flying);
        return;
    }
    if (!read.ok) {
        emit failed(read.error);
        end_flight(flying);
        return;
    }
    const auto answer = decode_answer(read.bytes);
    if (!answer) {
        emit failed(not_utf8_text);
        emit answer_refused();
    } else {
        const Verdict verdict = verdict_on(flying->cmd, read, *answer);
        note_answered(flying->cmd, verdict);
        emit command_answered(flying->job, flying->cmd, *answer, verdict);
        if (verdict != Verdict::accepted)
            emit answer_refused();
    }
    end_flight(flying);
}

// Only the newest command hands the controls back: one that outlived an emergency stop must not end a
// command the operator started after it.
void FlightSession::end_flight(const std::shared_ptr<Flight>& flying) {
    flying->moving = false;
    if (std::exchange(flying->ended, true))
        return;
    --unfinished;
    drop_retired_links_when_quiet();
    if (flying == flight && !run_in_progress())
        emit command_ended();
}

// ---- Emergency stop ----

void FlightSession::send_emergency() {
    if (!link)
        return;
    QString error;
    const bool sent = link->write_emergency(QByteArrayLiteral("emergency"), &error);
    if (flight && flight->moving) {
        flight->moving = false;
        if (flight->countdown)
            flight->countdown->cancel();
    }
    stop_newest_run(RunEnd::emergency);
    later([this] { release_gone_held(); });
    if (sent) {
        set_airborne(false);
        emit emergency_sent();
    } else if (!link->device_failed())
        // The stop could not go out: say so where the operator looks. Whatever was running is ended all
        // the same, so no further command is sent.
        emit failed(error);
    later([this] { emit controls_released(); });
}

// ---- Runs ----

bool FlightSession::start_run() {
    if (!link || list.is_empty())
        return false;
    auto running = std::make_shared<Run>();
    running->number = ++runs_started;
    running->job = start_job();
    run = running;
    ++unfinished;
    later([this, running] { next_item(running); });
    return true;
}

void FlightSession::stop_run() {
    if (!run_in_progress())
        return;
    stop_newest_run(RunEnd::stopped);
    later([this] { release_gone_held(); });
    emit run_stopped();
}

// A stop cuts a countdown or a settling pause short; a read in progress goes on and is judged.
void FlightSession::stop_newest_run(RunEnd why) {
    if (!run_in_progress())
        return;
    run->halt(why);
    if (run->countdown)
        run->countdown->cancel();
    if (run->settling && run->settling->isActive()) {
        run->settling->stop();
        later([this, stopped = run] { item_done(stopped); });
    }
}

bool FlightSession::is_newest(const Run& running) const {
    return run && run->number == running.number;
}

void FlightSession::next_item(const std::shared_ptr<Run>& running) {
    if (!running->active || running->index >= list.size()) {
        end_run(running);
        return;
    }
    if (is_newest(*running))
        emit item_started(running->index);
    const auto item = list.item(running->index);
    if (!item) {
        end_run(running);
        return;
    }
    run_item(running, *item);
}

void FlightSession::run_item(const std::shared_ptr<Run>& running, const QueueItem& item) {
    if (item.cmd == internal_delay_cmd || !link || !link->is_out_of_step()) {
        write_item(running, item);
        return;
    }
    when_in_step([running] { return !running->active; },
                 [this, running, item] {
                     if (running->active)
                         write_item(running, item);
                     else
                         item_done(running); // stopped while it waited: it never goes out
                 });
}

void FlightSession::write_item(const std::shared_ptr<Run>& running, const QueueItem& item) {
    const bool pause = item.cmd == internal_delay_cmd;
    if (!pause) {
        if (!link) {
            // Passed over while not connected: the line lights up and goes out.
            later([this, running] { item_done(running); });
            return;
        }
        QString error;
        const quint64 number = link->write_line(item.cmd.toUtf8(), &error);
        const bool sent = number != 0;
        if (sent) {
            note_command_written(number, running->job);
            note_written(item.cmd);
        }
        if (!sent && link->device_failed()) {
            end_lost_run(running);
            return;
        }
        emit command_sent(running->job, item.cmd);
        if (!sent) {
            emit failed(error);
            later([this, running] { item_done(running); });
            return;
        }
        running->sent_on = link;
    }
    running->countdown = new CountdownTimer(timing.tick, this);
    connect(running->countdown, &CountdownTimer::shown, this, &FlightSession::countdown_shown);
    const QString cmd = item.cmd;
    connect(running->countdown, &CountdownTimer::finished, this, [this, running, pause, cmd] {
        running->countdown->deleteLater();
        running->countdown = nullptr;
        if (pause || !running->active)
            item_done(running);
        else
            read_item_answer(running, cmd);
    });
    running->countdown->start(item.wait);
}

void FlightSession::read_item_answer(const std::shared_ptr<Run>& running, const QString& cmd) {
    if (is_newest(*running))
        emit run_phase_shown(RunPhase::waiting_for_answer);
    const auto sent_on = running->sent_on.lock();
    if (!sent_on) {
        judge_item_answer(running, cmd, {false, {}, u"port closed"_s});
        return;
    }
    sent_on->read_answer([self = QPointer(this), running, cmd](const ReadResult& read) {
        if (self)
            self->judge_item_answer(running, cmd, read);
    });
}

void FlightSession::judge_item_answer(const std::shared_ptr<Run>& running, const QString& cmd, const ReadResult& read) {
    if (!read.ok && (read.lost || running->lost)) {
        end_lost_run(running);
        return;
    }
    if (!read.ok) {
        emit failed(read.error);
        item_done(running);
        return;
    }
    const auto answer = decode_answer(read.bytes);
    if (!answer) {
        // Not understood: the run ends as at a refusal.
        emit failed(not_utf8_text);
        emit item_answered(running->index, QString::fromUtf8(read.bytes).trimmed(), false);
        end_refused_run(running);
        return;
    }
    const Verdict verdict = verdict_on(cmd, read, *answer);
    note_answered(cmd, verdict);
    const bool accepted = verdict == Verdict::accepted;
    emit command_answered(running->job, cmd, *answer, verdict);
    emit item_answered(running->index, *answer, accepted);
    if (!accepted) {
        end_refused_run(running);
        return;
    }
    if (is_newest(*running))
        emit run_phase_shown(RunPhase::settling);
    settle(running);
}

// The run ends at the item the controller did not take; its line stays marked.
void FlightSession::end_refused_run(const std::shared_ptr<Run>& running) {
    running->halt(RunEnd::refused);
    if (is_newest(*running))
        emit answer_refused();
    end_run(running);
}

void FlightSession::settle(const std::shared_ptr<Run>& running) {
    if (!running->active) {
        item_done(running);
        return;
    }
    if (!running->settling) {
        running->settling = new QTimer(this);
        running->settling->setSingleShot(true);
        running->settling->setTimerType(Qt::PreciseTimer);
        connect(running->settling, &QTimer::timeout, this, [this, running] { item_done(running); });
    }
    running->settling->start(timing.tick * timing.settle_ticks);
}

void FlightSession::item_done(const std::shared_ptr<Run>& running) {
    if (is_newest(*running))
        emit item_ended(running->index);
    ++running->index;
    next_item(running);
}

// The device went away under the run: it ends there, its line put out, and the news of the loss is all the
// log says about it.
void FlightSession::end_lost_run(const std::shared_ptr<Run>& running) {
    running->lost = true;
    running->halt(RunEnd::link_lost);
    item_done(running);
}

void FlightSession::end_run(const std::shared_ptr<Run>& running) {
    running->halt(RunEnd::finished);
    if (std::exchange(running->ended, true))
        return;
    --unfinished;
    drop_retired_links_when_quiet();
    if (running->settling) {
        running->settling->deleteLater();
        running->settling = nullptr;
    }
    if (is_newest(*running))
        emit run_ended(running->why, running->ended_at);
}
