#pragma once

// The strip along the top of the window's pages: the trail as crumbs after a back button,
// the options of the task or conversation on show (a menu after the last crumb), its rename
// in place, and on the right the update chip, "Go to conversation" and the window's menu.
// Behind it all, dragging moves the window. It reads the window state, the feed and the
// updater, and changes only the window state; renames and menu acts go through the window's
// actions.

#include "core/app/chatstate.h"
#include "core/app/titlebarrules.h"
#include "core/feed/feedview.h"
#include "ui/window/windowactions.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace talvo {

class ChipButton;
class Crumb;
class IconButton;
class RenameField;
class WindowDragArea;

class TitleBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int openInset = 20; // from the leading edge, beside an open sidebar
    static constexpr int closedInset = 40; // after the window's buttons and the sidebar button
    static constexpr int renameWidest = 280;

    TitleBar(ChatState &state, FeedView feed, WindowActions actions, QWidget *parent = nullptr);
    ~TitleBar() override;

    void setSidebarOpen(bool open);
    bool sidebarOpen() const { return m_sidebarOpen; }
    // The window's own menu button, kept at the right end.
    void setMenuButton(QWidget *button);
    // The name the workspace settings page heads itself with; its crumb follows it.
    void setSphereName(const QString &name);

    // What tests and screens reach; none while not shown.
    IconButton *backButton() const { return m_back; }
    QWidget *crumbRow() const { return m_crumbs; }
    QList<Crumb *> crumbs() const;
    IconButton *optionsButton() const { return m_options; }
    // The options menu as last opened.
    QMenu *optionsMenu() const { return m_menu; }
    RenameField *renameField() const { return m_rename; }
    ChipButton *updateButton() const { return m_update; }
    ChipButton *conversationButton() const { return m_conversation; }
    // Opens the options menu, as a click or the menu key does.
    void openOptions();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the trail part of the bar shows; rebuilt only when it differs.
    struct Shape
    {
        QList<QString> titles;
        enum class Menu { none, task, conversation } menu = Menu::none;
        std::optional<RenameTarget> rename;

        bool operator==(const Shape &) const = default;
    };

    Shape shape() const;
    void refresh();
    void rebuildTrail(const Shape &shape);
    void refreshChips();
    void placeInsets();
    void renamed(const RenameTarget &target, const std::optional<QString> &text);
    std::optional<RunnerConversation> shownConversation() const;
    std::optional<QString> shownJob() const;

    ChatState &m_state;
    FeedView m_feed;
    WindowActions m_actions;
    bool m_sidebarOpen = false;
    std::optional<QString> m_sphereName;
    std::optional<Shape> m_shape;
    bool m_refreshing = false;
    bool m_refreshAgain = false;

    WindowDragArea *m_drag;
    QHBoxLayout *m_row;
    QHBoxLayout *m_trailRow; // the back button, the crumbs, the menu or the rename field
    IconButton *m_back = nullptr;
    QWidget *m_crumbs = nullptr;
    IconButton *m_options = nullptr;
    RenameField *m_rename = nullptr;
    QPointer<QMenu> m_menu;
    ChipButton *m_update;
    ChipButton *m_conversation;
    QWidget *m_updateGap;
    QWidget *m_conversationGap;
    QPointer<QWidget> m_menuButton;
};

} // namespace talvo
