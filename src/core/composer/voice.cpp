#include "core/composer/voice.h"

#include "core/platform/detachedtask.h"
#include "core/platform/logger.h"

#include <QPointer>

namespace talvo {

Voice::Voice(QObject *parent)
    : QObject(parent)
{
}

Voice::~Voice() = default;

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

void Voice::listen(TalkKey::Key key, const QList<QString> &vocabulary)
{
    if (m_key != key) {
        m_key = key;
        Q_EMIT keyChanged();
    }
    setHandsFree(false);
    setProblem(std::nullopt);
    ++m_listens;
    setPhase(Phase::listening);
    if (m_recogniser)
        m_recogniser->listen(vocabulary);
    else
        setProblem(QStringLiteral("Voice input isn't available on this computer."));
}

QCoro::Task<QString> Voice::finish(bool cancelling)
{
    if (!m_recogniser)
        co_return QString();
    co_return co_await m_recogniser->finish(cancelling);
}

void Voice::enqueue(std::function<QCoro::Task<>()> step)
{
    m_queue.append(std::move(step));
    if (!m_running)
        runDetached(runQueue(), Logger::voice(), QStringLiteral("voice work failed: "));
}

QCoro::Task<> Voice::runQueue()
{
    QPointer<Voice> self(this);
    m_running = true;
    while (!m_queue.isEmpty()) {
        const std::function<QCoro::Task<>()> step = m_queue.takeFirst();
        try {
            co_await step();
        } catch (const std::exception &error) {
            Logger::voice().log(u"error", QStringLiteral("voice work failed: ") + QString::fromUtf8(error.what()));
        }
        if (!self)
            co_return;
    }
    m_running = false;
}

QList<QString> voiceVocabulary(const QList<QString> &repos)
{
    QList<QString> phrases{QStringLiteral("Talvo"),  QStringLiteral("pull request"), QStringLiteral("repo"),
                           QStringLiteral("branch"), QStringLiteral("merge"),        QStringLiteral("publish"),
                           QStringLiteral("stop"),   QStringLiteral("never mind"),   QStringLiteral("Claude"),
                           QStringLiteral("Codex"),  QStringLiteral("Cursor"),       QStringLiteral("GitHub")};
    auto add = [&phrases](const QString &phrase) {
        const QString trimmed = phrase.trimmed();
        if (!trimmed.isEmpty() && !phrases.contains(trimmed))
            phrases.append(trimmed);
    };
    for (const QString &repo : repos) {
        add(repo);
        add(repo.section(u'/', -1));
    }
    return phrases;
}

} // namespace talvo
