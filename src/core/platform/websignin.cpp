/*
 * Runs a browser sign-in as a coroutine and reads the query of the link it ends with. run() makes
 * a Session, opens the page and suspends; deliver(), cancel(), a newer run() or the deadline then
 * finishes it through end(), which records the outcome and resumes run(). They meet in current(),
 * which holds the open session or null.
 */
#include "core/platform/websignin.h"

#include "core/platform/error.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>

#include <QCoroTask>

#include <coroutine>
#include <memory>

namespace talvo {

namespace {

using namespace Qt::Literals::StringLiterals;

// Once ended, a set callback means success; otherwise failure holds the sentence that run()
// throws.
struct Session
{
    QString scheme;
    std::optional<QUrl> callback;
    QString failure;
    bool ended = false;
    std::coroutine_handle<> waiter;
    QTimer deadline;
};

std::shared_ptr<Session> &current()
{
    static std::shared_ptr<Session> session;
    return session;
}

WebSignIn::PageOpener &opener()
{
    static WebSignIn::PageOpener open = [](const QUrl &page) { return QDesktopServices::openUrl(page); };
    return open;
}

// The first call decides the outcome and later ones do nothing. The session leaves current()
// before the waiter resumes, because the resumed code runs inside this call and may start another
// sign-in.
void end(const std::shared_ptr<Session> &session, std::optional<QUrl> callback, QString failure)
{
    if (session->ended)
        return;
    session->ended = true;
    session->deadline.stop();
    session->callback = std::move(callback);
    session->failure = std::move(failure);
    if (current() == session)
        current().reset();
    // Null when the session ended before run() came to wait.
    if (auto waiter = std::exchange(session->waiter, nullptr))
        waiter.resume();
}

struct SessionEnd
{
    std::shared_ptr<Session> session;

    // A session that ended while the page was being opened must not suspend: its one resumption
    // has already passed.
    bool await_ready() const noexcept { return session->ended; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { session->waiter = waiter; }
    void await_resume() const noexcept { }
};

} // namespace

QCoro::Task<QUrl> WebSignIn::run(QUrl page, QString scheme, std::chrono::milliseconds deadline)
{
    if (const std::shared_ptr<Session> older = current())
        end(older, std::nullopt, u"The sign-in was cancelled."_s);
    auto session = std::make_shared<Session>();
    session->scheme = scheme.toLower(); // URL schemes compare without case
    current() = session;
    if (!opener()(page)) {
        current().reset();
        throw Error(u"The sign-in page couldn't open."_s);
    }
    session->deadline.setSingleShot(true);
    // The timer belongs to the session, so a shared pointer held in its own connection would keep
    // the session alive forever.
    QObject::connect(&session->deadline, &QTimer::timeout, [weak = std::weak_ptr<Session>(session)] {
        // Ended from the event loop: the waiter's resumption may free the timer that fired.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                if (const auto session = weak.lock())
                    end(session, std::nullopt, u"The sign-in didn't finish. Try again."_s);
            },
            Qt::QueuedConnection);
    });
    session->deadline.start(deadline);
    SessionEnd ended{session};
    co_await ended;
    if (session->callback)
        co_return std::move(*session->callback); // the session ends here
    throw Error(session->failure);
}

bool WebSignIn::deliver(const QUrl &link)
{
    const std::shared_ptr<Session> session = current();
    // QUrl gives schemes in lower case, as run() stored this one. A link of another scheme leaves
    // the sign-in open.
    if (!session || link.scheme() != session->scheme)
        return false;
    end(session, link, {});
    return true;
}

void WebSignIn::cancel()
{
    if (const std::shared_ptr<Session> session = current())
        end(session, std::nullopt, u"The sign-in was cancelled."_s);
}

bool WebSignIn::isOpen() { return current() != nullptr; }

void WebSignIn::setPageOpener(PageOpener open) { opener() = std::move(open); }

std::optional<QString> queryItemValue(const QString &name, const QList<QPair<QString, std::optional<QString>>> &items)
{
    for (const auto &[itemName, value] : items) {
        if (itemName == name)
            return value;
    }
    return std::nullopt;
}

// Splits first and decodes after, so an escaped "&" or "=" stays inside its value:
// "a=1+2&b=x%3Dy&c" gives a as "1+2", b as "x=y" and c without a value. Only the first "=" of a
// part separates. An empty text gives one pair with an empty name.
QList<QPair<QString, std::optional<QString>>> queryPairs(const QString &encoded)
{
    const auto decode = [](QStringView text) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
    };
    QList<QPair<QString, std::optional<QString>>> pairs;
    for (const QString &part : encoded.split(QLatin1Char('&'))) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals < 0)
            pairs.append({decode(part), std::nullopt});
        else
            pairs.append({decode(QStringView(part).left(equals)), decode(QStringView(part).mid(equals + 1))});
    }
    return pairs;
}

QList<QPair<QString, std::optional<QString>>> queryItems(const QUrl &url)
{
    if (!url.hasQuery())
        return {};
    // Fully encoded, so that the separators are still distinct from escaped ones when queryPairs()
    // splits.
    return queryPairs(url.query(QUrl::FullyEncoded));
}

} // namespace talvo
