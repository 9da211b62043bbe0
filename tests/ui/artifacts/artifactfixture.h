#pragma once

// An artifact runner on the loopback for the artifact views: the files of artifact "a1" are
// served by one fake runner, and a second one stands for the outside world, counting every
// hit, with a UDP socket beside it for WebRTC.

#include "core/feed/artifactfiles.h"
#include "core/feed/runnersource.h"
#include "core/runner/runnererror.h"
#include "support/fakerunner.h"

#include <QUdpSocket>

namespace talvo::test {

class FixedRunnerSource : public RunnerSource
{
public:
    explicit FixedRunnerSource(std::optional<Runner> runner)
        : m_runner(std::move(runner))
    {
    }

    std::optional<Runner> runner() const override { return m_runner; }
    Runner requireRunner(const QString &missing) const override
    {
        if (!m_runner)
            throw RunnerError(missing);
        return *m_runner;
    }
    qint64 runnerChanges() const override { return 0; }
    const Sleep &sleep() const override { return m_sleep; }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

private:
    std::optional<Runner> m_runner;
    Sleep m_sleep;
};

struct ArtifactRunner
{
    FakeRunner runner;
    FakeRunner outside;
    QUdpSocket udp;
    FixedRunnerSource source{runner.runner()};
    ArtifactFiles files{source};

    ArtifactRunner() { udp.bind(QHostAddress::LocalHost, 0); }

    void serve(const QByteArray &id, int version, const QByteArray &path, FakeAnswer answer)
    {
        runner.on("GET", "/v1/artifacts/" + id + "/" + QByteArray::number(version) + "/" + path, std::move(answer));
    }
    static FakeAnswer html(const QByteArray &page) { return FakeAnswer(200, page).header("Content-Type", "text/html"); }
    int hits(const QByteArray &target) const
    {
        return int(std::count_if(runner.requests().cbegin(), runner.requests().cend(),
                                 [&](const RecordedRequest &request) { return request.target == target; }));
    }
    QByteArray outsideAddress() const { return "127.0.0.1:" + QByteArray::number(outside.port()); }
};

} // namespace talvo::test
