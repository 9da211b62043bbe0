#pragma once

// Small checks shared by the rules that decide whether a web address from the runner
// may be opened.

#include <QStringView>

class QUrl;

namespace talvo {

// A user name or password in the address, also an empty one ("https://@host/").
bool hasUserInfo(const QUrl &url);

// The host is the domain itself or any subdomain of it; "notslack.com" is not "slack.com".
bool hostIsWithin(QStringView host, QStringView domain);

} // namespace talvo
