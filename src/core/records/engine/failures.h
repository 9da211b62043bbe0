#pragma once

#include "core/records/engine/handles.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

struct Desk;
struct JobStore;
class Vault;

// The engine's failure log: the state of its work on failure records, their GitHub issues
// and the fixes that close them. Its behaviour belongs to the runner.
struct Failures
{
    // The last known failure issues and the fixes that close them.
    struct Known
    {
        struct Issue
        {
            qint64 number = 0;
            std::optional<QString> signature;
            QString cause;
            bool operator==(const Issue &) const = default;
        };
        struct Fix
        {
            qint64 number = 0;
            QString url;
            QString title;
            std::optional<QDateTime> mergedAt;
            QList<qint64> closes; // the issue numbers the fix closes
            bool operator==(const Fix &) const = default;
        };

        QList<Issue> issues;
        QList<Fix> fixes;
        bool operator==(const Known &) const = default;
    };

    // The source folder and its commit.
    struct Source
    {
        QUrl path;
        QString commit;
        bool operator==(const Source &) const = default;
    };

    struct Since
    {
        QString key;
        QDateTime at;
    };

    std::weak_ptr<Desk> desk;
    const std::shared_ptr<JobStore> store;
    bool enabled = false;
    std::function<QDateTime()> now;
    std::function<std::shared_ptr<LeadAdapter>(std::optional<QString>, QList<QString>, Vault &)> makeAdapter;
    std::function<QCoro::Task<QString>(QList<QString>)> gh; // runs gh with these arguments, gives its output
    std::function<QCoro::Task<void>(QList<NamedText>)> scan;
    QUrl root;
    std::function<QCoro::Task<std::optional<Source>>()> source;
    std::function<QCoro::Task<std::optional<QString>>(QString)> worktree;
    std::optional<QSet<QString>> known; // made on first use
    QMap<QString, QString> checks;
    QMap<QString, Since> since;
    TaskHandle studying;
    bool labeled = false;
    Known lastKnown;
    QSet<QString> closed;
    QMap<QString, TaskHandle> closing;
    QMap<QString, QDateTime> closeTried;
    QMap<QString, QString> fixStages;
    bool reconciledSinceStart = false;
};

} // namespace talvo
