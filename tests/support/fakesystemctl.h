#pragma once

// Puts the fake systemctl (support/fake-systemctl) first on PATH for the life of the object,
// with systemctl's deadline past the tests' own, and plays per-unit states to the code under
// test:
//
//     FakeSystemctl systemctl;
//     systemctl.setState("com.brindle.talvo.talvid.service", "enabled");
//     ... run the code ...
//     EXPECT_EQ(systemctl.calls(), QStringList({"is-enabled com.brindle.talvo.talvid.service"}));

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace talvo::test {

class FakeSystemctl
{
public:
    FakeSystemctl();
    ~FakeSystemctl();
    FakeSystemctl(const FakeSystemctl &) = delete;
    FakeSystemctl &operator=(const FakeSystemctl &) = delete;

    // "enabled", "disabled", "masked" or "start-limit"; an empty state removes the unit.
    void setState(const QString &unit, const QString &state);
    QString state(const QString &unit) const;
    void setShow(const QString &unit, const QString &shown);
    void setStopExit(const QString &unit, int status);
    void setActiveChecks(const QString &unit, int count);
    void setNoManager(bool none);
    void setDelay(double seconds);

    // Every call so far, its words after "--user" joined by blanks.
    QStringList calls() const;
    qsizetype count(const QString &call) const { return calls().count(call); }
    void clearCalls();

private:
    void write(const QString &name, const QByteArray &bytes);

    QTemporaryDir m_folder;
    QByteArray m_oldPath;
    double m_oldDeadline;
};

} // namespace talvo::test
