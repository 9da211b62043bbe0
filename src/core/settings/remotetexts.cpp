/*
 * Turns a snapshot of remote access into the page's words, with no state of its own; each text
 * goes through one translation context.
 */
#include "core/settings/remotetexts.h"

#include <QCoreApplication>

namespace talvo::RemoteTexts {

namespace {

QString remoteTextsTr(const char *text) { return QCoreApplication::translate("RemoteTexts", text); }

} // namespace

bool isSetUp(const Facts &facts) { return facts.on || facts.hostname.has_value(); }

Status status(const Facts &facts)
{
    if (facts.busy)
        return {remoteTextsTr("Setting up\u2026"), false};
    if (!isSetUp(facts))
        return {remoteTextsTr("Not set up"), false};
    // A known hostname with `on` false still shows `statusText`, but without the connected mark,
    // even if `tunnelConnected` is true.
    return {facts.statusText, facts.on && facts.tunnelConnected};
}

QString signInFooter(const QList<QString> &workspaces)
{
    const QString footer = remoteTextsTr("Sign in to give this computer an address of its own.");
    if (workspaces.isEmpty())
        return footer;
    return footer + remoteTextsTr(" For %1 accounts.").arg(workspaces.join(QStringLiteral(", ")));
}

} // namespace talvo::RemoteTexts
