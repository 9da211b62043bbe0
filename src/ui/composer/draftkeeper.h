#pragma once

// Keeps a message box's unsent text as the draft of its place. Typing is written after a
// half-second pause, never per key, and at once when the box hides or the application quits;
// a pasted flood is kept only up to its first 100 kB.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace talvo {

class Settings;

class DraftKeeper : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int writeDelayMs = 500;
    static constexpr qsizetype largestDraftBytes = 100'000;

    // Reads the box's text through `read` and replaces it through `write`. `settings`
    // holds the drafts and outlives the keeper; `clock` is the current time.
    DraftKeeper(std::function<QString()> read, std::function<void(const QString &)> write, Settings &settings,
                Clock clock, QObject *parent = nullptr);
    ~DraftKeeper() override;

    const QString &key() const { return m_key; }
    const Clock &clock() const { return m_clock; }
    // Shows the key's draft, or empties the box when it has none. Text typed into a new
    // conversation goes with it to the conversation's own key, when that key has no draft.
    void setKey(const QString &key);
    // The box's text changed: written once typing pauses.
    void textChanged();
    // Writes a waiting change now.
    void flush();
    bool pending() const { return m_pending; }

    // `text`, cut after its first 100 kB (in UTF-8, at a character's edge).
    static QString capped(const QString &text);
    // Adds spoken words to the draft under `key`, for a box that went before they came.
    static void appendSaid(const QString &key, const QString &said, Settings &settings, const QDateTime &now);

private:
    std::function<QString()> m_read;
    std::function<void(const QString &)> m_write;
    Settings &m_settings;
    Clock m_clock;
    QString m_key;
    bool m_keyed = false;
    bool m_pending = false;
    QTimer m_timer;
};

} // namespace talvo
