/*
 * Drives the character's page through script calls and tracks whether it is loaded, ready and
 * paused. Mood and pause are remembered here whatever the page's state; finished() and waking push
 * them through applyPause(), which is how a reloaded page catches up. Loaded comes from the host's
 * signal and gates the calls, while ready comes from the page's own message. Losing the page
 * clears both, so the next load and "ready" are announced again.
 */
#include "ui/character/talvocharacter.h"

#include "core/platform/logger.h"
#include "ui/character/characterevents.h"
#include "ui/character/webhostmodule.h"

#include <QPointer>

namespace talvo {

namespace {

// The keys become the variables x and y in the scripts, so they must match the names used there.
QJsonObject at(QPointF point) { return {{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}}; }

} // namespace

TalvoCharacter::TalvoCharacter(const QString &query, QObject *parent)
    : TalvoCharacter(query, makeWebCharacterHost(), parent)
{
}

TalvoCharacter::TalvoCharacter(const QString &query, std::unique_ptr<CharacterPageHost> host, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
{
    // Connected before load() at the end of the constructor, so that no signal from the loading is
    // missed.
    connect(&m_host->events(), &CharacterEvents::received, this, &TalvoCharacter::receive);
    connect(m_host.get(), &CharacterPageHost::loadFinished, this, &TalvoCharacter::finished);
    connect(m_host.get(), &CharacterPageHost::pageLost, this, &TalvoCharacter::lost);

    m_readyWatch.setSingleShot(true);
    m_readyWatch.setInterval(readyWatchMs);
    connect(&m_readyWatch, &QTimer::timeout, this, [this] {
        // The check matters when "ready" arrives before loadFinished: receive() then stops a timer
        // that finished() starts afterwards.
        if (!m_ready)
            Logger::character().log(u"notice",
                                    QStringLiteral("Talvo's page loaded 5 s ago and hasn't drawn its first frame "
                                                   "(no ready): its frame stays hidden until it does"));
    });
    m_pauseDelay.setSingleShot(true);
    m_pauseDelay.setInterval(pauseDelayMs);
    connect(&m_pauseDelay, &QTimer::timeout, this, [this] {
        // Both are checked again because the page can be lost during the delay. In that case
        // nothing is sent, and the next load starts the delay anew.
        if (m_paused && m_loaded)
            call(QStringLiteral("talvo.pause(true)"));
    });

    m_host->load(QUrl(QStringLiteral("talvo://character/talvo.html?") + query));
}

TalvoCharacter::~TalvoCharacter() = default;

// A failed load changes no state. A repeated success emits no loadedChanged, but still sends mood
// and pause again, since the page may be a fresh one.
void TalvoCharacter::finished(bool ok)
{
    if (!ok) {
        Logger::character().log(u"error", QStringLiteral("Talvo's page didn't load: <private>"));
        return;
    }
    if (!m_loaded) {
        m_loaded = true;
        Q_EMIT loadedChanged();
    }
    applyPause();
    m_readyWatch.start();
}

void TalvoCharacter::lost()
{
    // Nothing is sent to a page that is gone; its next load gets the mood and the pause.
    m_readyWatch.stop();
    if (m_loaded) {
        m_loaded = false;
        Q_EMIT loadedChanged();
    }
    if (m_ready) {
        m_ready = false;
        Q_EMIT readyChanged();
    }
}

void TalvoCharacter::receive(const QString &text)
{
    // Further "ready" messages are ignored until lost() clears the flag.
    if (text != QStringLiteral("ready") || m_ready)
        return;
    m_ready = true;
    m_readyWatch.stop();
    Q_EMIT readyChanged();
}

void TalvoCharacter::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    Q_EMIT pausedChanged();
    applyPause();
}

// Waking sends the current mood along with the unpause, so a mood set during the rest takes effect
// now. Resting sends 'quiet' at once and pause(true) after 900 ms; waking at 400 ms stops the
// timer, so that pause is never sent.
void TalvoCharacter::applyPause()
{
    if (!m_paused) {
        m_pauseDelay.stop();
        if (m_loaded)
            call(QStringLiteral("talvo.pause(false); talvo.setState(state, { now: true })"),
                 {{QStringLiteral("state"), m_mood}});
        return;
    }
    if (m_loaded)
        call(QStringLiteral(
            "document.dispatchEvent(new PointerEvent('pointerleave')); talvo.setState('quiet', { now: true })"));
    m_pauseDelay.start();
}

void TalvoCharacter::setMood(const QString &mood)
{
    const QString previous = m_mood;
    if (mood == previous)
        return;
    m_mood = mood;
    Q_EMIT moodChanged();
    if (m_paused || !m_loaded)
        return; // sent when the page loads or the character wakes
    // Leaving "loading" asks the page to finish, except towards "listening", which must show at
    // once. So loading to idle uses finish, while loading to listening and idle to working use
    // now.
    const bool finishing = previous == QStringLiteral("loading") && mood != QStringLiteral("listening");
    call(finishing ? QStringLiteral("talvo.setState(state, { finish: true })")
                   : QStringLiteral("talvo.setState(state, { now: true })"),
         {{QStringLiteral("state"), mood}});
}

void TalvoCharacter::look(std::optional<QPointF> point)
{
    // Recorded even before the page is loaded, so looking() reports the latest point either way.
    m_looking = point;
    if (!m_loaded)
        return;
    if (point)
        call(QStringLiteral("talvo.look(x, y)"), at(*point));
    else
        call(QStringLiteral("talvo.look(null)"));
}

void TalvoCharacter::notice(QPointF point)
{
    if (m_loaded)
        call(QStringLiteral("talvo.notice(x, y)"), at(point));
}

void TalvoCharacter::poke(QPointF point)
{
    // Replays the click as a pointerdown on the page's 'stage' element, with the point as its
    // client coordinates.
    if (m_loaded)
        call(QStringLiteral("document.getElementById('stage').dispatchEvent(new PointerEvent('pointerdown', "
                            "{ clientX: x, clientY: y }))"),
             at(point));
}

void TalvoCharacter::call(const QString &script, const QJsonObject &arguments)
{
    // The host may answer later, so the callback checks that the character still exists. Failures
    // are only logged; no state changes and nothing is retried.
    QPointer<TalvoCharacter> self(this);
    m_host->call(script, arguments, [self](CharacterPageHost::CallResult result) {
        if (!self)
            return;
        switch (result) {
        case CharacterPageHost::CallResult::done:
            break;
        case CharacterPageHost::CallResult::missing:
            Logger::character().log(u"error", QStringLiteral("window.talvo isn't on the page"));
            break;
        case CharacterPageHost::CallResult::failed:
            Logger::character().log(u"error", QStringLiteral("talvo call failed: <private>"));
            break;
        }
    });
}

} // namespace talvo
