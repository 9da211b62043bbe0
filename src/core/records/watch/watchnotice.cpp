/*
 * Reads the runner's watch notices from JSON and decides which are open and which deserve an
 * alert. The decoders first fill a Wire, which mirrors the nested JSON, and noticeOf flattens it
 * into a WatchNotice, choosing the source and passing links through safeLink before keeping one.
 * decodeList does this for each object of an inbox answer and drops those that don't decode or are
 * of another kind. The current time and the ids already seen come from the caller, so no state is
 * kept here.
 */
#include "core/records/watch/watchnotice.h"

#include "core/records/coding/fields.h"
#include "core/records/weblinks.h"

namespace talvo {

namespace {

// The nested objects that a notice's link, source and review come from.
struct PullRequest
{
    std::optional<QString> url;
};

struct Place
{
    std::optional<QString> source;
    std::optional<QString> url;
    std::optional<PullRequest> pr;
    std::optional<QString> review;
};

struct Quoted
{
    std::optional<QString> url;
};

struct Plugin
{
    std::optional<QString> id;
    std::optional<Quoted> quoted;
};

// The shape of a notice in the JSON. Links are still plain strings here; they become URLs only in
// noticeOf, after the check.
struct Wire
{
    QString kind;
    QString id;
    QString job;
    QString title;
    QString text;
    QList<QString> options;
    QDateTime created;
    std::optional<QDateTime> done;
    std::optional<QDateTime> later;
    std::optional<Place> watch;
    std::optional<Plugin> plugin;
    std::optional<QString> triage;
};

// The fields of these nested objects are not lenient themselves. Leniency is set in wireFields,
// for "watch" and "plugin" as wholes.
const auto noticePullRequestFields = recordFields<PullRequest>(field("url", &PullRequest::url));
const auto placeFields = recordFields<Place>(field("source", &Place::source), field("url", &Place::url),
                                             field("pr", &Place::pr), field("review", &Place::review));
const auto quotedFields = recordFields<Quoted>(field("url", &Quoted::url));
const auto pluginFields = recordFields<Plugin>(field("id", &Plugin::id), field("quoted", &Plugin::quoted));

void decodeJson(const QJsonValue &json, PullRequest &value) { noticePullRequestFields.decode(json, value); }
void decodeJson(const JsonView &json, PullRequest &value) { noticePullRequestFields.decode(json, value); }
void decodeJson(const QJsonValue &json, Place &value) { placeFields.decode(json, value); }
void decodeJson(const JsonView &json, Place &value) { placeFields.decode(json, value); }
void decodeJson(const QJsonValue &json, Quoted &value) { quotedFields.decode(json, value); }
void decodeJson(const JsonView &json, Quoted &value) { quotedFields.decode(json, value); }
void decodeJson(const QJsonValue &json, Plugin &value) { pluginFields.decode(json, value); }
void decodeJson(const JsonView &json, Plugin &value) { pluginFields.decode(json, value); }

const auto wireFields = recordFields<Wire>(
    field("kind", &Wire::kind), field("id", &Wire::id), field("job", &Wire::job).lenient().orDefault(QString()),
    field("title", &Wire::title), field("text", &Wire::text), field("options", &Wire::options).lenient().orDefault({}),
    field("created", &Wire::created), field("done", &Wire::done).lenient(), field("later", &Wire::later).lenient(),
    field("watch", &Wire::watch).lenient(), field("plugin", &Wire::plugin).lenient(),
    field("triage", &Wire::triage).lenient());

bool rejectedCharacter(QChar c) { return c.isSpace() || c == u'<' || c == u'>' || c == u'|' || c == u'"'; }

WatchNotice noticeOf(Wire wire)
{
    WatchNotice notice;
    notice.kind = std::move(wire.kind);
    notice.id = std::move(wire.id);
    notice.job = std::move(wire.job);
    notice.title = std::move(wire.title);
    notice.text = std::move(wire.text);
    notice.options = std::move(wire.options);
    notice.created = wire.created;
    notice.done = wire.done;
    notice.later = wire.later;
    notice.triage = std::move(wire.triage);

    // The watch's own source goes first, then the plug-in's id, then "slack". This has to be
    // settled before the links, because the plug-in's link depends on it.
    if (wire.watch && wire.watch->source)
        notice.source = *wire.watch->source;
    else if (wire.plugin && wire.plugin->id)
        notice.source = *wire.plugin->id;
    else
        notice.source = QStringLiteral("slack");

    std::optional<QUrl> pluginLink;
    // The quoted link counts only if the chosen source is "sentry". A notice whose watch names
    // "slack" ignores it, whatever the plug-in's id is.
    if (notice.source == QLatin1StringView("sentry") && wire.plugin && wire.plugin->quoted && wire.plugin->quoted->url)
        pluginLink = WatchNotice::safeLink(*wire.plugin->quoted->url, WatchNotice::pluginHosts());

    std::optional<QUrl> watchLink;
    if (wire.watch) {
        // A pull request's link that fails the check is not replaced by the watch's own.
        const std::optional<QString> link = wire.watch->pr && wire.watch->pr->url ? wire.watch->pr->url
                                                                                  : wire.watch->url;
        if (link)
            watchLink = WatchNotice::safeLink(*link, WatchNotice::watchHosts());
        notice.review = wire.watch->review;
    }
    // The watch's link is preferred. If it is absent or was refused, the plug-in's link is used,
    // and if that is missing too the notice has no link.
    notice.url = watchLink ? watchLink : pluginLink;
    return notice;
}

} // namespace

bool WatchNotice::isWatchKind(QStringView kind)
{
    // The comparison is exact, including case, so "Watch" is not a watch kind.
    return kind == u"watch" || kind == u"listen" || kind == u"pluginEvent" || kind == u"github";
}

const QList<QString> &WatchNotice::watchHosts()
{
    // Kept apart from the plug-in hosts, so a sentry.io address in a watch's link is refused, as
    // is a github.com address in a plug-in's.
    static const QList<QString> hosts{QStringLiteral("slack.com"), QStringLiteral("github.com")};
    return hosts;
}

const QList<QString> &WatchNotice::pluginHosts()
{
    static const QList<QString> hosts{QStringLiteral("sentry.io")};
    return hosts;
}

std::optional<QUrl> WatchNotice::safeLink(const QString &text, const QList<QString> &hosts)
{
    // Tested on the raw text, before QUrl can encode such characters. Nothing is trimmed, so a
    // single space at either end refuses the link.
    if (std::any_of(text.cbegin(), text.cend(), rejectedCharacter))
        return std::nullopt;
    // QUrl lower-cases the scheme, so "exactly https" is checked on the text itself.
    if (!text.startsWith(QLatin1StringView("https:")))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || hasUserInfo(url))
        return std::nullopt;
    // The encoded form turns an international host into ASCII, so it is compared with the listed
    // hosts in its "xn--" spelling.
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return std::nullopt;
    for (const QString &entry : hosts) {
        if (hostIsWithin(host, entry))
            return url;
    }
    return std::nullopt;
}

QList<WatchNotice> WatchNotice::decodeList(const QByteArray &bytes)
{
    // Two levels of failure: a document that can't be parsed gives an empty list, while an element
    // that can't be decoded costs only itself.
    try {
        const JsonDocument document(bytes);
        QList<WatchNotice> notices;
        for (const JsonView element : document.root().elements()) {
            if (!element.isObject())
                continue;
            WatchNotice notice;
            try {
                decodeJson(element, notice);
            } catch (const DecodeError &) {
                continue;
            }
            // The kind is known only after decoding, so inbox entries of other kinds are sorted
            // out here.
            if (isWatchKind(notice.kind))
                notices.append(std::move(notice));
        }
        return notices;
    } catch (const DecodeError &) {
        return {};
    }
}

// A notice put off until exactly `time` is open again, and a `done` date closes it whatever that
// date is.
bool WatchNotice::isOpen(const QDateTime &time) const { return !done && (!later || *later <= time); }

bool WatchNotice::shouldAlert(const QSet<QString> &seen, const QDateTime &now) const
{
    // The hour's limit is strict: at 12:00:00 a notice made at 11:00:00 is too old, one made at
    // 11:00:01 is not. An absent `triage` counts as wanting the user. `seen` is only read, so the
    // caller has to add the id after alerting.
    return isOpen(now) && created > now.addSecs(-3600) && !seen.contains(id)
        && (!triage || *triage == QLatin1StringView("needs_you"));
}

void decodeJson(const QJsonValue &json, WatchNotice &value)
{
    // Decoding goes into a separate Wire, so if it throws, `value` still holds what it held
    // before.
    Wire wire;
    wireFields.decode(json, wire);
    value = noticeOf(std::move(wire));
}

void decodeJson(const JsonView &json, WatchNotice &value)
{
    Wire wire;
    wireFields.decode(json, wire);
    value = noticeOf(std::move(wire));
}

} // namespace talvo
