#pragma once

// A workspace model over the loopback runner and the workspace fake, with one ordered log of
// what reached either: "runner GET /v1/talvid/sphere", "sphere POST /v0.1/oauth/token".
#include "core/platform/error.h"
#include "core/platform/keychainvault.h"
#include "core/sphere/ownerkey.h"
#include "core/sphere/spheremodel.h"
#include "core/sphere/spherestanding.h"

#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/fakesphereserver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

namespace talvo::test {

// The sentence a task fails with, or "ok".
template<class T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const Error &error) {
        return error.sentence();
    }
    return QStringLiteral("ok");
}

class SphereFixture : public testing::Test
{
protected:
    SphereFixture()
    {
        QObject::connect(&runner, &FakeRunner::requestReceived, [this] {
            const RecordedRequest &last = runner.requests().constLast();
            log.append(QString::fromUtf8("runner " + last.method + ' ' + last.target));
        });
        QObject::connect(&server, &FakeSphereServer::requestReceived, [this](const SphereRequest &request) {
            log.append(QString::fromUtf8("sphere " + request.method + ' ' + request.target));
        });
        // What an earlier test read of its workspace is no read of this one's.
        SphereStanding::shared().setJoined(QString());
        const OwnerKey key = awaitTask(OwnerKey::load(owner));
        server.learnOwnerKey(owner, key.publicKey());
        QFile::remove(SphereModel::invitedFile());
        awaitTask(SphereModel::teamLinks().remove(QStringLiteral("acme")));
    }

    // The runner's membership: joined to "acme" at the fake, changed by `extra` (null removes a key).
    QByteArray membership(const QJsonObject &extra = {}) const
    {
        QJsonObject object{
            {QStringLiteral("state"), QStringLiteral("joined")},
            {QStringLiteral("url"), server.base().toString()},
            {QStringLiteral("sphere"), QStringLiteral("acme")},
            {QStringLiteral("talviId"), QStringLiteral("talvi-") + owner},
            {QStringLiteral("owner"), owner},
        };
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            if (it.value().isNull())
                object.remove(it.key());
            else
                object.insert(it.key(), it.value());
        }
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    void answerMembership(const QByteArray &body)
    {
        runner.on("GET", "/v1/talvid/sphere", FakeAnswer::json(200, body));
    }

    SphereModel::RunnerSource source()
    {
        return [this] { return std::optional<Runner>(runner.runner()); };
    }

    // A unique owner per test, so that keys made in the keyring never collide.
    const QString owner = QStringLiteral("o") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    FakeRunner runner;
    FakeSphereServer server;
    QStringList log;
};

} // namespace talvo::test
