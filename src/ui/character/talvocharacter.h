#pragma once

// The animated character: a page of our own that the application loads once and drives by
// small script calls (look at a point, notice a click, be poked, change mood, rest). The page
// answers "ready" once it has drawn its first frame, and again after the host loads it anew
// because the page was lost. Main thread.

#include "ui/character/characterpagehost.h"

#include <QPointF>
#include <QTimer>

#include <memory>
#include <optional>

namespace talvo {

class TalvoCharacter : public QObject
{
    Q_OBJECT
public:
    static constexpr int pauseDelayMs = 900;
    static constexpr int readyWatchMs = 5000;

    // Starts loading "talvo://character/talvo.html?" + `query` at once in `host`.
    TalvoCharacter(const QString &query, std::unique_ptr<CharacterPageHost> host, QObject *parent = nullptr);
    // In a web view of its own, from the web host's module.
    explicit TalvoCharacter(const QString &query, QObject *parent = nullptr);
    ~TalvoCharacter() override;

    CharacterPageHost &host() const { return *m_host; }
    // The view that shows the page.
    QWidget *view() const { return m_host->view(); }

    bool isLoaded() const { return m_loaded; }
    bool isReady() const { return m_ready; }
    bool isPaused() const { return m_paused; }
    QString mood() const { return m_mood; }
    std::optional<QPointF> looking() const { return m_looking; }

    // "idle", "loading", "listening" or "working".
    void setMood(const QString &mood);
    // A resting character is quiet at once and paused a moment later.
    void setPaused(bool paused);

    // The pointer is at `point`, in the page's client coordinates, or gone.
    void look(std::optional<QPointF> point);
    // A click in the window outside the page's view.
    void notice(QPointF point);
    // A click on the page's view.
    void poke(QPointF point);

Q_SIGNALS:
    void loadedChanged();
    void readyChanged();
    void pausedChanged();
    void moodChanged();

private:
    void finished(bool ok);
    void lost();
    void receive(const QString &text);
    void applyPause();
    void call(const QString &script, const QJsonObject &arguments = {});

    std::unique_ptr<CharacterPageHost> m_host;
    bool m_loaded = false;
    bool m_paused = false;
    std::optional<QPointF> m_looking;
    bool m_ready = false;
    QString m_mood = QStringLiteral("idle");
    // Owned, so neither fires after the character is gone.
    QTimer m_readyWatch;
    QTimer m_pauseDelay;
};

} // namespace talvo
