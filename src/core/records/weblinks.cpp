/*
 * Tests an address for login details, and a host against a domain by its ending.
 */
#include "core/records/weblinks.h"

#include <QUrl>

namespace talvo {

bool hasUserInfo(const QUrl &url)
{
    return !url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'));
}

bool hostIsWithin(QStringView host, QStringView domain)
{
    if (domain.isEmpty())
        return false;
    // For "a.slack.com" in "slack.com", index 11 - 9 - 1 = 1 must hold the dot.
    return host == domain
        || (host.endsWith(domain) && host.size() > domain.size() && host[host.size() - domain.size() - 1] == u'.');
}

} // namespace talvo
