/*
 * Reads and writes a start condition as a JSON object and parses the time it may hold. Decoding
 * picks one case by the keys that are there, testing room, job, pr, account and at in that order,
 * and then reads only that case's fields, so the first match wins when several keys are present.
 * Encoding writes the key that decoding picks the case by, so a written condition comes back as
 * the same case. The checks made here report a refusal by throwing DecodeError.
 */
#include "core/records/startcondition.h"

#include "core/records/coding/fields.h"
#include "core/records/coding/internetdate.h"

namespace talvo {

namespace {

using namespace Qt::StringLiterals;

// Never returns, which is why decodeCondition can dereference its parsed time right after the
// check. With a key, the error also says which field was at fault.
[[noreturn]] void throwCorrupted(const char *sentence, QLatin1StringView key = {})
{
    DecodeError error{QString::fromLatin1(sentence)};
    if (!key.isEmpty())
        error.prependKey(key);
    throw error;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// "2026-10-13T09:00:00.250Z" or "2026-10-13T09:00:00.250+0200".
std::optional<QDateTime> parseWithFraction(QStringView text)
{
    // "2026-10-13T09:00:00" takes 19 characters, so the dot sits at index 19 and the digits of the
    // fraction start at 20.
    constexpr qsizetype fractionStart = 20;
    if (text.size() <= fractionStart || text[fractionStart - 1] != u'.')
        return std::nullopt;
    qsizetype end = fractionStart;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    // A dot with no digit after it is refused.
    if (end == fractionStart)
        return std::nullopt;
    const QStringView zone = text.sliced(end);
    // The text is rebuilt without its fraction and with a colon in the offset, so that
    // parseInternetDate can judge the rest: "2026-10-13T09:00:00.250+0200" becomes
    // "2026-10-13T09:00:00+02:00".
    QString wholeSeconds = text.first(fractionStart - 1).toString();
    if (zone == u"Z") {
        wholeSeconds += u'Z';
    } else if (zone.size() == 5 && (zone[0] == u'+' || zone[0] == u'-') && isDigit(zone[1]) && isDigit(zone[2])
               && isDigit(zone[3]) && isDigit(zone[4])) {
        wholeSeconds += zone.first(3);
        wholeSeconds += u':';
        wholeSeconds += zone.sliced(3);
    } else {
        return std::nullopt;
    }
    const auto date = parseInternetDate(wholeSeconds);
    if (!date)
        return std::nullopt;
    const QStringView fraction = text.sliced(fractionStart, end - fractionStart);
    // Exactly three digits are used: ".5" is padded to 500 ms, and ".1239" is cut to 123 ms
    // without rounding.
    int milliseconds = 0;
    for (qsizetype i = 0; i < 3; ++i)
        milliseconds = milliseconds * 10 + (i < fraction.size() ? fraction[i].unicode() - u'0' : 0);
    return date->addMSecs(milliseconds);
}

using C = StartCondition;

// The keys read before a case is chosen, and the cases' own fields. Each case reads only its
// own keys, so a member that belongs to another case never fails the condition.
struct RoomKey
{
    std::optional<bool> room;
};

struct OnPaceKeys
{
    // onPace is optional so that a missing one reaches the check in decodeCondition and gets the
    // message written there.
    QString account;
    std::optional<bool> onPace;
};

struct AtKey
{
    QString at;
};

const auto roomKeyFields = recordFields<RoomKey>(field("room", &RoomKey::room));
const auto roomFields = recordFields<C::RoomCase>(field("agent", &C::RoomCase::agent));
// A condition may leave out "is": {"job":"a"} waits for done, and {"pr":12} below waits for
// merged.
const auto jobFields =
    recordFields<C::JobCase>(field("job", &C::JobCase::job), field("is", &C::JobCase::is).orDefault(C::JobState::done));
const auto pullRequestFields = recordFields<C::PullRequestCase>(
    field("pr", &C::PullRequestCase::pr), field("is", &C::PullRequestCase::is).orDefault(C::PullRequestState::merged));
const auto windowFields = recordFields<C::WindowCase>(field("account", &C::WindowCase::account),
                                                      field("window", &C::WindowCase::window),
                                                      field("under", &C::WindowCase::under));
const auto onPaceFields =
    recordFields<OnPaceKeys>(field("account", &OnPaceKeys::account), field("onPace", &OnPaceKeys::onPace));
const auto atFields = recordFields<AtKey>(field("at", &AtKey::at));

// A key that is there picks its case, even with a null that the case then refuses.
template<class Json>
bool names(const Json &object, QLatin1StringView key)
{
    return !object[key].isUndefined();
}

template<class Json>
void decodeCondition(const Json &json, StartCondition &value)
{
    RoomKey room;
    roomKeyFields.decode(json, room);
    // Only a true room picks this case. With false the other keys decide, so
    // {"room":false,"job":"a"} is a job condition.
    if (room.room == true) {
        C::RoomCase condition;
        roomFields.decode(json, condition);
        value.value = std::move(condition);
    } else if (names(json, "job"_L1)) {
        // The braces matter: JobCase has no member initialisers, so without them `is` would start
        // out indeterminate.
        C::JobCase condition{};
        jobFields.decode(json, condition);
        value.value = std::move(condition);
    } else if (names(json, "pr"_L1)) {
        C::PullRequestCase condition;
        pullRequestFields.decode(json, condition);
        value.value = std::move(condition);
    } else if (names(json, "account"_L1)) {
        // A null window counts as absent here, unlike the keys tested with names(), so an account
        // with "window":null can still be an onPace condition. When a window is given, onPace is
        // not looked at.
        const auto window = json["window"_L1];
        if (!window.isNull() && !window.isUndefined()) {
            C::WindowCase condition;
            windowFields.decode(json, condition);
            value.value = std::move(condition);
        } else {
            OnPaceKeys keys;
            onPaceFields.decode(json, keys);
            // Refuses false as well as a missing value, since OnPaceCase has no member to keep a
            // false in.
            if (keys.onPace != true)
                throwCorrupted("An account condition has a window or onPace true.", "account"_L1);
            value.value = C::OnPaceCase{std::move(keys.account)};
        }
    } else if (names(json, "at"_L1)) {
        AtKey key;
        atFields.decode(json, key);
        const auto at = parseConditionTime(key.at);
        if (!at)
            throwCorrupted("at is an ISO 8601 time, like 2026-10-13T09:00:00Z.", "at"_L1);
        value.value = C::AtCase{*at};
    } else {
        throwCorrupted("A condition has job, pr, account, room or at.");
    }
}

} // namespace

std::optional<QDateTime> parseConditionTime(QStringView text)
{
    // The whole-second form is tried first; the fraction parser sees only what that one refused.
    if (auto date = parseInternetDate(text))
        return date;
    return parseWithFraction(text);
}

void decodeJson(const QJsonValue &json, StartCondition &value) { decodeCondition(json, value); }

void decodeJson(const JsonView &json, StartCondition &value) { decodeCondition(json, value); }

// An empty `under` or `agent` is left out rather than written as null, while `is` is written even
// when it has its default value.
QJsonValue encodeJson(const StartCondition &value)
{
    using C = StartCondition;
    QJsonObject object;
    if (const auto *job = std::get_if<C::JobCase>(&value.value)) {
        object.insert("job"_L1, job->job);
        object.insert("is"_L1, encodeJson(job->is));
    } else if (const auto *pullRequest = std::get_if<C::PullRequestCase>(&value.value)) {
        object.insert("pr"_L1, pullRequest->pr);
        object.insert("is"_L1, encodeJson(pullRequest->is));
    } else if (const auto *window = std::get_if<C::WindowCase>(&value.value)) {
        object.insert("account"_L1, window->account);
        object.insert("window"_L1, encodeJson(window->window));
        if (window->under)
            object.insert("under"_L1, *window->under);
    } else if (const auto *onPace = std::get_if<C::OnPaceCase>(&value.value)) {
        object.insert("account"_L1, onPace->account);
        object.insert("onPace"_L1, true);
    } else if (const auto *room = std::get_if<C::RoomCase>(&value.value)) {
        object.insert("room"_L1, true);
        if (room->agent)
            object.insert("agent"_L1, *room->agent);
    } else if (const auto *at = std::get_if<C::AtCase>(&value.value)) {
        object.insert("at"_L1, formatInternetDate(at->at));
    }
    return object;
}

} // namespace talvo
