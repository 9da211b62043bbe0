#pragma once

// What the runner's publishing of a job shares with the application: one secret its scan
// found, and the callbacks through which a publish run reports.

#include "core/records/publishstep.h"

#include <QHashFunctions>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

struct Outgoing;

namespace Publish {

struct Finding
{
    QString file;
    std::optional<qint64> line;
    QString rule;
    std::optional<QString> commit;
    bool historyOnly = false;

    // "<file>:<line> (<rule>)", without ":<line>" when the line isn't known.
    QString text() const;

    bool operator==(const Finding &) const = default;
};

size_t qHash(const Finding &finding, size_t seed = 0);

struct Hooks
{
    std::function<void(PublishStep)> progress; // told each step as the run reaches it
    std::function<void()> proceed; // may throw
    std::function<void(const Outgoing &)> sent; // told each GitHub action
};

} // namespace Publish
} // namespace talvo
