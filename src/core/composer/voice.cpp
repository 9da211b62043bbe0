/*
 * Carries a talk from key press to words. listen() resets what is shown, numbers the session and
 * queues two steps: one cancels a session still open, the next opens the recogniser and then the
 * microphone. Samples flow from the microphone to the recogniser, whose results build up the
 * session's own words and, while that session is the latest, the words shown. finish() takes the
 * session out of m_open, closes its microphone and waits for the recogniser or a deadline. Queued
 * steps can outlive the voice, so those of listen() hold it through a QPointer.
 */
#include "core/composer/voice.h"

#include "core/platform/audiocapture.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/platform/settings.h"
#include "core/platform/sleep.h"
#include "core/records/agentnames.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QSet>

#include <algorithm>

namespace talvo {

namespace {

const QString unavailable = QStringLiteral("Voice input isn't available on this computer.");

// Which of a recogniser's close and its deadline came first; the later one is not heard.
struct Race
{
    QPromise<bool> promise;
    bool decided = false;

    // The first caller fixes the answer finish() awaits; a second returns before touching the
    // promise, which is finished by then.
    void settle(bool inTime)
    {
        if (std::exchange(decided, true))
            return;
        promise.addResult(inTime);
        promise.finish();
    }
};

QString trimmedSpaces(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto space = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && space(text[start]))
        ++start;
    while (end > start && space(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

struct Voice::Session
{
    int number = 0;
    std::shared_ptr<SpeechRecognizer> recognizer;
    std::unique_ptr<AudioInput> microphone;
    QString settled; // the final results so far
    QString words; // the settled words and the latest result
    bool cancelled = false; // results that arrive now are nobody's
};

namespace {

// Takes its pointers by value, so the recogniser lives until its close ends even when finish() has
// moved on. A close that throws is logged and still settles the race as in time; otherwise
// finish() would wait out the whole deadline.
QCoro::Task<> closeRecognizer(std::shared_ptr<SpeechRecognizer> recognizer, bool cancel, std::shared_ptr<Race> race)
{
    try {
        QCoro::Task<> finishing = recognizer->finish(cancel);
        co_await std::move(finishing);
    } catch (const std::exception &error) {
        Logger::voice().log(u"error", QStringLiteral("the transcriber stopped: ") + problemSentence(error));
    }
    race->settle(true);
}

// Holds its own copy of `sleep`, so setParts() may replace the parts during the wait. Nothing
// stops it when the close wins: it runs out and its settle() has no effect.
QCoro::Task<> deadline(std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep, std::chrono::milliseconds limit,
                       std::shared_ptr<Race> race)
{
    QCoro::Task<> waiting = sleep(limit);
    co_await std::move(waiting);
    race->settle(false);
}

} // namespace

Voice::Voice(QObject *parent)
    : Voice(Parts{}, parent)
{
}

Voice::Voice(Parts parts, QObject *parent)
    : QObject(parent)
    , m_levels(levelCount, 0.0f)
{
    setParts(std::move(parts));
}

Voice::~Voice()
{
    // Results may still arrive after the voice is gone, since a close in progress keeps the
    // recogniser alive; the flag makes the session drop them.
    if (m_open) {
        m_open->cancelled = true;
        m_open->microphone.reset();
    }
}

// An empty microphone, sleep or locale becomes the default, not the part used before. The
// recogniser and `prepare` are stored as given: without a recogniser, open() throws the
// "unavailable" sentence.
void Voice::setParts(Parts parts)
{
    if (!parts.microphone)
        parts.microphone = audiocapture::open;
    if (!parts.sleep)
        parts.sleep = [](std::chrono::milliseconds duration) { return sleepFor(duration); };
    if (!parts.locale)
        parts.locale = [] { return QLocale::system(); };
    m_parts = std::move(parts);
}

// Like the other setters, it stays silent when nothing changes and stores the value before
// emitting, so a slot reads the new one.
void Voice::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void Voice::setHandsFree(bool handsFree)
{
    if (m_handsFree == handsFree)
        return;
    m_handsFree = handsFree;
    Q_EMIT handsFreeChanged();
}

void Voice::setProblem(std::optional<QString> problem)
{
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

void Voice::setSaid(std::optional<QString> said)
{
    if (m_said == said)
        return;
    m_said = std::move(said);
    Q_EMIT saidChanged();
}

void Voice::setWords(QString words)
{
    if (m_words == words)
        return;
    m_words = std::move(words);
    Q_EMIT wordsChanged();
}

void Voice::push(float level)
{
    if (m_phase != Phase::listening)
        return; // the meter stands still once the user lets go
    // One out, one in: the list keeps the levelCount entries the constructor gave it, so
    // removeFirst() never meets an empty list.
    m_levels.removeFirst();
    m_levels.append(std::clamp(level, 0.0f, 1.0f));
    Q_EMIT levelsChanged();
}

void Voice::listen(TalkKey::Key key, const QList<QString> &words)
{
    if (m_key != key) {
        m_key = key;
        Q_EMIT keyChanged();
    }
    setHandsFree(false);
    setWords(QString());
    if (std::any_of(m_levels.cbegin(), m_levels.cend(), [](float level) { return level != 0; })) {
        m_levels.fill(0.0f);
        Q_EMIT levelsChanged();
    }
    setProblem(std::nullopt);
    setSaid(std::nullopt);
    setPhase(Phase::listening);
    // Raised at once rather than in the queued step: from here on a step waiting for an earlier
    // press fails current(), and earlier sessions no longer write to the words shown.
    const int session = ++m_session;
    QPointer<Voice> self(this);
    // A session still open when this one's opening comes is cancelled: its microphone closes.
    enqueue([self]() -> QCoro::Task<> {
        if (self && self->m_open) {
            QCoro::Task<QString> closing = self->finish(true);
            co_await std::move(closing);
        }
    });
    enqueue([self, words, session]() -> QCoro::Task<> {
        if (self) {
            QCoro::Task<> running = self->run(words, session);
            co_await std::move(running);
        }
    });
}

QCoro::Task<> Voice::run(QList<QString> words, int session)
{
    QPointer<Voice> self(this);
    // A catch block may not contain co_await, so the failure is carried out of it and the session
    // is closed below.
    std::optional<QString> failure;
    try {
        open(words, session);
    } catch (const std::exception &error) {
        failure = problemSentence(error);
    }
    if (!failure)
        co_return;
    setProblem(*failure);
    Logger::voice().log(u"error", QStringLiteral("listening didn't start: ") + *failure);
    // open() may throw after it has set m_open; this closes that session, and does nothing when
    // there is none.
    QCoro::Task<QString> closing = finish(true);
    co_await std::move(closing);
}

void Voice::open(const QList<QString> &words, int number)
{
    // The step may run well after the press. If the phase has left listening or a newer press has
    // come by then, nothing is opened.
    if (!current(number))
        return;
    std::shared_ptr<SpeechRecognizer> recognizer(m_parts.recognizer ? m_parts.recognizer() : nullptr);
    if (!recognizer)
        throw Error(unavailable);
    const QLocale locale = m_parts.locale();
    const std::optional<QString> supported = recognizer->supportedLocale(locale.name().replace(u'_', u'-'));
    if (!supported)
        throw Error(QStringLiteral("This computer can't write down ") + voiceLanguageName(locale)
                    + QStringLiteral(" yet."));

    auto session = std::make_shared<Session>();
    session->number = number;
    session->recognizer = recognizer;
    // The session owns the recogniser, and the recogniser owns this callback: a strong pointer to
    // the session here would form a cycle that keeps both alive.
    recognizer->onResult = [weak = std::weak_ptr<Session>(session),
                            self = QPointer<Voice>(this)](const SpeechRecognizer::Result &result) {
        const std::shared_ptr<Session> session = weak.lock();
        if (!session || session->cancelled)
            return;
        const QString text = trimmedSpaces(result.text);
        // Only a final result moves into `settled`; others are replaced by the next one. With
        // "open the" settled, the results "door" and then "doors" give "open the door" and then
        // "open the doors".
        const QString joined = session->settled.isEmpty() ? text
            : text.isEmpty()                              ? session->settled
                                                          : session->settled + u' ' + text;
        if (result.final)
            session->settled = joined;
        session->words = joined;
        // A session that ended before this one began keeps its words to itself.
        if (self && self->m_session == session->number)
            self->setWords(joined);
    };
    m_open = session; // from here on, a close tears it down
    const SpeechRecognizer::Format format = recognizer->open(*supported, words);
    // Checked again so that a talk which ended while the recogniser was opening gets no
    // microphone. The session stays in m_open for the next finish() to close.
    if (!current(number))
        return;
    session->microphone = m_parts.microphone(
        format, [recognizer](const QByteArray &samples) { recognizer->feed(samples); },
        [self = QPointer<Voice>(this)](float level) {
            if (self)
                self->push(level);
        });
    // Counted only when a microphone was handed out, to match finish(), which counts down under
    // the same condition.
    if (session->microphone)
        ++m_microphones;
}

QCoro::Task<QString> Voice::finish(bool cancelling)
{
    // Taking the session out first means a second finish() finds none and yields "", so no session
    // is closed twice.
    const std::shared_ptr<Session> session = std::exchange(m_open, nullptr);
    if (!session)
        co_return QString();
    if (session->microphone) {
        session->microphone.reset();
        --m_microphones;
    }
    QPointer<Voice> self(this);
    auto race = std::make_shared<Race>();
    QFuture<bool> decided = race->promise.future();
    race->promise.start();
    runDetached(closeRecognizer(session->recognizer, cancelling, race), Logger::voice(),
                QStringLiteral("closing the transcriber failed: "));
    // The close may have settled the race before runDetached() returned; then no timer is needed.
    if (!race->decided)
        runDetached(deadline(m_parts.sleep, cancelling ? cancelDeadline : closeDeadline, race), Logger::voice(),
                    QStringLiteral("timing the transcriber failed: "));
    const bool inTime = co_await decided;
    if (!inTime) {
        Logger::voice().log(u"error", QStringLiteral("the transcriber didn't finish in time"));
        // Results from now on are dropped. A talk that isn't being cancelled still yields the
        // words heard before the deadline.
        session->cancelled = true;
        // The recogniser is told to stop; it lives on with its late steps until they end.
        runDetached(closeRecognizer(session->recognizer, true, std::make_shared<Race>()), Logger::voice(),
                    QStringLiteral("closing the transcriber failed: "));
    }
    if (cancelling)
        co_return QString();
    co_return session->words.trimmed();
}

void Voice::enqueue(std::function<QCoro::Task<>()> step)
{
    m_queue.append(std::move(step));
    // A running queue picks the new step up in its own loop; starting a second one would let two
    // steps overlap.
    if (!m_running)
        runDetached(runQueue(), Logger::voice(), QStringLiteral("voice work failed: "));
}

QCoro::Task<> Voice::runQueue()
{
    QPointer<Voice> self(this);
    m_running = true;
    while (!m_queue.isEmpty()) {
        // The step must stay in this local until its task ends: a coroutine made from a lambda
        // reads its captures from the lambda object, not from its own frame.
        const std::function<QCoro::Task<>()> step = m_queue.takeFirst();
        try {
            QCoro::Task<> running = step();
            co_await std::move(running);
        } catch (const std::exception &error) {
            Logger::voice().log(u"error", QStringLiteral("voice work failed: ") + problemSentence(error));
        }
        // The voice may have been destroyed during the wait, and the loop condition would then
        // read a dead m_queue.
        if (!self)
            co_return;
    }
    m_running = false;
}

// The order decides what the limit cuts: fixed words come first, then the agents' names, then the
// repositories, so the last repositories are the first to go.
QList<QString> contextualWords(const QList<QString> &repos)
{
    QList<QString> words{QStringLiteral("Talvo"),  QStringLiteral("Claude"), QStringLiteral("Cursor"),
                         QStringLiteral("Gemini"), QStringLiteral("GitHub"), QStringLiteral("pull request"),
                         QStringLiteral("PR")};
    QList<QString> agents = agentNames().values();
    std::sort(agents.begin(), agents.end());
    words.append(agents);
    for (const QString &repo : repos) {
        const QList<QString> pieces = repo.split(u'/', Qt::SkipEmptyParts);
        // "acme/my-app.web" adds "my-app.web" and, as spoken, "my app web". A name without
        // separators yields the same word twice, and the check below drops the second.
        const QString name = pieces.isEmpty() ? repo : pieces.last();
        words.append(name);
        QString spoken = name;
        spoken.replace(u'-', u' ').replace(u'_', u' ').replace(u'.', u' ');
        words.append(spoken);
    }
    QList<QString> kept;
    QSet<QString> seen;
    for (const QString &word : std::as_const(words)) {
        // Compared without regard to case, and the first spelling is the one kept.
        const QString lower = word.toLower();
        if (seen.contains(lower))
            continue;
        seen.insert(lower);
        kept.append(word);
        if (kept.size() == 100)
            break;
    }
    return kept;
}

} // namespace talvo
