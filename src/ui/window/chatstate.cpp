/*
 * Moves the window between sections and pages. The moves build a complete new trail and pass it to
 * one setter, which stores it and signals a change unless section and trail are both the same. The
 * highlighted settings control is kept apart, with its own signal.
 */
#include "ui/window/chatstate.h"

namespace talvo {

std::optional<ChatState::Step> ChatState::last() const
{
    if (m_trail.isEmpty())
        return std::nullopt;
    return m_trail.last();
}

void ChatState::goHome() { set(Section::home, {}); }

void ChatState::showJob(const QString &job)
{
    // A job's page opens over the section the user was in.
    QList<Step> trail = m_trail;
    // Showing the job already on top adds no step, while going from a to b and back to a leaves
    // three.
    if (trail.isEmpty() || trail.last().kind != Step::Kind::job || trail.last().id != job)
        trail.append({Step::Kind::job, job, std::nullopt});
    set(m_section == Section::settings ? Section::conversations : m_section, std::move(trail));
}

void ChatState::showConversation(const QString &conversation)
{
    set(Section::conversations, {{Step::Kind::conversation, conversation, std::nullopt}});
}

void ChatState::showSettings(std::optional<SettingsPage> page)
{
    set(Section::settings, {{Step::Kind::settings, {}, page}});
}

void ChatState::openSettings(SettingsPage page, std::optional<SettingsSpotlight> spotlight)
{
    showSettings(page);
    // The page is switched first, so whoever hears of the new highlight finds its page current.
    if (m_spotlight == spotlight)
        return;
    m_spotlight = spotlight;
    Q_EMIT spotlightChanged();
}

void ChatState::clearSpotlight(SettingsSpotlight spotlight)
{
    if (m_spotlight != spotlight)
        return;
    m_spotlight.reset();
    Q_EMIT spotlightChanged();
}

void ChatState::set(Section section, QList<Step> trail)
{
    if (section == m_section && trail == m_trail)
        return;
    m_section = section;
    m_trail = std::move(trail);
    Q_EMIT changed();
}

} // namespace talvo
