#pragma once

#include "core/composer/talkkey.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

// Voice input: listens while the talk key asks, and yields the words heard. Speech goes
// through a recogniser; with none installed (this build has no on-device recogniser),
// listening hears nothing and `problem` says that voice input is unavailable.
class Voice : public QObject
{
    Q_OBJECT
public:
    enum class Phase { idle, listening, finishing };

    // Turns what was heard since listen() into words; `cancelling` wants them quickly.
    struct Recogniser
    {
        std::function<void(const QList<QString> &vocabulary)> listen;
        std::function<QCoro::Task<QString>(bool cancelling)> finish;
    };

    explicit Voice(QObject *parent = nullptr);
    ~Voice() override;

    Phase phase() const { return m_phase; }
    TalkKey::Key key() const { return m_key; }
    bool handsFree() const { return m_handsFree; }
    const std::optional<QString> &problem() const { return m_problem; }
    int listens() const { return m_listens; }
    void setPhase(Phase phase);
    void setHandsFree(bool handsFree);
    void setProblem(std::optional<QString> problem);

    void setRecogniser(std::optional<Recogniser> recogniser) { m_recogniser = std::move(recogniser); }

    // Starts listening with `key`, biased towards the given phrases.
    void listen(TalkKey::Key key, const QList<QString> &vocabulary);
    // Stops listening and yields the words heard; empty without a recogniser.
    QCoro::Task<QString> finish(bool cancelling);
    // Runs `step` after the voice's earlier work has finished. Steps still queued when the
    // voice goes are dropped.
    void enqueue(std::function<QCoro::Task<>()> step);
    // Checks the speech assets; there are none to fetch here.
    void prepare() { }

Q_SIGNALS:
    void phaseChanged();
    void keyChanged();
    void handsFreeChanged();
    void problemChanged();

private:
    QCoro::Task<> runQueue();

    Phase m_phase = Phase::idle;
    TalkKey::Key m_key = TalkKey::Key::fn;
    bool m_handsFree = false;
    std::optional<QString> m_problem;
    int m_listens = 0;
    std::optional<Recogniser> m_recogniser;
    QList<std::function<QCoro::Task<>()>> m_queue;
    bool m_running = false;
};

// The phrases the recogniser is biased towards: a fixed base list, then the repositories
// (each whole and by its name), without repeats.
QList<QString> voiceVocabulary(const QList<QString> &repos);

} // namespace talvo
