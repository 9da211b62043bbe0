#pragma once

// Where the main window stands: its section and the trail of pages opened from there.
// Empty trail in the home section is the home page.

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace talvo {

enum class SettingsPage { general, accounts, runner, sphere, about };

class ChatState : public QObject
{
    Q_OBJECT
public:
    enum class Section { home, conversations, settings };

    struct Step
    {
        enum class Kind { job, conversation, settings };
        Kind kind = Kind::conversation;
        QString id; // the job, or the conversation (empty: the latest)
        std::optional<SettingsPage> page; // for settings

        bool operator==(const Step &) const = default;
    };

    using QObject::QObject;

    Section section() const { return m_section; }
    const QList<Step> &trail() const { return m_trail; }
    std::optional<Step> last() const;

    void goHome();
    void showJob(const QString &job);
    // The conversations section; with an id, that conversation.
    void showConversation(const QString &conversation = {});
    void showSettings(std::optional<SettingsPage> page);

Q_SIGNALS:
    void changed();

private:
    void set(Section section, QList<Step> trail);

    Section m_section = Section::home;
    QList<Step> m_trail;
};

} // namespace talvo
