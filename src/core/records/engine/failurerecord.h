#pragma once

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace talvo {

// A study of one failure: what happened, the kind of cause, the proposed fix and the
// signature by which the same failure is recognised again.
struct PostMortem
{
    enum class Cause {
        talvoBug,
        environment,
        agentMistake,
        accountLimit,
        flakyTest,
        feedbackNotConverging,
        outsideService
    };

    struct Fix
    {
        QList<QString> files; // paths of the files to change
        QString change;
        bool operator==(const Fix &) const = default;
    };

    // The known GitHub issue or pull request that a failure repeats.
    struct SameAs
    {
        enum class Kind { issue, pullRequest };
        Kind kind = Kind::issue;
        qint64 number = 0;
        bool operator==(const SameAs &) const = default;
    };

    QString happened;
    Cause cause = Cause::talvoBug;
    bool talvoCouldHandle = false; // whether the engine itself could have handled it
    Fix fix;
    QString signature;
    QString by; // who or what wrote it
    QDateTime date = QDateTime::currentDateTimeUtc();
    std::optional<SameAs> sameAs;

    bool operator==(const PostMortem &) const = default;
};

// One failure that the engine noticed, with the evidence gathered at the time and, once
// studied, its post-mortem and the GitHub issue and fix that follow it.
struct FailureRecord
{
    enum class Trigger {
        failed,
        interrupted,
        limit,
        reviewCap,
        noVerdict,
        noReviewer,
        checkError,
        unnamedFailure,
        publishError,
        mergeError,
        flakyTest,
        stuck,
        brainFallback,
        handMerge,
        outsideCommit,
    };

    // Unlike the other records, evidence always writes its three optional keys, as null when absent.
    struct Evidence
    {
        QString summary;
        QString step; // the job's step at the time
        std::optional<QString> check; // the check's output
        QList<QString> reviews;
        QList<QString> log;
        std::optional<QString> worktree;
        std::optional<QString> source; // the source revision
        bool operator==(const Evidence &) const = default;
    };

    QString id;
    Trigger trigger = Trigger::failed;
    QDateTime date;
    std::optional<QString> job;
    std::optional<QString> repo;
    QString title;
    QString what;
    std::optional<qint64> rounds;
    Evidence evidence;
    std::optional<PostMortem> postMortem;
    std::optional<QString> studyError;
    std::optional<qint64> tries;
    std::optional<bool> acted;
    std::optional<QString> issue;
    std::optional<QString> issueError;
    std::optional<QString> fix;
    std::optional<QString> fixedBy;
    std::optional<QDateTime> fixedAt;

    bool operator==(const FailureRecord &) const = default;
};

template<>
struct EnumNames<FailureRecord::Trigger>
{
    using T = FailureRecord::Trigger;
    static constexpr EnumEntry<T> entries[] = {
        {T::failed, "failed"},
        {T::interrupted, "interrupted"},
        {T::limit, "limit"},
        {T::reviewCap, "reviewCap"},
        {T::noVerdict, "noVerdict"},
        {T::noReviewer, "noReviewer"},
        {T::checkError, "checkError"},
        {T::unnamedFailure, "unnamedFailure"},
        {T::publishError, "publishError"},
        {T::mergeError, "mergeError"},
        {T::flakyTest, "flakyTest"},
        {T::stuck, "stuck"},
        {T::brainFallback, "brainFallback"},
        {T::handMerge, "handMerge"},
        {T::outsideCommit, "outsideCommit"},
    };
};

template<>
struct EnumNames<PostMortem::Cause>
{
    using C = PostMortem::Cause;
    static constexpr EnumEntry<C> entries[] = {
        {C::talvoBug, "talvo-bug"},
        {C::environment, "environment"},
        {C::agentMistake, "agent-mistake"},
        {C::accountLimit, "account-limit"},
        {C::flakyTest, "flaky-test"},
        {C::feedbackNotConverging, "feedback-not-converging"},
        {C::outsideService, "outside-service"},
    };
};

template<>
struct EnumNames<PostMortem::SameAs::Kind>
{
    using K = PostMortem::SameAs::Kind;
    static constexpr EnumEntry<K> entries[] = {{K::issue, "issue"}, {K::pullRequest, "pull-request"}};
};

void decodeJson(const QJsonValue &json, PostMortem::Fix &value);
void decodeJson(const JsonView &json, PostMortem::Fix &value);
QJsonValue encodeJson(const PostMortem::Fix &value);
void decodeJson(const QJsonValue &json, PostMortem::SameAs &value);
void decodeJson(const JsonView &json, PostMortem::SameAs &value);
QJsonValue encodeJson(const PostMortem::SameAs &value);
void decodeJson(const QJsonValue &json, PostMortem &value);
void decodeJson(const JsonView &json, PostMortem &value);
QJsonValue encodeJson(const PostMortem &value);
void decodeJson(const QJsonValue &json, FailureRecord::Evidence &value);
void decodeJson(const JsonView &json, FailureRecord::Evidence &value);
QJsonValue encodeJson(const FailureRecord::Evidence &value);
void decodeJson(const QJsonValue &json, FailureRecord &value);
void decodeJson(const JsonView &json, FailureRecord &value);
QJsonValue encodeJson(const FailureRecord &value);

} // namespace talvo
