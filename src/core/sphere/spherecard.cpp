/*
 * Signs the two papers with which a Talvo joins a workspace: a card, whose content talvid makes
 * from a request and the owner key then signs, and a delegation token built here without the
 * runner. Both take a CardSubject, so one subject passed to both makes them name the same owner,
 * workspace and Talvo.
 */
#include "core/sphere/spherecard.h"

#include "core/runner/runnererror.h"
#include "core/runner/runnerpath.h"
#include "core/sphere/ownerkey.h"
#include "core/sphere/profile.h"
#include "core/sphere/spheremodel.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace talvo {

namespace {

constexpr qint64 delegationLifetime = 30 * 24 * 3600;

} // namespace

// `key` is held by reference across the wait for the runner, so the caller must keep it alive
// until the task ends; the subject and the list are copied into the coroutine.
QCoro::Task<QJsonObject> signedCard(Runner runner, const OwnerKey &key, CardSubject subject, QStringList accepts)
{
    const QJsonObject request{
        {u"url"_s, subject.url},
        {u"sphere"_s, subject.sphere},
        {u"talviId"_s, subject.talviId},
        {u"name"_s, cardName(subject.owner, Profile::shared().given())},
        {u"ownerKey"_s, key.publicKeyText()},
        {u"accepts"_s, QJsonArray::fromStringList(accepts)},
    };
    const RunnerPath target("v1/talvid/sphere/card");
    const QJsonObject answer = co_await runner.sphereJSON("POST", target, request);
    const QJsonValue card = answer.value("card"_L1);
    if (!card.isObject())
        throw RunnerError(u"talvid made no card."_s);
    co_return key.signCard(card.toObject());
}

QString delegationToken(const OwnerKey &key, const CardSubject &subject, const QDateTime &issued, const QString &scope)
{
    // The times count whole seconds: a token issued at 1000 expires at 1000 + 2592000 = 2593000.
    const qint64 iat = issued.toSecsSinceEpoch();
    return key.jwt(QJsonObject{
        {u"iss"_s, subject.owner},
        {u"sub"_s, subject.owner},
        {u"aud"_s, u"talvi-sphere:"_s + subject.sphere},
        {u"iat"_s, iat},
        {u"exp"_s, iat + delegationLifetime},
        {u"jti"_s, QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()},
        {u"scope"_s, scope},
        {u"may_act"_s, QJsonObject{{u"sub"_s, subject.talviId}}},
    });
}

} // namespace talvo
