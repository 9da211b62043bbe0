/*
 * Builds the list of answers a decision card offers and turns a key press on that card into an
 * action. Choices from a question or an inbox item pass through one path that moves the
 * recommended option to the front and cuts the list to CardOption::maximumCount; confirm cards and
 * tool permissions build their lists separately. The builders set `recommended` and `role`, and
 * DecisionKey::action reads them back through defaultChoice to decide what Return takes. Digits
 * address the same list by place, so pass it in the order shown.
 */
#include "core/records/inbox/cardoption.h"

#include "core/records/characters.h"

#include <QHash>

namespace talvo {

namespace {

// The longest answer a card sends in the user's own words.
constexpr qsizetype maximumWords = 2000;

// Gives blank text the same result as absent text, so callers need only one test before using it
// as a detail.
std::optional<QString> usable(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The detail of "Always allow": the runner's own wording, else one of ours, and the rule
// it saves whenever that wording does not show it. None when no rule can be saved.
std::optional<QString> alwaysDetail(const RunnerPermission &permission)
{
    const auto rule = usable(permission.rule.value_or(QString()));
    if (!rule)
        return std::nullopt;
    // The fallback wording already holds the rule, so only the runner's own wording can need the
    // addition. With rule "git status", the wording "Always allow git" becomes "Always allow git ·
    // git status".
    QString detail = permission.always.value_or(QStringLiteral("Always allow ") + *rule);
    if (!detail.contains(*rule))
        detail += QStringLiteral(" \u00b7 ") + *rule;
    return detail;
}

CardOption option(const QString &label, const QString &answer, bool recommended = false,
                  CardOption::Role role = CardOption::Role::plain, std::optional<QString> detail = std::nullopt)
{
    // Filled by position, so this depends on the order of the first five fields of CardOption.
    // `does` stays empty here, and callers set it afterwards.
    return CardOption{label, answer, std::move(detail), recommended, role};
}

// What a permission's answers do, said with them: the card's own words say only "Allow once".
const QString allowsOnce = QStringLiteral("Lets the agent do this one time; it asks again next time");
const QString refuses = QStringLiteral("Refuses it; the agent is told no");

// Drops options from the end, so a recommended option must already be at the front when this runs.
void keepAtMost(QList<CardOption> &options)
{
    if (options.size() > CardOption::maximumCount)
        options.resize(CardOption::maximumCount);
}

// Keeps the card's own order and recommends nothing, so Return with no typed text chooses nothing
// on a confirm card.
QList<CardOption> confirmOptions(const CardOption::InboxCard &card)
{
    // Details belong to options by position, so a list of another length is ignored as a whole.
    // This check also keeps `at(i)` below in range.
    const bool useDetails = card.details && card.details->size() == card.options.size();
    QList<CardOption> options;
    for (qsizetype i = 0; i < card.options.size(); ++i) {
        const QString &text = card.options[i];
        std::optional<QString> detail;
        // "Confirm" takes the title even when the details hold an entry for it; a blank title
        // leaves it without a detail.
        if (text == u"Confirm")
            detail = usable(card.title.value_or(QString()));
        else if (useDetails)
            detail = usable(card.details->at(i));
        options.append(option(text, text, false, CardOption::Role::plain, detail));
    }
    keepAtMost(options);
    return options;
}

bool isValidIndex(std::optional<qint64> index, qsizetype count) { return index && *index >= 0 && *index < count; }

// Looks for a recommendation in the item's words first, then in the job's pending question. An
// index out of range in the words falls through to the question.
QList<CardOption> recommendedOptions(const CardOption::InboxCard &card)
{
    if (card.words && isValidIndex(card.words->recommended, card.options.size()))
        return optionsFromChoices(card.options, card.words->recommended);
    // This index counts in the question's own options, which may be ordered differently from the
    // card's, so it is carried over as text. Index 1 of {"A", "B"} on a card showing {"B", "A"}
    // recommends the card's first option.
    if (card.kind == u"question" && card.question
        && isValidIndex(card.question->recommended, card.question->options.size()))
        return optionsFromChoicesByText(card.options, card.question->options.at(*card.question->recommended));
    return optionsFromChoices(card.options, std::nullopt);
}

} // namespace

bool CardOption::isSafeDefault() const
{
    if (role == Role::destructive)
        return false;
    const QString word = answer.trimmed().toLower();
    // Tests the answer, not the label, and only its first word: "Stop now" is refused as a
    // default, while "Stopwatch" passes.
    for (const char *refusal : {"deny", "dismiss", "stop"}) {
        const QString text = QString::fromLatin1(refusal);
        if (word == text || word.startsWith(text + u' '))
            return false;
    }
    return true;
}

std::optional<CardOption> CardOption::defaultChoice(const QList<CardOption> &options)
{
    for (const CardOption &option : options) {
        // A recommended option that refuses is passed over, and an unrecommended one never takes
        // its place.
        if (option.recommended && option.isSafeDefault())
            return option;
    }
    return std::nullopt;
}

QList<CardOption> optionsFromChoices(const QList<QString> &choices, std::optional<qint64> recommended)
{
    QList<CardOption> options;
    options.reserve(choices.size());
    std::optional<qsizetype> recommendedAt;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        // An index outside the list matches no choice, so nothing is recommended and the order
        // stays as given.
        const bool isRecommended = recommended && *recommended == i;
        if (isRecommended)
            recommendedAt = i;
        options.append(option(choices[i], choices[i], isRecommended));
    }
    // The move must come before the cut. With six choices and index 5 recommended, the result
    // holds choices 5, 0, 1 and 2; cutting first would lose the recommended one.
    if (recommendedAt)
        options.move(*recommendedAt, 0);
    keepAtMost(options);
    return options;
}

QList<CardOption> optionsFromChoicesByText(const QList<QString> &choices, const std::optional<QString> &recommendedText)
{
    std::optional<qint64> recommended;
    if (recommendedText) {
        // An exact, case-sensitive search; -1 leaves nothing recommended.
        const qsizetype at = choices.indexOf(*recommendedText);
        if (at >= 0)
            recommended = at;
    }
    return optionsFromChoices(choices, recommended);
}

QList<CardOption> cardOptions(const Plan::Question &question)
{
    QList<CardOption> options = optionsFromChoices(question.options, question.recommended);
    if (!question.details || question.details->size() != question.options.size())
        return options;
    // By text, so that a detail follows its choice to the front.
    for (CardOption &option : options) {
        const qsizetype at = question.options.indexOf(option.answer);
        if (at >= 0)
            option.detail = question.details->at(at);
    }
    return options;
}

QList<CardOption> cardOptions(const RunnerPermission &permission)
{
    // A question cannot be allowed, only declined, so this single option replaces the usual ones.
    // Being destructive, it is not taken by Return.
    if (permission.question) {
        CardOption leave =
            option(QStringLiteral("Don't answer"), QStringLiteral("deny"), false, CardOption::Role::destructive);
        leave.does = QStringLiteral("Leaves the agent's question unanswered");
        return {leave};
    }
    QList<CardOption> options{option(QStringLiteral("Allow once"), QStringLiteral("allow"), true)};
    options.last().does = allowsOnce;
    if (auto detail = alwaysDetail(permission))
        options.append(
            option(QStringLiteral("Always allow"), QStringLiteral("always"), false, CardOption::Role::plain, detail));
    options.append(option(QStringLiteral("Deny"), QStringLiteral("deny"), false, CardOption::Role::destructive));
    options.last().does = refuses;
    return options;
}

// Lays details, permission wording and the reason over options that are already ordered and cut.
// Only `label` changes, never `answer`: "Allow" is shown as "Allow once" but still sends "Allow",
// which InboxItem::permissionAnswer understands.
QList<CardOption> CardOption::inboxOptions(const InboxCard &card)
{
    if (card.kind == u"confirm")
        return confirmOptions(card);

    QList<CardOption> options = recommendedOptions(card);
    QHash<QString, QString> detailOf;
    // Keyed by text because the recommended option may have moved. When two options have equal
    // text, the first one's detail serves both.
    if (card.details && card.details->size() == card.options.size()) {
        for (qsizetype i = 0; i < card.options.size(); ++i)
            if (!detailOf.contains(card.options[i]))
                detailOf.insert(card.options[i], card.details->at(i));
    }
    const bool isPermission = card.kind == u"permission";
    const std::optional<QString> always = card.permission ? alwaysDetail(*card.permission) : std::nullopt;
    const std::optional<QString> why = card.words && card.words->why ? usable(*card.words->why) : std::nullopt;

    for (CardOption &option : options) {
        const auto mapped = detailOf.constFind(option.answer);
        if (mapped != detailOf.constEnd()) {
            if (auto detail = usable(*mapped))
                option.detail = detail;
        }
        if (isPermission) {
            if (option.label == u"Allow") {
                option.label = QStringLiteral("Allow once");
                option.does = allowsOnce;
            } else if (option.label == u"Always allow" && always) {
                option.detail = always;
            } else if (option.label == u"Deny") {
                option.role = Role::destructive;
                option.does = refuses;
            }
        }
        // Comes after the permission wording, which replaces the detail outright and would
        // otherwise erase the reason.
        if (option.recommended && why)
            option.detail = option.detail ? *option.detail + u'\n' + *why : *why;
    }
    // Without a rule to save, the option goes even if it was the recommended one; Return then has
    // no default.
    if (isPermission && !always)
        options.removeIf([](const CardOption &option) { return option.label == u"Always allow"; });
    return options;
}

DecisionKey::Action DecisionKey::action(const QString &key, const QList<CardOption> &options, const QString &typed,
                                        bool busy)
{
    // Tested first, so a busy card ignores Escape too.
    if (busy)
        return Action::none();
    if (key == u"escape")
        return Action::later();
    // Typed words outrank the recommended option, and words over the limit do nothing rather than
    // being cut.
    if (key == u"return") {
        const QString words = typed.trimmed();
        if (words.isEmpty()) {
            const auto choice = CardOption::defaultChoice(options);
            return choice ? Action::choose(*choice) : Action::none();
        }
        if (hasMoreCharactersThan(words, maximumWords))
            return Action::none();
        return Action::send(words);
    }
    // A digit picks the option at that place, counted from one.
    qsizetype digits = key.startsWith(u'+') || key.startsWith(u'-') ? 1 : 0;
    // Catches an empty key and a lone sign.
    if (digits == key.size())
        return Action::none();
    for (qsizetype i = digits; i < key.size(); ++i) {
        if (key[i] < u'0' || key[i] > u'9')
            return Action::none();
    }
    bool ok = false;
    const qint64 number = key.toLongLong(&ok);
    // A number too large for qint64 clears `ok`. "2" picks options.at(1), "-1" fails the lower
    // bound, and "4" does nothing on a card with three options.
    if (!ok || number < 1 || number > CardOption::maximumCount || number > options.size())
        return Action::none();
    return Action::choose(options.at(number - 1));
}

} // namespace talvo
