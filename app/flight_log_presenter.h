#pragma once

#include "i18n/language_table.h"
#include "window/log_line.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>

class FlightSession;
enum class Verdict;
struct DroppedAnswers;

// The activity log's lines for what the flight session tells: the commands sent, their answers and verdicts,
// late answers, failures, the emergency stop and the run button's stop, and a drone that may still be in the air
// after a run the controller ended or a lost link, with what to do. A command's lines are worded in the
// language in use when its job (the RC-mode press or the run) started, whatever the operator chose since.
class FlightLogPresenter : public QObject {
    Q_OBJECT

public:
    // language_in_use gives the texts of the language the window shows now.
    FlightLogPresenter(FlightSession& flight, std::function<const TextTable&()> language_in_use,
                       QObject* parent = nullptr);

signals:
    void line_logged(const QString& message, LogTag tag);

private:
    void note_job(quint64 job);
    const TextTable& texts_of(quint64 job) const;
    void log_sent(quint64 job, const QString& cmd);
    void log_answer(quint64 job, const QString& cmd, const QString& answer, Verdict verdict);
    void log_late_answers(quint64 job, const DroppedAnswers& dropped);
    void warn_if_airborne(const QString& key);

    const FlightSession& flight;
    std::function<const TextTable&()> language_in_use;
    std::map<quint64, TextTable> job_texts; // the language each of the last jobs started in
};
