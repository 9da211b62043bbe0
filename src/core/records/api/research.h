#pragma once

// The report of a research job, the issues it proposes, and the call that files one.

#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct ResearchProposal
{
    qint64 index = 0; // the proposal's number within its report, and its path component
    QString repo;
    QString title;
    QString body;
    QList<QString> labels;
    std::optional<QString> filed; // the issue's web address once filed
    std::optional<QDateTime> filedAt;
    bool operator==(const ResearchProposal &) const = default;
};

struct ResearchDocument
{
    QString job;
    QString commit;
    QString markdown;
    QList<ResearchProposal> proposals;
    bool operator==(const ResearchDocument &) const = default;
};

// Sent to file one proposal: `start` also starts a job on the new issue.
struct FileProposalBody
{
    bool start = false;
};

struct FileProposalResult
{
    QString issue;
    std::optional<QString> jobId;
    bool operator==(const FileProposalResult &) const = default;
};

void decodeJson(const QJsonValue &json, ResearchProposal &value);
void decodeJson(const JsonView &json, ResearchProposal &value);
QJsonValue encodeJson(const ResearchProposal &value);
void decodeJson(const QJsonValue &json, ResearchDocument &value);
void decodeJson(const JsonView &json, ResearchDocument &value);
QJsonValue encodeJson(const ResearchDocument &value);
QJsonValue encodeJson(const FileProposalBody &value);
void decodeJson(const QJsonValue &json, FileProposalResult &value);
void decodeJson(const JsonView &json, FileProposalResult &value);

} // namespace talvo
