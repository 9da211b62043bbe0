#pragma once

// One review of a job's work, as the runner records it on the job.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct Review
{
    enum class Verdict { approved, changesRequested };

    Verdict verdict = Verdict::approved;
    QString job;
    QString agent;
    QString account;
    std::optional<bool> sameAccount; // whether it reviewed on the account the work ran on
    qint64 round = 1; // counted from 1
    std::optional<qint64> policyVersion;
    QDateTime date;
    std::optional<QString> checkRun;
    std::optional<QString> comment;
    std::optional<QString> postError;
    std::optional<QString> branch;
    std::optional<QList<QString>> blocking;
    std::optional<QList<QString>> blockedBefore;
    std::optional<bool> repeated; // a blocker asked for before came back
    std::optional<bool> cameBack;
    std::optional<QList<QString>> followUps;
    std::optional<QString> followUpIssue;
    std::optional<bool> applying;

    bool operator==(const Review &) const = default;
};

template<>
struct EnumNames<Review::Verdict>
{
    static constexpr EnumEntry<Review::Verdict> entries[] = {
        {Review::Verdict::approved, "approved"},
        {Review::Verdict::changesRequested, "changesRequested"},
    };
};

void decodeJson(const QJsonValue &json, Review &value);
void decodeJson(const JsonView &json, Review &value);
QJsonValue encodeJson(const Review &value);

} // namespace talvo
