#include "app/flight_log_presenter.h"

#include "flight/flight_session.h"
#include "link/answer.h"

using namespace Qt::StringLiterals;

namespace {

// Late answers concern the last few commands on the link; the jobs that wrote them are among the last ones.
constexpr std::size_t jobs_kept = 64;

} // namespace

FlightLogPresenter::FlightLogPresenter(FlightSession& flight, std::function<const TextTable&()> language_in_use,
                                       QObject* parent)
    : QObject(parent), flight(flight), language_in_use(std::move(language_in_use)) {
    connect(&flight, &FlightSession::job_started, this, &FlightLogPresenter::note_job);
    connect(&flight, &FlightSession::command_sent, this, &FlightLogPresenter::log_sent);
    connect(&flight, &FlightSession::command_answered, this, &FlightLogPresenter::log_answer);
    connect(&flight, &FlightSession::late_answers_dropped, this, &FlightLogPresenter::log_late_answers);
    connect(&flight, &FlightSession::failed, this,
            [this](const QString& error) { emit line_logged(u"ERROR: "_s + error, LogTag::error); });
    connect(&flight, &FlightSession::emergency_sent, this,
            [this] { emit line_logged(u"EMERGENCY (Space)"_s, LogTag::error); });
    connect(&flight, &FlightSession::run_stopped, this, [this] { emit line_logged(u"Stop"_s, LogTag::error); });
    connect(&flight, &FlightSession::run_ended, this, [this](RunEnd why) {
        if (why == RunEnd::refused)
            warn_if_airborne(u"airborne_run"_s);
    });
    // After the lines that tell of the loss itself.
    connect(
        &flight, &FlightSession::link_lost, this, [this] { warn_if_airborne(u"airborne_lost"_s); },
        Qt::QueuedConnection);
}

void FlightLogPresenter::warn_if_airborne(const QString& key) {
    if (flight.may_be_airborne())
        emit line_logged(language_in_use().value(key), LogTag::error);
}

void FlightLogPresenter::note_job(quint64 job) {
    job_texts[job] = language_in_use();
    if (job_texts.size() > jobs_kept)
        job_texts.erase(job_texts.begin());
}

// A job forgotten long ago is worded in the language in use.
const TextTable& FlightLogPresenter::texts_of(quint64 job) const {
    const auto found = job_texts.find(job);
    return found == job_texts.end() ? language_in_use() : found->second;
}

void FlightLogPresenter::log_sent(quint64 job, const QString& cmd) {
    emit line_logged(texts_of(job).value(u"send"_s) + u": "_s + cmd, LogTag::send);
}

// Empty answers are not logged; one that did not come in time is, since the refusal's box does not say so.
void FlightLogPresenter::log_answer(quint64 job, const QString& cmd, const QString& answer, Verdict verdict) {
    const TextTable& d = texts_of(job);
    const QString line = answer_log_line(d.value(u"recv"_s), answer);
    if (!line.isEmpty())
        emit line_logged(line, LogTag::ok);
    if (verdict == Verdict::unanswered)
        emit line_logged(d.value(u"no_answer"_s).arg(cmd), LogTag::error);
}

void FlightLogPresenter::log_late_answers(quint64 job, const DroppedAnswers& dropped) {
    emit line_logged(late_answer_log_line(texts_of(job).value(u"late_answer"_s), dropped), LogTag::system);
}
