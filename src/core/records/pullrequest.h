/*
 * Holds two plain value records, the state of a pull request and one pipeline stage, together with
 * the JSON spelling of their enums. The EnumNames specialisations pair each enumerator with its
 * text, and the decodeJson and encodeJson overloads carry whole records from and to JSON.
 */
#pragma once

// The GitHub state of a job's pull request, and one stage of a job's pipeline.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct PullRequestStatus
{
    enum class State { open, closed, merged };
    enum class Review { waiting, changesRequested, approved }; // GitHub's review decision

    State state = State::open;
    // Empty means that no decision is recorded, which is not the same as waiting, where a review
    // is required.
    std::optional<Review> reviewDecision;
    QString base;
    std::optional<QDateTime> mergedAt;
    QDateTime checkedAt;
    std::optional<QString> head;

    // Compares checkedAt too, so two statuses that differ only in the time of the check are
    // unequal.
    bool operator==(const PullRequestStatus &) const = default;
};

struct JobStage
{
    // In pipeline order.
    enum class ID { prepare, work, check, publish, review, cloud, merged };
    enum class State { done, current, upcoming, failed, skipped };

    ID id = ID::prepare;
    QString title;
    // A default-constructed stage is therefore an upcoming prepare stage with no detail or reason.
    State state = State::upcoming;
    std::optional<QString> detail;
    std::optional<QString> reason; // why the stage failed or was cut short

    bool operator==(const JobStage &) const = default;
};

template<>
struct EnumNames<PullRequestStatus::State>
{
    // The upper-case texts are GitHub's own spelling, so an enumerator can be renamed but its text
    // can't change with it.
    static constexpr EnumEntry<PullRequestStatus::State> entries[] = {
        {PullRequestStatus::State::open, "OPEN"},
        {PullRequestStatus::State::closed, "CLOSED"},
        {PullRequestStatus::State::merged, "MERGED"},
    };
};

template<>
struct EnumNames<PullRequestStatus::Review>
{
    // Name and text differ most for waiting, which stands for "REVIEW_REQUIRED".
    static constexpr EnumEntry<PullRequestStatus::Review> entries[] = {
        {PullRequestStatus::Review::waiting, "REVIEW_REQUIRED"},
        {PullRequestStatus::Review::changesRequested, "CHANGES_REQUESTED"},
        {PullRequestStatus::Review::approved, "APPROVED"},
    };
};

template<>
struct EnumNames<JobStage::ID>
{
    // Unlike the GitHub enums above, stage ids are spelled exactly like their enumerators.
    static constexpr EnumEntry<JobStage::ID> entries[] = {
        {JobStage::ID::prepare, "prepare"}, {JobStage::ID::work, "work"},     {JobStage::ID::check, "check"},
        {JobStage::ID::publish, "publish"}, {JobStage::ID::review, "review"}, {JobStage::ID::cloud, "cloud"},
        {JobStage::ID::merged, "merged"},
    };
};

template<>
struct EnumNames<JobStage::State>
{
    static constexpr EnumEntry<JobStage::State> entries[] = {
        {JobStage::State::done, "done"},         {JobStage::State::current, "current"},
        {JobStage::State::upcoming, "upcoming"}, {JobStage::State::failed, "failed"},
        {JobStage::State::skipped, "skipped"},
    };
};

void decodeJson(const QJsonValue &json, PullRequestStatus &value);
void decodeJson(const JsonView &json, PullRequestStatus &value);
QJsonValue encodeJson(const PullRequestStatus &value);
void decodeJson(const QJsonValue &json, JobStage &value);
void decodeJson(const JsonView &json, JobStage &value);
QJsonValue encodeJson(const JobStage &value);

} // namespace talvo
