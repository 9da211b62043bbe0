#include "core/settings/remotetexts.h"

#include <QCoreApplication>

namespace talvo::RemoteTexts {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("RemoteTexts", text); }

} // namespace

bool isSetUp(const Facts &facts) { return facts.on || facts.hostname.has_value(); }

Status status(const Facts &facts)
{
    if (facts.busy)
        return {tr("Setting up\u2026"), false};
    if (!isSetUp(facts))
        return {tr("Not set up"), false};
    return {facts.statusText, facts.on && facts.tunnelConnected};
}

QString signInFooter(const QList<QString> &workspaces)
{
    const QString footer = tr("Sign in to give this computer an address of its own.");
    if (workspaces.isEmpty())
        return footer;
    return footer + tr(" For %1 accounts.").arg(workspaces.join(QStringLiteral(", ")));
}

} // namespace talvo::RemoteTexts
