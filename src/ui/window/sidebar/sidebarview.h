#pragma once

// The window's left column: the icon rail, and beside it the panel of the section chosen on it.
// Home lists the tasks (grouped by type or status, searchable, folding, a few finished rows per
// group until asked for all) with "New task" on top and the archive's entry below; the
// conversations section lists the conversations once the runner serves them; settings lists
// the settings pages; the workspace section shows the workspace panel in the panel's place. The
// header carries the section's title and, over the home list, the "Home options" menu. The
// workspace panel is made each time its section shows and goes when another one does.

#include "core/feed/feedview.h"
#include "core/platform/cancellation.h"
#include "ui/window/windowactions.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QMenu;
class QStackedLayout;

namespace talvo {

class ArchivedRow;
class ChatState;
class ConversationsPanel;
class FadeTruncated;
class IconButton;
class IconStrip;
class Settings;
class SettingsRow;
class SidebarHome;
class SidebarListView;
class SpherePanel;

class SidebarView : public QWidget
{
    Q_OBJECT
public:
    SidebarView(ChatState &state, FeedView feed, WindowActions actions, Settings &defaults,
                std::function<void()> onNewTask, QWidget *parent = nullptr);
    ~SidebarView() override;

    // The width it must take, the rail's included.
    void setSidebarWidth(int width);

    // What tests and screens reach.
    SidebarHome &home() const { return *m_home; }
    IconStrip *rail() const { return m_rail; }
    SidebarListView *homeList() const { return m_list; }
    ConversationsPanel *conversations() const { return m_conversations; }
    FadeTruncated *title() const { return m_title; }
    IconButton *searchButton() const { return m_searchButton; }
    IconButton *optionsButton() const { return m_optionsButton; }
    QMenu *optionsMenu() const { return m_options; }
    QLineEdit *searchField() const { return m_searchField; }
    ArchivedRow *archivedRow() const { return m_archived; }
    QList<SettingsRow *> settingsRows() const;
    SpherePanel *spherePanel() const; // while the workspace section shows
    bool searching() const { return m_searching; }
    bool sharingOn() const { return m_sharingOn; }
    bool showsConversations() const;

    void toggleSearch();
    void closeSearch();
    // Gives the keys to the section shown, which a screen reader names: the user chose it.
    void focusSection();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSection();
    void buildOptions();
    void refreshSettings();
    void refreshSharing();
    void refreshArchived();
    void placeOverlays();
    void clearSearches();

    ChatState &m_state;
    FeedView m_feed;
    WindowActions m_actions;
    Settings &m_defaults;
    SidebarHome *m_home;
    IconStrip *m_rail;
    QStackedLayout *m_panels;
    QWidget *m_section;
    QPointer<SpherePanel> m_sphere;
    QWidget *m_drag;
    FadeTruncated *m_title;
    IconButton *m_optionsButton;
    QMenu *m_options;
    IconButton *m_searchButton;
    QWidget *m_searchBox;
    QLineEdit *m_searchField;
    QStackedLayout *m_lists;
    SidebarListView *m_list;
    QWidget *m_settings;
    ConversationsPanel *m_conversations;
    ArchivedRow *m_archived;
    bool m_searching = false;
    QString m_homeSearch;
    QString m_conversationsSearch;
    bool m_sharingOn = false;
    std::optional<CancellationToken> m_sharingLookup;
    RunnerConnection::State m_lookedUpAt = RunnerConnection::State::offline;
    bool m_lookedUp = false;
};

} // namespace talvo
