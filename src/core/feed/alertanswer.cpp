/*
 * Turns the user's response to a notification into one AlertAnswer. parse copies what it may use
 * of the user info into a Read, then offers the action to one interpretation after another:
 * publishing, a permission decision, the fixed words of an inbox item, an option, a typed reply.
 * The first that fits wins, and a helper returns nothing to let the next one try. Whatever is left
 * opens the window at the place the user info names.
 */
#include "core/feed/alertanswer.h"

#include "core/feed/userinfo.h"
#include "core/records/characters.h"

#include <limits>

namespace talvo {

namespace {

// A typed reply longer than this goes to the message box instead of being sent.
constexpr qsizetype replyLimit = 2000;

// Compared exactly, case included. The "confirm" action settles an inbox item with this word,
// while an option of the same text opens the window.
const QString confirmText = QStringLiteral("Confirm");

// What a response may use of the user info.
struct Read
{
    std::optional<QString> job;
    std::optional<QString> inbox;
    std::optional<QString> permission;
    std::optional<QString> conversation;
    std::optional<QString> notice;
    QList<QString> options;
    std::optional<std::pair<QString, QString>> asked; // said and question, only together
    AlertPlace place;

    explicit Read(const QVariantMap &info)
        : job(userInfoText(info, QStringLiteral("job")))
        , inbox(userInfoText(info, QStringLiteral("inbox")))
        , permission(userInfoText(info, QStringLiteral("permission")))
        , conversation(userInfoText(info, QStringLiteral("conversation")))
        , notice(userInfoText(info, QStringLiteral("notice")))
        , options(userInfoTexts(info, QStringLiteral("options")).value_or(QList<QString>()))
        , place(AlertPlace::fromUserInfo(info))
    {
        // One text without the other leaves asked empty, so answerWith goes on to the
        // conversation.
        const std::optional<QString> said = userInfoText(info, QStringLiteral("said"));
        const std::optional<QString> question = userInfoText(info, QStringLiteral("question"));
        if (said && question)
            asked = std::pair(*said, *question);
    }

    AlertAnswer open() const { return {AlertAnswer::Open{place, std::nullopt}}; }
};

// A decimal index: an optional sign, then digits only; nothing on overflow.
std::optional<qint64> decimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    // Also refuses a sign with nothing after it.
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Tested before multiplying, so the next line cannot overflow. At 922337203685477580 a
        // following 7 still fits and gives the largest qint64; a following 8 lowers the bound to
        // 922337203685477579 and is refused.
        if (value > (std::numeric_limits<qint64>::max() - (c.unicode() - u'0')) / 10)
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

// Words chosen, or typed on an alert that names no job.
AlertAnswer answerWith(const Read &read, const QString &words)
{
    // The order matters when several entries are present: an inbox item is settled first, and a
    // question comes before its conversation, since Say would drop which question the words
    // answer.
    if (read.inbox)
        return {AlertAnswer::Settle{*read.inbox, words}};
    if (read.asked)
        return {AlertAnswer::Pick{read.conversation, read.asked->first, read.asked->second, words}};
    if (read.conversation)
        return {AlertAnswer::Say{*read.conversation, words}};
    return read.open();
}

std::optional<AlertAnswer> decision(const QString &action, const Read &read)
{
    // An action that names no decision is left to the later steps of parse.
    const std::optional<PermissionDecision> decided = enumFromRaw<PermissionDecision>(action);
    if (!decided)
        return std::nullopt;
    // Needs both ids; with only one of them the inbox item is tried next.
    if (read.job && read.permission)
        return AlertAnswer{AlertAnswer::Permission{*read.job, *read.permission, *decided, std::nullopt}};
    // An inbox item is settled with plain words, and there is none here for "always", so that
    // decision falls through.
    if (read.inbox && *decided != PermissionDecision::always)
        return AlertAnswer{AlertAnswer::Settle{
            *read.inbox, *decided == PermissionDecision::allow ? QStringLiteral("Allow") : QStringLiteral("Deny")}};
    return std::nullopt;
}

std::optional<AlertAnswer> option(const QString &action, const Read &read)
{
    static const QString prefix = QStringLiteral("option.");
    if (!action.startsWith(prefix))
        return std::nullopt;
    // The position counts from zero: "option.2" takes the third title.
    const std::optional<qint64> index = decimal(QStringView(action).sliced(prefix.size()));
    // A position that is unreadable, negative or past the end yields nothing, and parse then opens
    // the window.
    if (!index || *index < 0 || *index >= read.options.size())
        return std::nullopt;
    const QString &chosen = read.options.at(*index);
    // Confirming needs the window: an option never confirms from the banner.
    if (chosen == confirmText)
        return read.open();
    return answerWith(read, chosen);
}

AlertAnswer reply(const QString &typed, const Read &read)
{
    const QString words = typed.trimmed();
    if (words.isEmpty())
        return read.open();
    // Exactly 2000 characters are still sent; with 2001 the window opens with the first 2000 as
    // its draft.
    if (hasMoreCharactersThan(words, replyLimit))
        return {AlertAnswer::Open{read.place, leadingCharacters(words, replyLimit)}};
    if (!read.job)
        return words == confirmText ? read.open() : answerWith(read, words);
    // Comes before the inbox item: words typed on a permission alert deny the permission and
    // travel as the message, even if they read "Confirm".
    if (read.permission)
        return {AlertAnswer::Permission{*read.job, *read.permission, PermissionDecision::deny, words}};
    if (read.inbox)
        return words == confirmText ? read.open() : AlertAnswer{AlertAnswer::Settle{*read.inbox, words}};
    return {AlertAnswer::Tell{*read.job, words, read.notice}};
}

} // namespace

AlertAnswer AlertAnswer::parse(const QString &action, const std::optional<QString> &text, const QVariantMap &userInfo)
{
    const Read read(userInfo);
    if (action == u"publish" && read.job)
        return {Publish{*read.job}};
    if (std::optional<AlertAnswer> answer = decision(action, read))
        return *answer;
    if (read.inbox) {
        // Maps the action to the word the item is settled with. Only looked up when there is an
        // inbox item; otherwise these actions open the window.
        static const QMap<QString, QString> settled{{QStringLiteral("start"), QStringLiteral("Start")},
                                                    {QStringLiteral("confirm"), confirmText},
                                                    {QStringLiteral("cancel"), QStringLiteral("Cancel")}};
        if (const auto found = settled.find(action); found != settled.end())
            return {Settle{*read.inbox, found.value()}};
    }
    if (std::optional<AlertAnswer> answer = option(action, read))
        return *answer;
    // A "reply" without text falls through and opens the window.
    if (action == u"reply" && text)
        return reply(*text, read);
    return read.open();
}

} // namespace talvo
