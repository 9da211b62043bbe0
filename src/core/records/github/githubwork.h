#pragma once

// The runner's snapshot of the user's GitHub to-do lists: pull requests waiting for the
// user's review, issues assigned to the user and the user's own open pull requests.
// Read leniently: a bad item is dropped, a bad date, count or board reads as absent.

#include "core/records/coding/enumnames.h"
#include "core/records/coding/jsonview.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class QJsonValue;

namespace talvo {

struct WorkType;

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

        // The texts of the item's card; their rules live in githubtexts.cpp.
        std::optional<QString> action() const; // the start button's title; none: it can't be started here
        QString hint() const;
        QString why() const; // why it is listed
        std::optional<QString> blocker() const; // why it can't be started yet
        std::optional<QString> pullRequestStatus() const; // "Approved, checks passed."
        QString repoName() const; // the repository's short name
        std::optional<QString> boardColumn() const; // its one-line board column
        // What its card reads as: "alice, #12 Fix the login, In review, Start it?".
        QString spokenLabel() const;
    };

    // The items of one board column, in the board's order; see columnsFor().
    struct Column;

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

    // The kind's items that can still be started (no job, not put off), newest update first.
    // Only the review (reviews and mine) and issues (assigned) kinds have any.
    QList<Item> itemsFor(const WorkType &kind, const QSet<QString> &later) const;
    // Those items grouped by board column, in the board's order.
    QList<Column> columnsFor(const WorkType &kind, const QSet<QString> &later) const;
    // A sentence for each of the kind's lists that the runner cut short.
    QStringList notesFor(const WorkType &kind) const;

    // Text from GitHub as one line: control, format and separator characters become spaces,
    // runs of spaces one, and past 200 characters it is cut to 199 and "…".
    static QString oneLine(const QString &text);
    // The link to open for an item's url: https on GitHub's own web host only, with no user,
    // password or port; none otherwise.
    static std::optional<QUrl> webURL(const QString &text);

    bool operator==(const GitHubWork &) const = default;
};

struct GitHubWork::Column
{
    std::optional<QString> name; // none: the items not on a board
    std::optional<QString> project; // none when there is no name or the board has no project
    QList<Item> items;

    QString id() const; // the project, U+001F, the name
    // 0 to 3 for "in progress", "in review", "todo", "backlog"; 4 for another name; 5 for none.
    static int position(const std::optional<QString> &name);
    // The board's order: by position, then lower-cased name, then project, each compared by
    // code point after canonical composition.
    static bool precedes(const Column &first, const Column &second);

    bool operator==(const Column &) const = default;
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
