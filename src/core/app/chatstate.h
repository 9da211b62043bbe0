#pragma once

// The main window's own state, one per process: the trail of pages it shows, the requests
// to focus a composer, the title-bar geometry, whether the window is meant to be on screen,
// what work the user has seen, the archive policy, the pending rename, the delete
// confirmations and the failure alert, the sidebar's folds and section, and the settings
// item to highlight. Views change it through the operations below or its setters.
//
// Each field has its own signal, sent only on a change and only once the state is whole;
// the trail operations always announce the trail. Assigning `seen` or `archiveAfter` stores
// it, changed or not. Main thread.

#include "core/app/sidebarsections.h"
#include "core/app/windowtrail.h"
#include "core/records/api/conversation.h"
#include "core/records/worklist.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

class Settings;
struct Job;

// The strip along the top of the window's content: its height, and where free space
// begins after the window's own buttons.
struct WindowChrome
{
    qreal bar = 48;
    qreal afterLights = 12;

    bool operator==(const WindowChrome &) const = default;
};

enum class PanelSection { home, conversations, settings, sphere };
enum class SettingsSpotlight { remoteAccess, pairDevice };

class ChatState : public QObject
{
    Q_OBJECT
public:
    // The task being renamed inline, and whether in the title bar's field.
    struct Renaming
    {
        QString id;
        bool inBar = false;

        bool operator==(const Renaming &) const = default;
    };

    static constexpr auto sinceKey = "newWorkSince";
    static constexpr auto seenKey = "newWorkSeen";
    static constexpr auto archiveAfterKey = "TalvoArchiveAfter";

    explicit ChatState(Settings &defaults, QObject *parent = nullptr);

    const WindowTrail &trail() const { return m_trail; }
    qint64 composerFocusRequest() const { return m_composerFocusRequest; }
    qint64 homeFocusRequest() const { return m_homeFocusRequest; }
    const WindowChrome &chrome() const { return m_chrome; }
    bool visible() const { return m_visible; }
    const QDateTime &since() const { return m_since; }
    const QSet<QString> &seen() const { return m_seen; }
    ArchiveAfter archiveAfter() const { return m_archiveAfter; }
    const std::optional<Renaming> &renaming() const { return m_renaming; }
    const std::optional<SidebarSections::JobRow> &deleting() const { return m_deleting; }
    const std::optional<RunnerConversation> &deletingConversation() const { return m_deletingConversation; }
    const std::optional<QString> &taskProblem() const { return m_taskProblem; }
    const QSet<QString> &folded() const { return m_folded; }
    const QSet<QString> &more() const { return m_more; }
    PanelSection section() const { return m_section; }
    qint64 sphereChanged() const { return m_sphereChanged; }
    const std::optional<SettingsSpotlight> &spotlight() const { return m_spotlight; }

    // Always announces the trail.
    void setTrail(WindowTrail trail);
    void setComposerFocusRequest(qint64 request);
    void setHomeFocusRequest(qint64 request);
    void setChrome(WindowChrome chrome);
    void setVisible(bool visible);
    void setSeen(QSet<QString> seen); // stores it every time
    void setArchiveAfter(ArchiveAfter after); // stores it every time
    void setRenaming(std::optional<Renaming> renaming);
    void setDeleting(std::optional<SidebarSections::JobRow> row);
    void setDeletingConversation(std::optional<RunnerConversation> conversation);
    void setTaskProblem(std::optional<QString> problem);
    void setFolded(QSet<QString> folded);
    void setMore(QSet<QString> more);
    void setSection(PanelSection section);
    void setSphereChanged(qint64 changes);
    void setSpotlight(std::optional<SettingsSpotlight> spotlight);
    // Ends the spotlight when it is on `spotlight`; another stays.
    void clearSpotlight(SettingsSpotlight spotlight);

    // On screen, at the job's page; without one at the conversation, whose composer is asked
    // to take the keys.
    void open(const std::optional<QString> &job);
    // The home page, whose composer is asked to take the keys.
    void goHome();
    // A page opened from the one shown: the step joins the trail, or the trail goes back to
    // it, so back and Escape return to where the user came from.
    void go(const WindowStep &step);
    // The page before the shown one; home from a trail of one step.
    void back();
    // A settings page; with none, the one open or else General.
    void openSettings(std::optional<SettingsPage> page, std::optional<SettingsSpotlight> spotlight = std::nullopt);

    // Runs a task action; its failure becomes the alert's sentence. A success leaves the
    // sentence of another attempt standing: the user has not read it yet.
    void attempt(std::function<QCoro::Task<>()> action);

    // Ends an inline rename of `job` and, unless it was cancelled (no name) or the trimmed name
    // is blank or the job's shown title, sends the trimmed name through `rename`.
    void commitRename(const Job &job, const std::optional<QString> &name,
                      std::function<QCoro::Task<>(QString id, QString title)> rename);

    // The delete confirmation's pieces for a task.
    static std::optional<QString> deleteTaskBlocker(const Job &job);
    static QString deleteTaskConsequences(const Job &job);
    static QString deleteTaskAlertTitle(const Job &job);
    static QString deleteTaskAlertMessage(const Job &job);
    static QString deleteConversationAlertTitle(const RunnerConversation &conversation);
    static QString deleteConversationAlertMessage();
    static QString taskProblemAlertTitle();

    // "Delete task" was pressed on the confirmation of a task judged earlier: judged again on
    // `current`, the job as the feed holds it now. None (gone meanwhile) sends nothing; one
    // that can't go now says why in the alert.
    void deleteTask(const Job *current, std::function<QCoro::Task<>(QString id)> remove);

Q_SIGNALS:
    void trailChanged();
    void composerFocusRequestChanged();
    void homeFocusRequestChanged();
    void chromeChanged();
    void visibleChanged();
    void seenChanged();
    void archiveAfterChanged();
    void renamingChanged();
    void deletingChanged();
    void deletingConversationChanged();
    void taskProblemChanged();
    void foldedChanged();
    void moreChanged();
    void sectionChanged();
    void sphereChangedChanged();
    void spotlightChanged();

private:
    // Fields told at the end of one change, in the order of their declaration.
    enum Field : quint32 {
        trailField = 1u << 0,
        composerFocusField = 1u << 1,
        homeFocusField = 1u << 2,
        chromeField = 1u << 3,
        visibleField = 1u << 4,
        seenField = 1u << 5,
        archiveAfterField = 1u << 6,
        renamingField = 1u << 7,
        deletingField = 1u << 8,
        deletingConversationField = 1u << 9,
        taskProblemField = 1u << 10,
        foldedField = 1u << 11,
        moreField = 1u << 12,
        sectionField = 1u << 13,
        sphereChangedField = 1u << 14,
        spotlightField = 1u << 15,
    };
    void tell(quint32 fields);
    void storeSeen();

    Settings &m_defaults;
    WindowTrail m_trail;
    qint64 m_composerFocusRequest = 0;
    qint64 m_homeFocusRequest = 0;
    WindowChrome m_chrome;
    bool m_visible = true;
    QDateTime m_since;
    QSet<QString> m_seen;
    ArchiveAfter m_archiveAfter = ArchiveAfter::threeDays;
    std::optional<Renaming> m_renaming;
    std::optional<SidebarSections::JobRow> m_deleting;
    std::optional<RunnerConversation> m_deletingConversation;
    std::optional<QString> m_taskProblem;
    QSet<QString> m_folded;
    QSet<QString> m_more;
    PanelSection m_section = PanelSection::home;
    qint64 m_sphereChanged = 0;
    std::optional<SettingsSpotlight> m_spotlight;
};

// How any view of the window opens a settings page: it holds the state weakly, and says
// whether the caller animates the change.
struct OpenSettingsPage
{
    QPointer<ChatState> state;
    bool animated = true;

    // False when the state is gone.
    bool operator()(std::optional<SettingsPage> page, std::optional<SettingsSpotlight> spotlight = std::nullopt) const;
    // Clears the spotlight once a settings view has shown it, when it is still that one.
    void clearSpotlight(SettingsSpotlight spotlight) const;

    bool operator==(const OpenSettingsPage &other) const
    {
        return state.data() == other.state.data() && animated == other.animated;
    }
};

} // namespace talvo
