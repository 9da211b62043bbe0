#pragma once

// The runner's answer to a message the user sent: a question back, a reply with the jobs
// it started, or neither, and the conversation the message went into.

#include "core/records/coding/jsonview.h"
#include "core/records/job.h"
#include "core/records/plan.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

class QJsonValue;

namespace talvo {

struct PlanResult
{
    // The assistant says `said` and asks the question.
    struct Asking
    {
        QString said;
        Question question;
        bool operator==(const Asking &) const = default;
    };

    // The assistant replies; `started` lists the jobs the message started, possibly none.
    struct Reply
    {
        QString text;
        QList<Job> started;
        bool operator==(const Reply &) const = default;
    };

    // The runner gave a kind the application does not know.
    struct None
    {
        bool operator==(const None &) const = default;
    };

    std::variant<Asking, Reply, None> value = None{};

    const Asking *asking() const { return std::get_if<Asking>(&value); }
    const Reply *reply() const { return std::get_if<Reply>(&value); }

    bool operator==(const PlanResult &) const = default;
};

struct PlannedTurn
{
    PlanResult result;
    std::optional<QString> conversation; // read leniently: a value that is not text is absent
    bool operator==(const PlannedTurn &) const = default;
};

void decodeJson(const QJsonValue &json, PlanResult &value);
void decodeJson(const JsonView &json, PlanResult &value);
void decodeJson(const QJsonValue &json, PlannedTurn &value);
void decodeJson(const JsonView &json, PlannedTurn &value);

} // namespace talvo
