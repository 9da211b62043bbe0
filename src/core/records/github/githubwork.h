#pragma once

// The runner's snapshot of the user's GitHub to-do lists: pull requests waiting for the
// user's review, issues assigned to the user and the user's own open pull requests.
// Read leniently: a bad item is dropped, a bad date, count or board reads as absent.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class QJsonValue;

namespace talvo {

struct GitHubWork
{
    struct Item
    {
        enum class List { reviews, assigned, mine };

        // The item's place on a GitHub project board.
        struct Board
        {
            std::optional<QString> project;
            std::optional<QString> column;
            bool operator==(const Board &) const = default;
        };

        QString id; // opaque: the item's identity and its path segment
        List list = List::reviews;
        QString repo;
        qint64 number = 0;
        QString title;
        QString url;
        std::optional<QString> author;
        std::optional<QDateTime> updated;
        bool draft = false;
        std::optional<QString> reviewDecision; // "APPROVED", "CHANGES_REQUESTED", "REVIEW_REQUIRED"
        std::optional<QString> checks; // "SUCCESS", "FAILURE", "ERROR", "PENDING", "EXPECTED"
        bool fork = false;
        bool known = true; // the repository is one the runner works in
        std::optional<QString> job;
        std::optional<Board> board;
        std::optional<QString> milestone;
        bool operator==(const Item &) const = default;
    };

    // The outcome of asking the runner for GitHub work.
    struct Answer;

    bool signedIn = false;
    std::optional<QString> login;
    QList<Item> items; // reviews, then assigned, then mine, each in the order received
    std::optional<QString> error;
    std::optional<QDateTime> checkedAt;
    QMap<Item::List, qint64> counts; // a list without a number has no entry

    // The snapshot to keep when `answer` arrives while `current` is shown: an older
    // snapshot never replaces a newer one.
    static std::optional<GitHubWork> newer(const Answer &answer, const std::optional<GitHubWork> &current);

    bool operator==(const GitHubWork &) const = default;
};

struct GitHubWork::Answer
{
    // The runner answered: take this snapshot (none: it has no GitHub work to offer).
    static Answer feed(std::optional<GitHubWork> work) { return {false, std::move(work)}; }
    // The question failed otherwise: keep what is shown.
    static Answer keep() { return {true, std::nullopt}; }

    bool keeps = false;
    std::optional<GitHubWork> work;

    bool operator==(const Answer &other) const { return keeps == other.keeps && (keeps || work == other.work); }
};

template<>
struct EnumNames<GitHubWork::Item::List>
{
    using List = GitHubWork::Item::List;
    static constexpr EnumEntry<List> entries[] = {
        {List::reviews, "reviews"}, {List::assigned, "assigned"}, {List::mine, "mine"}};
};

void decodeJson(const QJsonValue &json, GitHubWork::Item::Board &value);
void decodeJson(const JsonView &json, GitHubWork::Item::Board &value);
void decodeJson(const QJsonValue &json, GitHubWork::Item &value);
void decodeJson(const JsonView &json, GitHubWork::Item &value);
void decodeJson(const QJsonValue &json, GitHubWork &value);
void decodeJson(const JsonView &json, GitHubWork &value);

} // namespace talvo
