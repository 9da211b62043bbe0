#pragma once

// An Apple build tool the engine's desk may be handed for its checks: the folder it lives
// in, the executable, and where it came from.

#include <QString>
#include <QUrl>

namespace talvo::AppleCheck {

struct Tool
{
    QUrl folder;
    QUrl executable;
    QString url;

    bool operator==(const Tool &) const = default;
};

} // namespace talvo::AppleCheck
