/*
 * Checks how a response to a notification, be it a button, a typed reply or a plain click, becomes
 * one answer. parse() takes the action's id, any typed text and the alert's data map, and returns
 * a variant that either acts (on a job, a permission, an inbox item or a conversation) or opens a
 * place. Opening is the fallback when the action doesn't fit the data, so an unclear response
 * shows something and decides nothing. A table pairs responses with expected answers, and PrintTo
 * makes a mismatch readable.
 */
#include "core/feed/alertanswer.h"

#include <gtest/gtest.h>

#include <ostream>

namespace talvo {

// Readable failures.
void PrintTo(const AlertAnswer &answer, std::ostream *out)
{
    // The quotes mark a value that is present, so an empty string can't be mistaken for none.
    const auto text = [](const std::optional<QString> &value) {
        return value ? '"' + value->toStdString() + '"' : std::string("none");
    };
    // GoogleTest finds this function through the namespace of its argument, which is why it stands
    // in talvo and not in the unnamed namespace below.
    std::visit(
        [&](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            // if constexpr drops the branches for other types, so each branch can read fields that
            // only its own type has. The last else handles Pick, so a type added to the variant
            // needs a branch before it. The draft is cut to 40 bytes, opening quote included,
            // because one case carries 2,000 characters.
            if constexpr (std::is_same_v<T, AlertAnswer::Open>)
                *out << "open(" << int(value.place.kind) << ' ' << value.place.id.toStdString() << ", draft "
                     << text(value.draft).substr(0, 40) << ')';
            else if constexpr (std::is_same_v<T, AlertAnswer::Publish>)
                *out << "publish(" << value.job.toStdString() << ')';
            else if constexpr (std::is_same_v<T, AlertAnswer::Permission>)
                *out << "permission(" << value.job.toStdString() << ' ' << value.ask.toStdString() << ' '
                     << rawValue(value.decision).data() << ' ' << text(value.message) << ')';
            else if constexpr (std::is_same_v<T, AlertAnswer::Tell>)
                *out << "tell(" << value.job.toStdString() << ' ' << value.words.toStdString() << ' '
                     << text(value.said) << ')';
            else if constexpr (std::is_same_v<T, AlertAnswer::Settle>)
                *out << "settle(" << value.item.toStdString() << ' ' << value.answer.toStdString() << ')';
            else if constexpr (std::is_same_v<T, AlertAnswer::Say>)
                *out << "say(" << value.conversation.toStdString() << ' ' << value.words.toStdString() << ')';
            else
                *out << "pick(" << text(value.conversation) << ' ' << value.said.toStdString() << ' '
                     << value.question.toStdString() << ' ' << value.option.toStdString() << ')';
        },
        answer.value);
}

namespace {

using Open = AlertAnswer::Open;
using Decision = PermissionDecision;

QVariantMap info(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    QVariantMap map;
    // A key given twice would keep its last value.
    for (const auto &[key, value] : entries)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

TEST(AlertAnswerTest, AResponseBecomesTheAnswerItsAlertAsksFor)
{
    // A job with neither a permission nor an inbox item: publish works, allow and start have
    // nothing to act on and open j1, and a reply goes to the job's agent together with the notice,
    // here failed.
    const QVariantMap jobAlert = info({{"job", QStringLiteral("j1")}, {"notice", QStringLiteral("failed")}});
    // A job and a permission together let allow, always and deny decide directly. A typed reply is
    // a denial with the trimmed text as its message, even when that text is Confirm, so typing
    // can't grant anything here.
    const QVariantMap jobPermission = info({{"job", QStringLiteral("j1")},
                                            {"permission", QStringLiteral("p1")},
                                            {"notice", QStringLiteral("permission:p1")}});
    // With an inbox item alone, allow and deny settle it as Allow and Deny. always has no
    // counterpart for such an item and only opens.
    const QVariantMap inboxPermission = info({{"inbox", QStringLiteral("i1")}});
    // When a job and an inbox item are both named, a reply settles the item and isn't told to the
    // agent.
    const QVariantMap inboxOfJob = info({{"job", QStringLiteral("j1")}, {"inbox", QStringLiteral("i1")}});
    // Options count from 0, so option.0 settles the item with Yes. option.1 is titled Confirm and
    // only opens, as does Confirm typed as a reply; in this table an item is settled with Confirm
    // by the confirm action alone.
    const QVariantMap question = info({{"inbox", QStringLiteral("i1")},
                                       {"conversation", QStringLiteral("c1")},
                                       {"options", QStringList{QStringLiteral("Yes"), QStringLiteral("Confirm")}}});
    // With said and question present, a choice becomes a Pick that repeats both beside the
    // option's title: option.1 gives dev. The options are a QVariantList here and a QStringList
    // above, and both kinds must be read.
    const QVariantMap asks = info({{"conversation", QStringLiteral("c1")},
                                   {"said", QStringLiteral("ship it")},
                                   {"question", QStringLiteral("Where?")},
                                   {"options", QVariantList{QStringLiteral("main"), QStringLiteral("dev")}}});
    // Without a question there is nothing to pick from, so the option's title or the typed reply
    // is said in the conversation: option.0 gives Say with main.
    const QVariantMap saidOnly = info({{"conversation", QStringLiteral("c1")},
                                       {"said", QStringLiteral("ship it")},
                                       {"options", QStringList{QStringLiteral("main")}}});
    // A question asked outside any conversation: a reply is still a Pick, with its conversation
    // left unset.
    const QVariantMap talk = info({{"said", QStringLiteral("ship it")}, {"question", QStringLiteral("Where?")}});
    // The number isn't converted to text, so the alert names no job; publish can't act and the
    // conversation is opened instead.
    const QVariantMap numberJob = info({{"job", 7}, {"conversation", QStringLiteral("c1")}});
    // One entry that isn't a string discards the whole list, so even option.0, which is a proper
    // string, only opens.
    const QVariantMap mixedOptions =
        info({{"conversation", QStringLiteral("c1")}, {"options", QVariantList{QStringLiteral("main"), 3}}});

    // An inbox item has no place of its own: question opens its conversation c1, inboxOfJob opens
    // its job j1, and inboxPermission, which names neither, opens the window.
    const AlertPlace j1 = AlertPlace::job(QStringLiteral("j1"));
    const AlertPlace c1 = AlertPlace::conversation(QStringLiteral("c1"));
    const AlertPlace window = AlertPlace::window();
    const std::optional<QString> none;
    // One character over the limit. It isn't sent, not even as a denial of the permission; j1
    // opens with the first 2,000 characters as a draft. A reply of exactly 2,000 still goes out.
    const QString longReply = QString(2001, u'w');

    const struct
    {
        const char *name;
        // For an option, the part after the dot must be a whole number within the list. +0 is read
        // as 0, while an empty part, -1, a leading space, an index past the end and a number too
        // large for the type all just open.
        QString action;
        // Unset for a button or a click. A reply with no text, or with white space only, opens the
        // alert's place and doesn't deny the permission it came with.
        std::optional<QString> text;
        QVariantMap userInfo;
        // Compared as a whole, so both the kind of answer and each of its fields have to match.
        AlertAnswer expected;
    } cases[] = {
        {"publish", QStringLiteral("publish"), none, jobAlert, {AlertAnswer::Publish{QStringLiteral("j1")}}},
        {"publish without a job", QStringLiteral("publish"), none, inboxPermission, {Open{window, none}}},
        {"allow a job's permission",
         QStringLiteral("allow"),
         none,
         jobPermission,
         {AlertAnswer::Permission{QStringLiteral("j1"), QStringLiteral("p1"), Decision::allow, none}}},
        {"always allow it",
         QStringLiteral("always"),
         none,
         jobPermission,
         {AlertAnswer::Permission{QStringLiteral("j1"), QStringLiteral("p1"), Decision::always, none}}},
        {"deny it",
         QStringLiteral("deny"),
         none,
         jobPermission,
         {AlertAnswer::Permission{QStringLiteral("j1"), QStringLiteral("p1"), Decision::deny, none}}},
        {"allow an inbox permission",
         QStringLiteral("allow"),
         none,
         inboxPermission,
         {AlertAnswer::Settle{QStringLiteral("i1"), QStringLiteral("Allow")}}},
        {"deny an inbox permission",
         QStringLiteral("deny"),
         none,
         inboxPermission,
         {AlertAnswer::Settle{QStringLiteral("i1"), QStringLiteral("Deny")}}},
        {"always on an inbox permission only opens",
         QStringLiteral("always"),
         none,
         inboxPermission,
         {Open{window, none}}},
        {"allow on an alert naming no permission", QStringLiteral("allow"), none, jobAlert, {Open{j1, none}}},
        {"start",
         QStringLiteral("start"),
         none,
         inboxPermission,
         {AlertAnswer::Settle{QStringLiteral("i1"), QStringLiteral("Start")}}},
        {"confirm",
         QStringLiteral("confirm"),
         none,
         inboxOfJob,
         {AlertAnswer::Settle{QStringLiteral("i1"), QStringLiteral("Confirm")}}},
        {"cancel",
         QStringLiteral("cancel"),
         none,
         inboxPermission,
         {AlertAnswer::Settle{QStringLiteral("i1"), QStringLiteral("Cancel")}}},
        {"start without an item", QStringLiteral("start"), none, jobAlert, {Open{j1, none}}},
        {"an option of an inbox question",
         QStringLiteral("option.0"),
         none,
         question,
         {AlertAnswer::Settle{QStringLiteral("i1"), QStringLiteral("Yes")}}},
        {"an option titled Confirm only opens", QStringLiteral("option.1"), none, question, {Open{c1, none}}},
        {"an option past the last", QStringLiteral("option.2"), none, question, {Open{c1, none}}},
        {"an option without a number", QStringLiteral("option."), none, question, {Open{c1, none}}},
        {"a negative option", QStringLiteral("option.-1"), none, question, {Open{c1, none}}},
        {"an option with a sign",
         QStringLiteral("option.+0"),
         none,
         question,
         {AlertAnswer::Settle{QStringLiteral("i1"), QStringLiteral("Yes")}}},
        {"an option with a space", QStringLiteral("option. 0"), none, question, {Open{c1, none}}},
        {"an option that overflows", QStringLiteral("option.99999999999999999999"), none, question, {Open{c1, none}}},
        {"an option answering a conversation's question",
         QStringLiteral("option.1"),
         none,
         asks,
         {AlertAnswer::Pick{QStringLiteral("c1"), QStringLiteral("ship it"), QStringLiteral("Where?"),
                            QStringLiteral("dev")}}},
        {"said without a question says",
         QStringLiteral("option.0"),
         none,
         saidOnly,
         {AlertAnswer::Say{QStringLiteral("c1"), QStringLiteral("main")}}},
        {"options holding a number count as none", QStringLiteral("option.0"), none, mixedOptions, {Open{c1, none}}},
        {"a reply to a job's permission denies with it",
         QStringLiteral("reply"),
         QStringLiteral("  not now \n"),
         jobPermission,
         {AlertAnswer::Permission{QStringLiteral("j1"), QStringLiteral("p1"), Decision::deny,
                                  QStringLiteral("not now")}}},
        {"Confirm typed on a job's permission is a denial",
         QStringLiteral("reply"),
         QStringLiteral("Confirm"),
         jobPermission,
         {AlertAnswer::Permission{QStringLiteral("j1"), QStringLiteral("p1"), Decision::deny,
                                  QStringLiteral("Confirm")}}},
        {"a reply to a job goes to its agent",
         QStringLiteral("reply"),
         QStringLiteral("try again"),
         jobAlert,
         {AlertAnswer::Tell{QStringLiteral("j1"), QStringLiteral("try again"), QStringLiteral("failed")}}},
        {"Confirm typed on a job is told",
         QStringLiteral("reply"),
         QStringLiteral("Confirm"),
         jobAlert,
         {AlertAnswer::Tell{QStringLiteral("j1"), QStringLiteral("Confirm"), QStringLiteral("failed")}}},
        {"a reply to a job's inbox item",
         QStringLiteral("reply"),
         QStringLiteral("later"),
         inboxOfJob,
         {AlertAnswer::Settle{QStringLiteral("i1"), QStringLiteral("later")}}},
        {"Confirm typed on a job's inbox item opens",
         QStringLiteral("reply"),
         QStringLiteral("Confirm"),
         inboxOfJob,
         {Open{j1, none}}},
        {"Confirm typed on an inbox item opens",
         QStringLiteral("reply"),
         QStringLiteral(" Confirm "),
         question,
         {Open{c1, none}}},
        {"a reply to an inbox item",
         QStringLiteral("reply"),
         QStringLiteral("No"),
         question,
         {AlertAnswer::Settle{QStringLiteral("i1"), QStringLiteral("No")}}},
        {"a reply to a question asked in talk",
         QStringLiteral("reply"),
         QStringLiteral("dev"),
         talk,
         {AlertAnswer::Pick{none, QStringLiteral("ship it"), QStringLiteral("Where?"), QStringLiteral("dev")}}},
        {"a reply in a conversation",
         QStringLiteral("reply"),
         QStringLiteral("thanks"),
         saidOnly,
         {AlertAnswer::Say{QStringLiteral("c1"), QStringLiteral("thanks")}}},
        {"a reply to an answer without a conversation",
         QStringLiteral("reply"),
         QStringLiteral("thanks"),
         QVariantMap(),
         {Open{window, none}}},
        {"a reply of white space", QStringLiteral("reply"), QStringLiteral(" \n\t "), jobPermission, {Open{j1, none}}},
        {"a reply without text", QStringLiteral("reply"), none, jobPermission, {Open{j1, none}}},
        {"a reply of 2000 characters is sent",
         QStringLiteral("reply"),
         QString(2000, u'w'),
         saidOnly,
         {AlertAnswer::Say{QStringLiteral("c1"), QString(2000, u'w')}}},
        {"a longer reply becomes a draft",
         QStringLiteral("reply"),
         longReply,
         jobPermission,
         {Open{j1, QString(2000, u'w')}}},
        {"a job given as a number is no job", QStringLiteral("publish"), none, numberJob, {Open{c1, none}}},
        {"a click", QStringLiteral("default"), none, jobPermission, {Open{j1, none}}},
        {"the open button", QStringLiteral("open"), none, question, {Open{c1, none}}},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed name tells which
    // row it was.
    for (const auto &test : cases)
        EXPECT_EQ(AlertAnswer::parse(test.action, test.text, test.userInfo), test.expected) << test.name;
}

} // namespace
} // namespace talvo
