/*
 * Models a decision as a tag with optional parts: Plan::action says what to do, and the other
 * members carry the data for it. The types don't tie an action to its parts, so readers must check
 * that an optional is present before using it. The EnumNames specialisations give the JSON text of
 * each enum value, and the functions at the end convert each record.
 */
#pragma once

// The assistant's structured decision about one thing the user said, with the records it
// holds. Its kind, complexity and question also travel inside every job.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"
#include "core/records/permission.h"
#include "core/records/startcondition.h"

#include <QList>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct Plan
{
    // The raw values are snake case, unlike the records' keys.
    enum class Action {
        dispatch,
        askUser,
        replyOnly,
        stopAgent,
        moveJob,
        ignore,
        answerPermission,
        setMode,
        readJob,
        setSetting,
        retryJob,
        dismissJob,
        answerInbox,
        startNow,
        messageJob,
        fixFailure,
        askReviewAgain,
        research,
    };

    // Any text outside these reads as investigate: the runner may add kinds.
    enum class Kind { review, fix, build, test, investigate, research };

    // Has no fallback in its EnumNames, unlike Kind, so an unknown text isn't mapped to routine
    // there.
    enum class Complexity { routine, complex };

    enum class LookupTool { searchCode, listFiles, readFile, gitLog, viewIssue, viewPR, fetchURL };

    // Its encoding writes every key, null for an absent one; `Question` below does not.
    struct Question
    {
        QString text;
        QList<QString> options;
        std::optional<QList<QString>> details; // one explanation per option, when given
        // The type doesn't keep this within options; check the range, negative numbers included,
        // before indexing.
        std::optional<qint64> recommended; // an index into options
        std::optional<QString> plan;

        bool operator==(const Question &) const = default;
    };

    // One job to start.
    struct Dispatch
    {
        QString agent;
        QString account;
        QString repo;
        std::optional<QString> baseBranch;
        // These three numbers are independent optionals, so the type allows several at once or
        // none.
        std::optional<qint64> pr;
        std::optional<qint64> issue;
        std::optional<qint64> epic;
        // The same value as the fallback in EnumNames, so a dispatch made by default and one read
        // with an unknown kind agree.
        Kind kind = Kind::investigate;
        std::optional<QString> title;
        QString task;
        QList<QString> inputs;
        qint64 rounds = 0;
        std::optional<QString> check;
        Complexity complexity = Complexity::routine;
        // No list and an empty list are different values here and compare unequal; the same holds
        // for reads.
        std::optional<QList<StartCondition>> startWhen;
        std::optional<PermissionMode> mode; // any unknown text reads as ask
        std::optional<QList<QString>> reads;

        // Compares member by member, so StartCondition must keep an equality of its own or this
        // one is deleted.
        bool operator==(const Dispatch &) const = default;
    };

    // Unlike MoveTarget, which has the same three as optionals, a move can't mark one as absent;
    // an empty text is the nearest it has.
    struct Move
    {
        QString agent;
        QString account;
        QString model;

        bool operator==(const Move &) const = default;
    };

    // A change of the runner's agent settings; every key may be missing.
    struct Setting
    {
        std::optional<QString> agent;
        std::optional<QString> model;
        std::optional<QString> effort;
        std::optional<QString> complexEffort;
        // Absent and 0 are different: 0 is a number that was given.
        std::optional<qint64> maxRunning;
        std::optional<QString> account;
        std::optional<bool> lift;

        bool operator==(const Setting &) const = default;
    };

    // One lookup in a repository or on the web.
    struct Lookup
    {
        LookupTool tool = LookupTool::searchCode;
        std::optional<QString> repo;
        std::optional<QString> ref;
        std::optional<QString> query;
        std::optional<QString> path;
        // Either end may be given without the other, and the type doesn't hold startLine at or
        // below endLine.
        std::optional<qint64> startLine;
        std::optional<qint64> endLine;
        std::optional<qint64> number;
        std::optional<QString> url;

        bool operator==(const Lookup &) const = default;
    };

    // A plan made by default is replyOnly with an empty reply and no dispatches, so it asks for no
    // work on jobs.
    Action action = Action::replyOnly;
    QString reply;
    // A plain list can't tell "none given" from "empty", whereas jobs and lookups can.
    QList<Dispatch> dispatches;
    // This is the nested type, not the outer Question, so its absent fields are written as null
    // inside a plan.
    std::optional<Question> question;
    std::optional<QList<QString>> jobs;
    // Has three states. An optional holding false still counts as true in a condition, so test the
    // value as well as its presence; lift in Setting is alike.
    std::optional<bool> all;
    std::optional<Move> move;
    std::optional<PermissionDecision> decision;
    std::optional<QString> message;
    std::optional<PermissionMode> mode; // any unknown text reads as ask
    std::optional<Setting> setting;
    std::optional<QString> item;
    std::optional<qint64> option;
    std::optional<QString> answer;
    std::optional<QList<Lookup>> lookups;
    std::optional<QString> details;

    bool operator==(const Plan &) const = default;
};

// The runner's question in its API answers: the same fields and comparison as
// `Plan::Question`, but absent fields are left out when encoding.
struct Question : Plan::Question
{
    bool operator==(const Question &) const = default;
};

// Every new action needs an entry here to have a JSON text. The text is written by hand, not
// derived: moveJob is "move_job".
template<>
struct EnumNames<Plan::Action>
{
    static constexpr EnumEntry<Plan::Action> entries[] = {
        {Plan::Action::dispatch, "dispatch"},
        {Plan::Action::askUser, "ask_user"},
        {Plan::Action::replyOnly, "reply_only"},
        {Plan::Action::stopAgent, "stop_agent"},
        {Plan::Action::moveJob, "move_job"},
        {Plan::Action::ignore, "ignore"},
        {Plan::Action::answerPermission, "answer_permission"},
        {Plan::Action::setMode, "set_mode"},
        {Plan::Action::readJob, "read_job"},
        {Plan::Action::setSetting, "set_setting"},
        {Plan::Action::retryJob, "retry_job"},
        {Plan::Action::dismissJob, "dismiss_job"},
        {Plan::Action::answerInbox, "answer_inbox"},
        {Plan::Action::startNow, "start_now"},
        {Plan::Action::messageJob, "message_job"},
        {Plan::Action::fixFailure, "fix_failure"},
        {Plan::Action::askReviewAgain, "ask_review_again"},
        {Plan::Action::research, "research"},
    };
};

template<>
struct EnumNames<Plan::Kind>
{
    static constexpr EnumEntry<Plan::Kind> entries[] = {
        {Plan::Kind::review, "review"},
        {Plan::Kind::fix, "fix"},
        {Plan::Kind::build, "build"},
        {Plan::Kind::test, "test"},
        {Plan::Kind::investigate, "investigate"},
        {Plan::Kind::research, "research"},
    };
    // The fallback loses the unknown text: a kind "refactor" read as investigate is later written
    // as "investigate".
    static constexpr Plan::Kind fallback = Plan::Kind::investigate;
};

template<>
struct EnumNames<Plan::Complexity>
{
    static constexpr EnumEntry<Plan::Complexity> entries[] = {
        {Plan::Complexity::routine, "routine"},
        {Plan::Complexity::complex, "complex"},
    };
};

template<>
struct EnumNames<Plan::LookupTool>
{
    // "view_pr" and "fetch_url" keep their abbreviations in one piece, so splitting the names at
    // each capital wouldn't give these texts.
    static constexpr EnumEntry<Plan::LookupTool> entries[] = {
        {Plan::LookupTool::searchCode, "search_code"}, {Plan::LookupTool::listFiles, "list_files"},
        {Plan::LookupTool::readFile, "read_file"},     {Plan::LookupTool::gitLog, "git_log"},
        {Plan::LookupTool::viewIssue, "view_issue"},   {Plan::LookupTool::viewPR, "view_pr"},
        {Plan::LookupTool::fetchURL, "fetch_url"},
    };
};

// Plan and Plan::Dispatch have no JsonView overload of their own here, as their mode is looked up
// in a QJsonObject.
void decodeJson(const QJsonValue &json, Plan &value);
QJsonValue encodeJson(const Plan &value);
void decodeJson(const QJsonValue &json, Plan::Question &value);
void decodeJson(const JsonView &json, Plan::Question &value);
QJsonValue encodeJson(const Plan::Question &value);
void decodeJson(const QJsonValue &json, Plan::Dispatch &value);
QJsonValue encodeJson(const Plan::Dispatch &value);
void decodeJson(const QJsonValue &json, Plan::Move &value);
void decodeJson(const JsonView &json, Plan::Move &value);
QJsonValue encodeJson(const Plan::Move &value);
void decodeJson(const QJsonValue &json, Plan::Setting &value);
void decodeJson(const JsonView &json, Plan::Setting &value);
QJsonValue encodeJson(const Plan::Setting &value);
void decodeJson(const QJsonValue &json, Plan::Lookup &value);
void decodeJson(const JsonView &json, Plan::Lookup &value);
QJsonValue encodeJson(const Plan::Lookup &value);
void decodeJson(const QJsonValue &json, Question &value);
void decodeJson(const JsonView &json, Question &value);
// The static type picks the overload: a Question passed on as a Plan::Question is encoded with
// nulls for its absent fields.
QJsonValue encodeJson(const Question &value);

} // namespace talvo
