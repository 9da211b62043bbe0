#pragma once

// Keeps one Talvo per desktop session. The first copy owns the session-bus name and answers
// Open and Reopen; a later copy hands its links or its reopen to the first and ends. With no
// session bus, a lock file in the runtime folder stands in for the name (nothing can be
// forwarded then).

#include <QDBusConnection>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

namespace talvo {

class SingleCopy : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brindle.talvo.App")
public:
    static constexpr const char *busName = "com.brindle.talvo";
    static constexpr const char *objectPath = "/com/brindle/talvo";
    static constexpr const char *interfaceName = "com.brindle.talvo.App";
    static constexpr std::chrono::seconds replaceWait{10};

    enum class Outcome {
        first, // this copy runs
        forwarded, // the running copy took the links or the reopen; this one ends
        refused, // another copy runs and could not be told; this one ends
    };

    // `lockFolder` holds the lock file used without a bus.
    SingleCopy(QDBusConnection bus, QString lockFolder, QObject *parent = nullptr);
    ~SingleCopy() override;

    // Becomes the first copy, or tells the running one. `urls` are forwarded as Open, none as
    // Reopen. With `wait` above zero the name (or the lock) is waited for that long first.
    // Blocks: it runs before the event loop does.
    Outcome claim(const QStringList &urls, std::chrono::milliseconds wait = {});

    // Gives the name (or the lock) back.
    void release();

    // What the last refused or failed claim means, as a sentence.
    QString problem() const { return m_problem; }

public Q_SLOTS:
    Q_SCRIPTABLE void Open(const QStringList &urls);
    Q_SCRIPTABLE void Reopen();

Q_SIGNALS:
    void openRequested(const QStringList &urls);
    void reopenRequested();

private:
    bool ownName(std::chrono::milliseconds wait);
    bool forward(const QStringList &urls);
    Outcome claimLock(std::chrono::milliseconds wait);

    QDBusConnection m_bus;
    QString m_lockFolder;
    std::unique_ptr<QLockFile> m_lock;
    bool m_owner = false;
    QString m_problem;
};

} // namespace talvo
