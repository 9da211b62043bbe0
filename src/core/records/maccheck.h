#pragma once

// One build-and-test check of a job's work on a Mac, as the runner assigns and records
// it, and the report of its result.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct MacCheck
{
    enum class State { queued, running, passed, failed, error };
    enum class Kind { merge, apple };

    struct FailingTest
    {
        QString test;
        QString message;

        bool operator==(const FailingTest &) const = default;
    };

    struct Step
    {
        QString name;
        bool passed = false;
        qint64 seconds = 0; // whole seconds the step took
        std::optional<QList<FailingTest>> failing;
        std::optional<bool> retried;
        std::optional<QString> runtime; // the simulator runtime it ran on
        std::optional<QList<QString>> buildErrors;

        bool operator==(const Step &) const = default;
    };

    // The result of one check, sent back to the runner.
    struct Report
    {
        bool passed = false;
        QList<Step> steps;
        QList<QString> failures; // names of failing tests, each once
        std::optional<QString> log;
        std::optional<QString> problem;

        bool operator==(const Report &) const = default;
    };

    QString id;
    QString job;
    QString repo;
    qint64 pr = 0;
    QString branch;
    QString base;
    QString head; // the commit to check
    qint64 round = 0;
    State state = State::queued;
    QDateTime created;
    std::optional<QDateTime> started;
    std::optional<QDateTime> finished;
    std::optional<QString> mac; // the Mac that took the check
    std::optional<QList<Step>> steps;
    std::optional<QList<QString>> failures;
    std::optional<QString> checkRun;
    std::optional<QString> comment;
    std::optional<QString> postError;
    std::optional<QString> problem; // why the check did not run
    std::optional<bool> handedOff; // the agent's round for the check pushed no new commit
    std::optional<qint64> tries;
    std::optional<bool> transient;
    std::optional<Kind> kind; // absent reads as a merge check
    std::optional<QDateTime> finalCheck;
    std::optional<QDateTime> agentAsked;

    bool operator==(const MacCheck &) const = default;
};

template<>
struct EnumNames<MacCheck::State>
{
    static constexpr EnumEntry<MacCheck::State> entries[] = {
        {MacCheck::State::queued, "queued"}, {MacCheck::State::running, "running"}, {MacCheck::State::passed, "passed"},
        {MacCheck::State::failed, "failed"}, {MacCheck::State::error, "error"},
    };
};

template<>
struct EnumNames<MacCheck::Kind>
{
    static constexpr EnumEntry<MacCheck::Kind> entries[] = {
        {MacCheck::Kind::merge, "merge"},
        {MacCheck::Kind::apple, "apple"},
    };
};

void decodeJson(const QJsonValue &json, MacCheck::FailingTest &value);
void decodeJson(const JsonView &json, MacCheck::FailingTest &value);
QJsonValue encodeJson(const MacCheck::FailingTest &value);
void decodeJson(const QJsonValue &json, MacCheck::Step &value);
void decodeJson(const JsonView &json, MacCheck::Step &value);
QJsonValue encodeJson(const MacCheck::Step &value);
void decodeJson(const QJsonValue &json, MacCheck::Report &value);
void decodeJson(const JsonView &json, MacCheck::Report &value);
QJsonValue encodeJson(const MacCheck::Report &value);
void decodeJson(const QJsonValue &json, MacCheck &value);
void decodeJson(const JsonView &json, MacCheck &value);
QJsonValue encodeJson(const MacCheck &value);

} // namespace talvo
