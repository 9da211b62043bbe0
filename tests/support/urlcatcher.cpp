/*
 * Registers itself as the desktop's handler for one scheme, so that QDesktopServices::openUrl
 * calls the open slot, which records the address.
 */
#include "support/urlcatcher.h"

#include <QDesktopServices>

namespace talvo::test {

UrlCatcher::UrlCatcher(QString scheme)
    : m_scheme(std::move(scheme))
{
    QDesktopServices::setUrlHandler(m_scheme, this, "open");
}

UrlCatcher::~UrlCatcher() { QDesktopServices::unsetUrlHandler(m_scheme); }

void UrlCatcher::open(const QUrl &url) { m_opened.append(url); }

} // namespace talvo::test
