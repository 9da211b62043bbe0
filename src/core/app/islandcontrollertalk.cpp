// The voice talk: the talk key's events, listening, the words heard, the reply, and the
// talk pill that shows each stage.

#include "core/app/islandcontroller.h"

#include "core/app/islandmodel.h"
#include "core/app/talkpillhost.h"
#include "core/composer/voice.h"
#include "core/feed/alert.h"
#include "core/feed/alertplace.h"
#include "core/feed/conversationlist.h"
#include "core/feed/runnerfeed.h"
#include "core/records/turntext.h"

#include <QPointer>

namespace talvo {

namespace {

using namespace std::chrono_literals;

// A spoken reply stays on the pill this long.
constexpr std::chrono::milliseconds replyShown = 8s;
// The pill shows at most this many characters of a reply.
constexpr qsizetype replyLimit = 200;
// A sentence about a talk stays where the talk was this long.
constexpr std::chrono::milliseconds saidShown = 4s;
// The id of the alert that tells a talk heard nothing.
const QString talkAlert = QStringLiteral("talk");

// Waits for the words of a sent talk and hands them to heard(). Key, hands-free and re-listening
// describe the talk as it was when sent, since the voice may already serve another by the time the
// words arrive.
QCoro::Task<> finishTalk(QPointer<Voice> voice, QPointer<IslandController> controller, TalkKey::Key key, bool handsFree,
                         bool relistening)
{
    if (!voice)
        co_return;
    const QString words = co_await voice->finish(false);
    if (!voice)
        co_return;
    // Only a phase still at finishing is reset. If a new talk has changed it, heard() sees a phase
    // other than idle and leaves the pill to that talk.
    if (voice->phase() == Voice::Phase::finishing)
        voice->setPhase(Voice::Phase::idle);
    if (controller)
        controller->heard(words, key, handsFree, relistening);
}

QCoro::Task<> dropWords(QPointer<Voice> voice)
{
    if (voice)
        co_await voice->finish(true);
}

} // namespace

// Turns the key's events into the state of the voice, the turn's marks and the pill. A send only
// queues the finish; the words come back later through heard().
void IslandController::handleTalkKey(TalkKey::Event event)
{
    Voice &voice = m_model->voice();
    switch (event.kind) {
    case TalkKey::Event::Kind::press:
        // A press after a send marks that send as ended, so heard() will not treat its words as a
        // hands-free ask.
        m_talkTurn.handsFreeAsk = false;
        m_talkTurn.endedSinceSend = true;
        if (m_talkTurn.announced) {
            m_talkTurn.announced = false;
            // A blank announcement cuts off the reading of the last reply.
            m_outside.announce(QStringLiteral(" "));
        }
        dismissReply();
        break;
    case TalkKey::Event::Kind::start:
        m_talkTurn.relistening = false;
        startListening(event.key);
        break;
    case TalkKey::Event::Kind::handsFree:
        voice.setHandsFree(true);
        break;
    case TalkKey::Event::Kind::cancel: {
        m_talkTurn.relistening = false;
        voice.setHandsFree(false);
        voice.setPhase(Voice::Phase::idle);
        QPointer<Voice> held(&voice);
        voice.enqueue([held] { return dropWords(held); });
        // When nothing is listening the pill is left alone, so it can go on showing that an
        // earlier request is being worked on.
        if (m_model->listening()) {
            m_model->setListening(false);
            showPill(std::nullopt);
        }
        break;
    }
    case TalkKey::Event::Kind::send: {
        // Read now, not in the queued task, because a later talk may change both before that task
        // runs.
        const TalkKey::Key key = voice.key();
        const bool handsFree = voice.handsFree();
        // Cleared at the send, so a mark found in heard() was set between this send and its words.
        m_talkTurn.endedSinceSend = false;
        m_talkTurn.stoppedSinceSend = false;
        const bool relistening = m_talkTurn.relistening;
        m_talkTurn.relistening = false;
        m_model->forgetTalk();
        showPill(TalkStage::thinking);
        // The listening flag stays set until heard() clears it; this phase tells finishTalk() that
        // no newer talk has taken over.
        voice.setPhase(Voice::Phase::finishing);
        QPointer<Voice> held(&voice);
        QPointer<IslandController> self(this);
        voice.enqueue([=] { return finishTalk(held, self, key, handsFree, relistening); });
        break;
    }
    }
}

// The repository names of the jobs and of the runner are given to the voice as words to expect,
// since they are unlikely to be ordinary speech.
void IslandController::startListening(TalkKey::Key key)
{
    QList<QString> names;
    for (const Job &job : m_feed->store().jobs())
        names.append(job.repo);
    names.append(m_repos);
    m_model->voice().listen(key, contextualWords(names));
    // Loaded after listen() has its words, so the names help only from the next talk on. An empty
    // result, as after a failure, is asked for again at that talk.
    if (m_repos.isEmpty())
        keep(loadRepos(), QStringLiteral("listing the repositories failed: "));
    m_model->setListening(true);
    showPill(TalkStage::listening);
}

QCoro::Task<> IslandController::loadRepos()
{
    QPointer<IslandController> self(this);
    QCoro::Task<QList<QString>> listing = m_outside.knownRepos();
    const QList<QString> repos = co_await std::move(listing);
    if (self)
        m_repos = repos;
}

// Sends the words first and settles the pill after, so words that were spoken are sent even when a
// newer talk already owns the pill.
void IslandController::heard(const QString &text, TalkKey::Key key, bool handsFree, bool relistening)
{
    Voice &voice = m_model->voice();
    const bool cancels = isCancelPhrase(text);
    const bool stopped = m_talkTurn.stoppedSinceSend;
    const bool hadProblem = voice.problem().has_value();
    // Hands-free words "run the tests" with no press since the send count as a hands-free ask; the
    // same words after a press, an empty text or a cancel phrase do not.
    m_talkTurn.handsFreeAsk = handsFree && !m_talkTurn.endedSinceSend && !text.isEmpty() && !cancels;

    // A cancel phrase is still passed to ask(), but it is not followed as a talk. After a stop-all
    // nothing is passed on.
    if (!text.isEmpty() && !stopped) {
        if (!cancels && !m_windowShowsConversation())
            m_feed->conversations().setNextToLatest(true);
        if (!cancels)
            m_model->followTalk(text);
        m_outside.ask(text);
    }
    if (voice.phase() != Voice::Phase::idle)
        return; // a new talk has begun
    if (!m_model->listening())
        return;
    m_model->setListening(false);
    if (text.isEmpty()) {
        showPill(std::nullopt);
        // A re-listen that heard nothing ends quietly.
        if (hadProblem || !relistening) {
            const QString sentence = voice.problem().value_or(QStringLiteral("Talvo didn't catch that"));
            m_outside.post(sentence, talkAlert);
            m_outside.announce(sentence);
        }
    } else if (!cancels && !stopped) {
        // The pill stays at thinking until the talk's state moves on.
        watchTalk();
        if (key == TalkKey::Key::fn)
            m_outside.guideGlobeKey();
    } else {
        showPill(std::nullopt);
    }
}

// Takes the thinking pill down once the talk is no longer in its thinking case. The connection
// serves one signal and is made again while the talk still thinks; dropping the old one first
// keeps a single watch.
void IslandController::watchTalk()
{
    disconnect(m_talkWatch);
    m_talkWatch = connect(m_model, &IslandModel::talkChanged, this, [this] {
        disconnect(m_talkWatch);
        // The pill has moved to another stage or a new talk is listening, so this watch ends
        // without touching it.
        if (m_model->turn() != TalkStage::thinking || m_model->listening())
            return;
        if (std::holds_alternative<DeskTalk::ThinkingCase>(m_model->talk().value))
            watchTalk();
        else
            showPill(std::nullopt);
    });
}

void IslandController::replied(const QString &text, bool spoken)
{
    if (!spoken)
        return; // typed requests never use the pill
    Voice &voice = m_model->voice();
    const bool keyHeld = m_talkKey->held().has_value() || m_talkKey->talking();
    const bool listening = voice.phase() != Voice::Phase::idle || m_model->listening();
    const TalkTurn::Decision decision = m_talkTurn.replied(text, keyHeld, listening);
    // Only a pill still waiting for this reply is taken down; one showing another stage stays.
    if (decision == TalkTurn::Decision::dismiss) {
        if (m_model->turn() == TalkStage::thinking)
            showPill(std::nullopt);
        return;
    }

    m_model->voice().setSaid(std::nullopt);
    // The pill's copy is cut to the limit, while announce() below gets the whole text.
    m_model->setReply(Alert::truncated(text, replyLimit));
    fadeAfter(replyShown);

    switch (decision) {
    case TalkTurn::Decision::listenAgain:
        if (m_talkKey->held() || m_talkKey->talking()) {
            showPill(TalkStage::replied);
        } else {
            // No key was pressed for this talk, so the key's state is set by hand; stopAllAgents()
            // relies on handsFree() to end it. Listening starts before the voice is made
            // hands-free, the same order as the key's own events.
            m_talkKey->setTalking(true);
            m_talkKey->setHandsFree(true);
            startListening(voice.key());
            voice.setHandsFree(true);
        }
        break;
    case TalkTurn::Decision::listening:
        break;
    case TalkTurn::Decision::showHeld:
        showPill(TalkStage::replied);
        break;
    case TalkTurn::Decision::announce:
        showPill(TalkStage::replied);
        // The conversation on screen says its new reply itself.
        if (!replyOnScreen())
            m_outside.announce(text);
        break;
    case TalkTurn::Decision::dismiss:
        break;
    }
}

// One timer serves both replies and sentences. If a sentence shown for 4 s is followed by a reply
// after 3 s, the first timer is cancelled and the reply stays until 11 s.
void IslandController::fadeAfter(std::chrono::milliseconds shown)
{
    if (m_fading)
        m_fading->cancel();
    CancellationToken fading;
    m_fading = fading;
    keep(fade(shown, fading), QStringLiteral("fading the reply failed: "));
}

QCoro::Task<> IslandController::fade(std::chrono::milliseconds shown, CancellationToken cancel)
{
    QPointer<IslandController> self(this);
    QCoro::Task<> waiting = m_parts.sleep(shown, cancel);
    co_await std::move(waiting);
    // A wait that returns after being cancelled must not dismiss the newer text that replaced its
    // own.
    if (self && !cancel.isCancelled())
        dismissReply();
}

void IslandController::showPill(std::optional<TalkStage> stage)
{
    // The model is brought up to date even when there is no pill, and before the checks below,
    // which read it.
    m_model->setTurn(stage);
    if (!stage) {
        m_model->setReply(std::nullopt);
        m_model->forgetTalk();
    }
    // A reply is not floated over its own conversation, nor a request or the talk's sentence
    // over the page it shows on.
    const bool hidden = m_model->reply() ? replyOnScreen() : m_windowShowsTalk();
    if (!m_pill)
        return;
    // With no stage the pill still shows while the voice has a sentence to say, unless the window
    // already shows it.
    if ((!stage && !m_model->voice().said()) || hidden)
        m_pill->hide();
    else
        m_pill->show();
}

bool IslandController::replyOnScreen() const
{
    const std::optional<QString> &conversation = m_model->talkConversation();
    return conversation && m_model->windowShows(AlertPlace::conversation(*conversation));
}

void IslandController::dismissReply()
{
    if (m_fading) {
        m_fading->cancel();
        m_fading.reset();
    }
    // Read before it is cleared, because a sentence alone is reason enough to redraw the pill.
    const bool said = m_model->voice().said().has_value();
    m_model->voice().setSaid(std::nullopt);
    if (!m_model->reply() && !said)
        return;
    m_model->setReply(std::nullopt);
    // A replied stage ends with its reply. Another stage, such as listening, is kept and drawn
    // again, since whether the pill is hidden depends on there being a reply.
    showPill(m_model->turn() == TalkStage::replied ? std::nullopt : m_model->turn());
}

void IslandController::alertUnshown(const QString &title, const QString &id)
{
    // Other alerts, such as the one for stop-all, have no place on the pill.
    if (id == talkAlert)
        sayWhereTheTalkWas(title);
}

void IslandController::sayWhereTheTalkWas(const QString &sentence)
{
    if (m_model->voice().phase() != Voice::Phase::idle || m_model->listening() || m_model->turn())
        return; // another talk has begun
    // Set before showPill(), which with no stage would otherwise hide the pill.
    m_model->voice().setSaid(sentence);
    showPill(std::nullopt);
    fadeAfter(saidShown);
}

bool IslandController::pillShowsTalk() const
{
    // A reply counts only while the pill is really visible; thinking counts whether or not there
    // is a pill.
    return m_model->turn() == TalkStage::thinking || (m_model->reply() && m_pill && m_pill->isVisible());
}

void IslandController::talkListed()
{
    // Draws the same stage again, because replyOnScreen() may now give a different answer for the
    // reply.
    if (m_model->reply() && m_model->turn())
        showPill(m_model->turn());
}

} // namespace talvo
