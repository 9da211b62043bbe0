/*
 * Decodes inbox items and answers what the application asks of them: whether they are due, whether
 * they can be answered in place, what a permission answer means and how an answered item reads. An
 * item is first decoded as it stands; only when that fails is its kind rewritten and the decode
 * tried once more. decodeList sends each object through that path, so one unreadable item costs
 * only itself, while unreadable bytes or a top level that is not a list throw. The known answers
 * table decides which option texts count as answerable in place.
 */
#include "core/records/inbox/inboxitem.h"

#include "core/records/coding/fields.h"
#include "core/records/timetext.h"

#include <QRegularExpression>

#include <algorithm>

namespace talvo {

namespace {

using Kind = InboxItem::Kind;

// Ties each JSON key to its member. No field here is marked lenient, unlike most in
// inboxwords.cpp.
const auto itemFields = recordFields<InboxItem>(
    field("id", &InboxItem::id), field("kind", &InboxItem::kind), field("job", &InboxItem::job),
    field("title", &InboxItem::title), field("text", &InboxItem::text), field("options", &InboxItem::options),
    field("details", &InboxItem::details), field("created", &InboxItem::created), field("done", &InboxItem::done),
    field("later", &InboxItem::later), field("answer", &InboxItem::answer), field("outgoing", &InboxItem::outgoing),
    field("headline", &InboxItem::headline), field("happened", &InboxItem::happened),
    field("recommended", &InboxItem::recommended), field("why", &InboxItem::why),
    field("proposed", &InboxItem::proposed));

const auto rewriteFields =
    recordFields<InboxRewrite>(field("headline", &InboxRewrite::headline), field("happened", &InboxRewrite::happened),
                               field("recommended", &InboxRewrite::recommended), field("why", &InboxRewrite::why));

// Turns a DecodeError into an empty result, for both JSON representations; any other exception
// passes through.
template<class Json>
std::optional<InboxItem> decodeItem(const Json &json)
{
    try {
        return fromJson<InboxItem>(json);
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

// The kind an item stands for when the runner sends it under a kind of its own: a
// teammate's request by its type, or a confirmation.
std::optional<QLatin1StringView> rewrittenKind(const QJsonObject &object)
{
    const QJsonValue kind = object.value(QLatin1StringView("kind"));
    // A missing "kind" reads as undefined, which equals neither string, so such an object ends at
    // the last return.
    if (kind == QJsonValue(QLatin1StringView("talviRequest"))) {
        const QJsonValue talvi = object.value(QLatin1StringView("talvi"));
        // toObject() gives an empty object for any other value, so `type` can be read before
        // `talvi` is checked.
        const QJsonValue type = talvi.toObject().value(QLatin1StringView("type"));
        if (!talvi.isObject() || !type.isString())
            return std::nullopt;
        const QString typeText = type.toString();
        if (typeText == QLatin1StringView("run_request"))
            return QLatin1StringView("start");
        if (typeText == QLatin1StringView("question"))
            return QLatin1StringView("question");
        if (InboxItem::isApprovalRequestType(typeText))
            return QLatin1StringView("start");
        if (typeText == QLatin1StringView("share_used"))
            return QLatin1StringView("limit");
        // A request type not listed above gets no kind, which makes decodeOne drop the item.
        return std::nullopt;
    }
    if (kind == QJsonValue(QLatin1StringView("confirm")) && object.value(QLatin1StringView("confirm")).isObject())
        return QLatin1StringView("start");
    return std::nullopt;
}

// A row with fewer than four answers has null pointers at its end, which knownAnswers skips. A
// fifth answer needs a larger array.
struct KnownAnswers
{
    Kind kind;
    const char *answers[4];
};

// isInlineDecision compares these with an item's options exactly, including case, so a changed
// wording must change here as well. Question and agentQuestion have no row because takesOwnWords
// already covers them.
constexpr KnownAnswers knownAnswerTable[] = {
    {Kind::review, {"Open the PR", "Ask Talvo to review again", "One more round", "Dismiss"}},
    {Kind::failed, {"Try again", "One more round", "Dismiss"}},
    {Kind::limit, {"Try again", "One more round", "Dismiss"}},
    {Kind::audit, {"Add the column", "Try again", "Ignore this status"}},
    {Kind::merge, {"One more round", "Try again", "Dismiss"}},
    {Kind::failure, {"Fix it", "Dismiss"}},
    {Kind::start, {"Start", "Cancel"}},
    {Kind::permission, {"Allow", "Always allow", "Deny"}},
};

} // namespace

// Used both by rewrittenKind and by TalviAsk::isKnownType, so a type added here changes both.
bool InboxItem::isApprovalRequestType(QStringView type)
{
    return type == u"review_request" || type == u"host_approval";
}

std::optional<InboxItem> InboxItem::decodeOne(const QByteArray &bytes)
{
    try {
        const JsonDocument document(bytes);
        return decodeOne(document.root());
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

std::optional<InboxItem> InboxItem::decodeOne(const JsonView &json)
{
    if (auto item = decodeItem(json))
        return item;
    if (!json.isObject())
        return std::nullopt;
    // The rewrite needs an object it can change, so the view is converted only now, after the
    // plain decode failed. The other overload repeats that decode before rewriting.
    return decodeOne(json.toQJsonValue());
}

std::optional<InboxItem> InboxItem::decodeOne(const QJsonValue &json)
{
    if (auto item = decodeItem(json))
        return item;
    // Only items the record does not know pay for the rewrite.
    if (!json.isObject())
        return std::nullopt;
    QJsonObject object = json.toObject();
    const auto kind = rewrittenKind(object);
    if (!kind)
        return std::nullopt;
    // Only the kind is replaced, and only in this copy. A "talviRequest" whose type is
    // "run_request" becomes "start", but its other fields must still pass the same decode.
    object.insert(QLatin1StringView("kind"), *kind);
    return decodeItem(object);
}

QList<InboxItem> InboxItem::decodeList(const QByteArray &bytes)
{
    // Not caught here: a DecodeError from bytes that are not JSON goes to the caller.
    const JsonDocument document(bytes);
    const JsonView json = document.root();
    if (!json.isArray())
        throw Error(QStringLiteral("The runner's inbox couldn't be read."));
    QList<InboxItem> items;
    items.reserve(json.size());
    for (const JsonView element : json.elements()) {
        if (!element.isObject())
            continue;
        if (auto item = decodeOne(element))
            items.append(std::move(*item));
    }
    return items;
}

QList<QString> InboxItem::knownAnswers(Kind kind)
{
    QList<QString> answers;
    for (const KnownAnswers &entry : knownAnswerTable) {
        if (entry.kind != kind)
            continue;
        for (const char *answer : entry.answers) {
            if (answer)
                answers.append(QString::fromLatin1(answer));
        }
    }
    return answers;
}

bool InboxItem::takesOwnWords(Kind kind)
{
    return kind == Kind::question || kind == Kind::permission || kind == Kind::agentQuestion;
}

// The limit is inclusive: an item put off until 9:00 is due at 9:00 exactly. A done item is never
// due, whatever its `later` says.
bool InboxItem::isDue(const QDateTime &time) const { return !done && (!later || *later <= time); }

QList<InboxItem> dueInboxItems(const QList<InboxItem> &items, const QDateTime &now)
{
    QList<InboxItem> due;
    for (const InboxItem &item : items) {
        if (item.isDue(now))
            due.append(item);
    }
    // A stable sort, so items created at the same moment keep the order they came in.
    std::stable_sort(due.begin(), due.end(),
                     [](const InboxItem &a, const InboxItem &b) { return a.created < b.created; });
    return due;
}

bool InboxItem::isInlineDecision() const
{
    // These kinds can be answered by typing, so they qualify even with no options.
    if (takesOwnWords(kind))
        return true;
    // "Use <something> instead" as a whole, the something on one line.
    static const QRegularExpression useInstead(QRegularExpression::anchoredPattern(
        QStringLiteral("Use [^\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]+ instead")));
    const QList<QString> known = knownAnswers(kind);
    // One recognised option is enough; an empty list gives false. For audit items "Use Done
    // instead" also counts, while "Use instead" does not, as something must stand between the two
    // words.
    return std::any_of(options.cbegin(), options.cend(), [&](const QString &option) {
        return known.contains(option) || (kind == Kind::audit && useInstead.match(option).hasMatch());
    });
}

// Text that is not recognised must end as a denial, so that no unexpected answer grants anything.
// It is returned with its case unchanged, since only the copy used for comparing is lowered.
// Nothing is trimmed here; receiptText trims before it calls.
std::pair<PermissionDecision, std::optional<QString>> InboxItem::permissionAnswer(const QString &answer)
{
    const QString word = answer.toLower();
    if (word == QLatin1StringView("allow") || word == QLatin1StringView("yes"))
        return {PermissionDecision::allow, std::nullopt};
    if (word == QLatin1StringView("always allow"))
        return {PermissionDecision::always, std::nullopt};
    if (word == QLatin1StringView("deny") || word == QLatin1StringView("no"))
        return {PermissionDecision::deny, std::nullopt};
    return {PermissionDecision::deny, answer};
}

std::optional<QString> InboxItem::receiptText(const std::optional<RunnerPermission> &permission, const QLocale &locale,
                                              const QTimeZone &zone) const
{
    if (!done || !answer)
        return std::nullopt;
    const QString chosen = answer->trimmed();
    if (chosen.isEmpty())
        return std::nullopt;
    QString line;
    if (kind != Kind::permission) {
        line = QStringLiteral("You chose: ") + chosen;
    } else {
        QString outcome;
        switch (permissionAnswer(chosen).first) {
        case PermissionDecision::allow:
            outcome = QStringLiteral("Allowed once");
            break;
        case PermissionDecision::always:
            outcome = QStringLiteral("Always allowed");
            break;
        case PermissionDecision::deny:
            outcome = QStringLiteral("Denied");
            break;
        }
        // The permission's detail is preferred, then its title; the item's own text serves only
        // when no permission is passed. A permission with the detail "git push" and the answer
        // "no" gives "Denied: git push", followed by the time.
        QString subject = text;
        if (permission) {
            const QString detail = permission->detail.value_or(QString()).trimmed();
            subject = detail.isEmpty() ? permission->title : detail;
        }
        line = outcome + QStringLiteral(": ") + subject;
    }
    // `done` can be read here because the first check returned for open items.
    return line + QStringLiteral(" \u00B7 ") + hourMinuteText(*done, locale, zone);
}

TALVO_JSON_FROM_FIELDS(InboxItem, itemFields)
TALVO_JSON_FROM_FIELDS(InboxRewrite, rewriteFields)

} // namespace talvo
