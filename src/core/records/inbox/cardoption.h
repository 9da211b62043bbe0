#pragma once

// The answer options of every decision card (a runner question, a tool permission, an
// inbox item), which of them is recommended or destructive, and what a key press on a
// card does.

#include "core/records/api/runnerpermission.h"
#include "core/records/inbox/inboxwords.h"
#include "core/records/plan.h"

#include <QList>
#include <QString>

#include <optional>

namespace talvo {

struct CardOption
{
    enum class Role { plain, destructive };

    // What an inbox item's card is made from.
    struct InboxCard
    {
        QList<QString> options; // the item's option texts
        QString kind; // "confirm", "question", "permission", …
        std::optional<Plan::Question> question; // pending question of the item's job
        std::optional<RunnerPermission> permission; // pending permission of the item's job
        std::optional<InboxWords> words;
        std::optional<QList<QString>> details; // one per option text, when given
        std::optional<QString> title;
    };

    QString label;
    QString answer; // sent when the option is chosen
    std::optional<QString> detail;
    bool recommended = false; // shown first
    Role role = Role::plain;
    // What choosing it does, in words a screen reader reads with it where no detail says so.
    std::optional<QString> does;

    // Whether Return may take the option without the user picking it: never a destructive
    // one, nor one that denies, dismisses or stops.
    bool isSafeDefault() const;

    // The option Return takes: the first recommended one that is a safe default.
    static std::optional<CardOption> defaultChoice(const QList<CardOption> &options);

    static QList<CardOption> inboxOptions(const InboxCard &card);

    // A card shows at most this many options.
    static constexpr qsizetype maximumCount = 4;

    bool operator==(const CardOption &) const = default;
};

// One option per choice, the recommended one first, at most four.
QList<CardOption> optionsFromChoices(const QList<QString> &choices, std::optional<qint64> recommended);
// The same, recommending the first choice equal to `recommendedText`.
QList<CardOption> optionsFromChoicesByText(const QList<QString> &choices,
                                           const std::optional<QString> &recommendedText);

// A runner question's options, each with its own detail when the details match the choices.
QList<CardOption> cardOptions(const Plan::Question &question);
// "Allow once", "Always allow" when a rule can be saved, "Deny"; or only "Don't answer"
// for a question.
QList<CardOption> cardOptions(const RunnerPermission &permission);

// What a key pressed on a decision card does.
struct DecisionKey
{
    struct Action
    {
        enum class Kind { option, words, later, none };

        Kind kind = Kind::none;
        std::optional<CardOption> option; // for `option`
        QString words; // for `words`

        static Action choose(CardOption option) { return {Kind::option, std::move(option), {}}; }
        static Action send(QString words) { return {Kind::words, std::nullopt, std::move(words)}; }
        static Action later() { return {Kind::later, std::nullopt, {}}; }
        static Action none() { return {}; }

        bool operator==(const Action &) const = default;
    };

    // `key` is "return", "escape" or the characters the key produced; `typed` is the text
    // typed in the card.
    static Action action(const QString &key, const QList<CardOption> &options, const QString &typed, bool busy);
};

} // namespace talvo
