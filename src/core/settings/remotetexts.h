#pragma once

// The words of the remote access page, apart from its widgets: whether this computer is set
// up, the status word beside "Status" and the sign-in group's footer.

#include <QList>
#include <QString>

#include <optional>

namespace talvo {

namespace RemoteTexts {

// What the page reads of remote access.
struct Facts
{
    bool on = false;
    std::optional<QString> hostname;
    bool busy = false;
    QString statusText; // remote access's own word for the tunnel
    bool tunnelConnected = false;
};

struct Status
{
    QString word;
    bool connected = false;

    bool operator==(const Status &) const = default;
};

// Set up once remote access is on or a hostname is known; until then the page offers sign-in.
bool isSetUp(const Facts &facts);
// Busy comes first, then "Not set up", then remote access's own word; the connected mark only
// for a tunnel that is connected.
Status status(const Facts &facts);
// The sign-in group's footer, naming the workspaces whose accounts may sign in.
QString signInFooter(const QList<QString> &workspaces);

} // namespace RemoteTexts

} // namespace talvo
