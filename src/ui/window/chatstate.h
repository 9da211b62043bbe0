#pragma once

// Where the main window stands: its section and the trail of pages opened from there.
// Empty trail in the home section is the home page.

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace talvo {

enum class SettingsPage { general, runner, sphere, remote, about };

// The settings controls that can be highlighted when a page opens for them.
enum class SettingsSpotlight { remoteAccess, pairDevice };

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

    // The settings control to highlight, while the user has not used it yet.
    std::optional<SettingsSpotlight> spotlight() const { return m_spotlight; }
    // Opens a settings page with that control highlighted, or none.
    void openSettings(SettingsPage page, std::optional<SettingsSpotlight> spotlight = std::nullopt);
    // Ends the highlight when it is on `spotlight`; another stays.
    void clearSpotlight(SettingsSpotlight spotlight);

Q_SIGNALS:
    void changed();
    void spotlightChanged();

private:
    void set(Section section, QList<Step> trail);

    Section m_section = Section::home;
    QList<Step> m_trail;
    std::optional<SettingsSpotlight> m_spotlight;
};

} // namespace talvo
