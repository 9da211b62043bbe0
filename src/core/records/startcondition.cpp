#include "core/records/startcondition.h"

#include "core/records/coding/internetdate.h"
#include "core/records/coding/json.h"

namespace talvo {

namespace {

using namespace Qt::StringLiterals;

template<class T>
void decodeKey(const QJsonObject &object, QLatin1StringView key, T &target)
{
    try {
        decodeJson(object.value(key), target);
    } catch (DecodeError &error) {
        error.prependKey(key);
        throw;
    }
}

[[noreturn]] void throwCorrupted(const char *sentence, QLatin1StringView key = {})
{
    DecodeError error{QString::fromLatin1(sentence)};
    if (!key.isEmpty())
        error.prependKey(key);
    throw error;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// "2026-10-13T09:00:00.250Z" or "2026-10-13T09:00:00.250+0200".
std::optional<QDateTime> parseWithFraction(QStringView text)
{
    constexpr qsizetype fractionStart = 20;
    if (text.size() <= fractionStart || text[fractionStart - 1] != u'.')
        return std::nullopt;
    qsizetype end = fractionStart;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    if (end == fractionStart)
        return std::nullopt;
    const QStringView zone = text.sliced(end);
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
    int milliseconds = 0;
    for (qsizetype i = 0; i < 3; ++i)
        milliseconds = milliseconds * 10 + (i < fraction.size() ? fraction[i].unicode() - u'0' : 0);
    return date->addMSecs(milliseconds);
}

} // namespace

std::optional<QDateTime> parseConditionTime(QStringView text)
{
    if (auto date = parseInternetDate(text))
        return date;
    return parseWithFraction(text);
}

void decodeJson(const QJsonValue &json, StartCondition &value)
{
    using C = StartCondition;
    if (!json.isObject())
        throwWrongType(json, "an object");
    const QJsonObject object = json.toObject();

    std::optional<bool> room;
    decodeKey(object, "room"_L1, room);
    if (room == true) {
        C::RoomCase condition;
        decodeKey(object, "agent"_L1, condition.agent);
        value.value = std::move(condition);
    } else if (object.contains("job"_L1)) {
        C::JobCase condition;
        decodeKey(object, "job"_L1, condition.job);
        std::optional<C::JobState> is;
        decodeKey(object, "is"_L1, is);
        condition.is = is.value_or(C::JobState::done);
        value.value = std::move(condition);
    } else if (object.contains("pr"_L1)) {
        C::PullRequestCase condition;
        decodeKey(object, "pr"_L1, condition.pr);
        std::optional<C::PullRequestState> is;
        decodeKey(object, "is"_L1, is);
        condition.is = is.value_or(C::PullRequestState::merged);
        value.value = std::move(condition);
    } else if (object.contains("account"_L1)) {
        QString account;
        decodeKey(object, "account"_L1, account);
        std::optional<C::Window> window;
        decodeKey(object, "window"_L1, window);
        if (window) {
            C::WindowCase condition{std::move(account), *window, std::nullopt};
            decodeKey(object, "under"_L1, condition.under);
            value.value = std::move(condition);
        } else {
            std::optional<bool> onPace;
            decodeKey(object, "onPace"_L1, onPace);
            if (onPace != true)
                throwCorrupted("An account condition has a window or onPace true.", "account"_L1);
            value.value = C::OnPaceCase{std::move(account)};
        }
    } else if (object.contains("at"_L1)) {
        QString text;
        decodeKey(object, "at"_L1, text);
        const auto at = parseConditionTime(text);
        if (!at)
            throwCorrupted("at is an ISO 8601 time, like 2026-10-13T09:00:00Z.", "at"_L1);
        value.value = C::AtCase{*at};
    } else {
        throwCorrupted("A condition has job, pr, account, room or at.");
    }
}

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
