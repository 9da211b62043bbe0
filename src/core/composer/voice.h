#pragma once

#include "core/composer/talkkey.h"
#include "core/composer/voicelanguages.h"
#include "core/platform/speechrecognizer.h"

#include <QCoroTask>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class Settings;

// Voice input: listens while the talk key or the talk button asks, shows the words as they
// are heard and a level meter, and yields the words when the talk ends. Sessions run one
// after another through one chain of steps; each keeps its own words, so a quick
// release-and-press never loses the first. With no recogniser installed, listening says
// that voice input is unavailable.
class Voice : public QObject
{
    Q_OBJECT
public:
    enum class Phase { idle, listening, finishing };

    static constexpr int levelCount = 32;
    // How long a closing recogniser may take: a cancelled talk waits less.
    static constexpr std::chrono::milliseconds closeDeadline{5000};
    static constexpr std::chrono::milliseconds cancelDeadline{1000};

    // What voice works with; each part has a default.
    struct Parts
    {
        // A recogniser per session; none: voice input is unavailable here.
        std::function<std::unique_ptr<SpeechRecognizer>()> recognizer;
        OpenMicrophone microphone;
        std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
        std::function<QLocale()> locale; // the language to write down
        std::function<void()> prepare; // readies the recogniser before the first talk
    };

    // The recogniser installed on this computer (none when there is none) and the microphone.
    explicit Voice(QObject *parent = nullptr);
    Voice(Parts parts, QObject *parent);
    ~Voice() override;

    Phase phase() const { return m_phase; }
    TalkKey::Key key() const { return m_key; }
    bool handsFree() const { return m_handsFree; }
    const QString &words() const { return m_words; }
    const QList<float> &levels() const { return m_levels; }
    const std::optional<QString> &problem() const { return m_problem; }
    // A sentence about the talk that just ended, shown for a moment where the talk was.
    const std::optional<QString> &said() const { return m_said; }
    int session() const { return m_session; }
    // Microphones open now; 0 between talks.
    int openMicrophones() const { return m_microphones; }
    void setPhase(Phase phase);
    void setHandsFree(bool handsFree);
    void setProblem(std::optional<QString> problem);
    void setSaid(std::optional<QString> said);

    // Replaces the parts for later sessions; a part left empty keeps its default.
    void setParts(Parts parts);

    // Starts a session with `key`, biased towards `words`. A session still open is cancelled
    // first, so that its microphone closes.
    void listen(TalkKey::Key key, const QList<QString> &words);
    // Closes the open session and yields its words (trimmed); "" when cancelling or when none
    // is open. Waits at most closeDeadline (cancelDeadline) for the recogniser.
    QCoro::Task<QString> finish(bool cancelling);
    // Runs `step` after the voice's earlier steps have ended. A step that throws is logged
    // and does not hold up the next. Steps still queued when the voice goes are dropped.
    void enqueue(std::function<QCoro::Task<>()> step);
    // Readies the recogniser (its model comes with its package: nothing is fetched).
    void prepare()
    {
        if (m_parts.prepare)
            m_parts.prepare();
    }

    // A new level of the microphone, while listening.
    void push(float level);

Q_SIGNALS:
    void phaseChanged();
    void keyChanged();
    void handsFreeChanged();
    void wordsChanged();
    void levelsChanged();
    void problemChanged();
    void saidChanged();

private:
    struct Session;
    QCoro::Task<> runQueue();
    QCoro::Task<> run(QList<QString> words, int session);
    void open(const QList<QString> &words, int session);
    bool current(int session) const { return m_phase == Phase::listening && m_session == session; }
    void setWords(QString words);

    Parts m_parts;
    Phase m_phase = Phase::idle;
    TalkKey::Key m_key = TalkKey::Key::fn;
    bool m_handsFree = false;
    QString m_words;
    QList<float> m_levels;
    std::optional<QString> m_problem;
    std::optional<QString> m_said;
    int m_session = 0;
    int m_microphones = 0;
    std::shared_ptr<Session> m_open;
    QList<std::function<QCoro::Task<>()>> m_queue;
    bool m_running = false;
};

// The words the recogniser listens for: Talvo's and the agents' names, a few words of the
// trade, and each repository's name as written and as spoken, without repeats, at most 100.
QList<QString> contextualWords(const QList<QString> &repos);

} // namespace talvo
