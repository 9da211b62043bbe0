#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroFwd>

#include <chrono>
#include <functional>
#include <optional>

namespace talvo {

// A web sign-in in the user's default browser (identity providers refuse embedded views).
// The page ends by opening a URL of a callback scheme of ours; that link reaches the single
// copy of the application, whose opened-link handler hands it to deliver(). One sign-in is
// open at a time. Main thread only.
class WebSignIn
{
public:
    static constexpr std::chrono::minutes defaultDeadline{10};

    // Opens `page` and returns the first callback URL of `scheme`. Throws Error with
    // "The sign-in page couldn't open." when the browser can't be asked; "The sign-in was
    // cancelled." after cancel() or when a newer sign-in starts; "The sign-in didn't finish.
    // Try again." when no callback came by the deadline.
    static QCoro::Task<QUrl> run(QUrl page, QString scheme, std::chrono::milliseconds deadline = defaultDeadline);

    // Takes an opened link: true when it is the callback of the open sign-in, which then
    // ends with it; false for any other link (the caller handles it).
    static bool deliver(const QUrl &link);
    // Ends the open sign-in, if any, as cancelled.
    static void cancel();
    static bool isOpen();

    // How pages are opened; the default asks the desktop for the user's browser.
    using PageOpener = std::function<bool(const QUrl &)>;
    static void setPageOpener(PageOpener opener);
};

// The value of the first query item named exactly `name`; none when there is no such item,
// or when that first item has no value.
std::optional<QString> queryItemValue(const QString &name, const QList<QPair<QString, std::optional<QString>>> &items);

// The "name=value" pairs of an encoded query text, in order, percent-decoded with "+" kept
// as itself (QUrlQuery would read it as a space); a pair without "=" has no value.
QList<QPair<QString, std::optional<QString>>> queryPairs(const QString &encoded);
// A URL's query items, read that way; none without a query.
QList<QPair<QString, std::optional<QString>>> queryItems(const QUrl &url);

} // namespace talvo
