/*
 * Decides at launch whether the first-launch window is needed, builds it, and passes its closing
 * on. showIfNeeded either opens the greeting at once or waits for the model to name a missing
 * step; both routes end in open, which keeps at most one window. The window's closing signal runs
 * closed, which calls the owner's callback unless a quit has been noticed first. Because the wait
 * is a coroutine, this object may be destroyed before it resumes.
 */
#include "ui/shell/firstlaunch.h"
#include "ui/onboarding/firstlaunchwindow.h"

#include "core/app/permissions.h"
#include "core/composer/voice.h"
#include "core/feed/feedactions.h"
#include "core/feed/runnerfeed.h"
#include "core/platform/settings.h"
#include "core/settings/accountsigninflow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace talvo {

namespace {

const QString doneKey = QStringLiteral("firstLaunchDone");
const QString onTalvidDoneKey = QStringLiteral("firstLaunchOnTalvidDone");

} // namespace

FirstLaunch::FirstLaunch(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    if (!m_parts.voice) {
        m_ownVoice = std::make_unique<Voice>(Voice::Parts{}, nullptr);
        m_parts.voice = m_ownVoice.get();
    }
    // Quitting closes every window before anything else hears of it.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    // Session end is only announced by a QGuiApplication; under a plain QCoreApplication the cast
    // gives null and this is skipped.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &FirstLaunch::setQuitting);
}

FirstLaunch::~FirstLaunch()
{
    // The window reads the voice it was given.
    if (auto *window = firstLaunchWindow()) {
        // Cut off first, so that nothing the window emits while it is deleted reaches this
        // half-destroyed object. Deleting it in the body comes before the members go, m_ownVoice
        // among them.
        disconnect(window, nullptr, this, nullptr);
        delete window;
    }
}

// Null also when setWindow was given some other kind of widget.
FirstLaunchWindow *FirstLaunch::firstLaunchWindow() const { return qobject_cast<FirstLaunchWindow *>(m_window); }

bool FirstLaunch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        m_quitting = true;
    // The event is only watched, never swallowed, or the application could not quit.
    return false;
}

QCoro::Task<bool> FirstLaunch::showIfNeeded()
{
    if (!m_parts.settings.boolValue(doneKey)) {
        open(Step::hello, true);
        co_return true;
    }
    // The owner may be deleted during the wait, so no member is touched after it until this
    // pointer has been checked.
    QPointer<FirstLaunch> self(this);
    setStarting(true);
    Permissions permissions;
    permissions.refresh();
    const std::optional<Step> step =
        co_await FirstLaunchModel::neededAtLaunch(m_parts.feed, permissions.accessibility(), m_parts.sleep);
    if (!self)
        co_return false;
    setStarting(false);
    if (step) {
        open(*step, false);
        co_return true;
    }
    m_parts.settings.setValue(onTalvidDoneKey, true);
    // A window the menu opened meanwhile stands in for the main window.
    co_return isShowing();
}

void FirstLaunch::open(Step step, bool adoptsLogins)
{
    // A window already there is only brought forward: `step` and `adoptsLogins` are ignored.
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    QPointer<FirstLaunch> self(this);
    FirstLaunchModel::Parts parts{m_parts.feed,
                                  *m_parts.voice,
                                  m_parts.loginItem,
                                  m_parts.sleep,
                                  [self] {
                                      if (self && self->m_window)
                                          self->m_window->close();
                                  },
                                  {},
                                  &m_parts.settings};
    RunnerFeed *feed = &m_parts.feed;
    const auto makeSignIn = [feed](const Account &account) {
        FeedActions *actions = &feed->actions();
        return new AccountSignInFlow({feed->followed(), feed->store(), [actions] { return actions->placeName(); }},
                                     account);
    };
    auto *window = new FirstLaunchWindow(std::make_unique<FirstLaunchModel>(std::move(parts), step, adoptsLogins),
                                         m_parts.talkKey, makeSignIn);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &FirstLaunchWindow::closing, this, &FirstLaunch::closed);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Centres on the area free of panels. A 600 by 400 window on a 1920 by 1080 area at the
        // origin goes to 660, 340.
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    setWindow(window);
    window->show();
    window->raise();
    window->activateWindow();
}

void FirstLaunch::closed()
{
    // Written before the quitting check, so closing by quitting records it too.
    m_parts.settings.setValue(onTalvidDoneKey, true);
    // Cleared before the callback, as the closing window may not be deleted yet: isShowing must be
    // false by then, and a new open must build a new window.
    m_window = nullptr;
    if (m_quitting)
        return;
    if (m_closed)
        m_closed();
}

} // namespace talvo
