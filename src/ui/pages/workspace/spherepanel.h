#pragma once

// The sidebar's workspace panel: the workspace's name with its options menu, how many members
// it has, the ways into its knowledge page and the invite sheet, the members and the open
// invitations, each in a section that folds. It refreshes while it shows; finding itself out
// of the workspace, or once it left, it sends the sidebar home and tells the window.

#include "core/sphere/spherepanelmodel.h"
#include "ui/design/controlbutton.h"

#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>

class QLabel;
class QMessageBox;
class QPropertyAnimation;
class QScrollArea;

namespace talvo {

class ChatState;
class FigureLabel;
class IconButton;
class InvitedRowDelegate;
class InviteSheet;
class MemberRowDelegate;
class PanelRow;
class RowBones;
class SphereInvitationListModel;
class SphereMemberListModel;

// A section's header: its title, a chevron that turns to point right while folded, and
// optionally a count at its end. Checked while open.
class SectionHeader : public ControlButton
{
    Q_OBJECT
public:
    explicit SectionHeader(const QString &title, QWidget *parent = nullptr);

    void setCount(std::optional<int> count);
    // Open or folded; the chevron turns on the fold curve unless `animated` is false.
    void setOpen(bool open, bool animated);
    qreal turn() const { return m_turn; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::optional<int> m_count;
    qreal m_turn = 0;
    bool m_hovering = false;
    QVariantAnimation m_turning;
};

// A list exactly as tall as its rows, which never scrolls itself: the panel scrolls.
class RowsView : public QListView
{
    Q_OBJECT
public:
    RowsView(int rowHeight, QWidget *parent = nullptr);
    void setModel(QAbstractItemModel *model) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    void fit();
    int m_rowHeight;
};

// The open invitations: the row under the pointer shows "⋯", whose menu resends or cancels;
// Return, Space and the menu key open the same menu for the current row.
class InvitedList : public RowsView
{
    Q_OBJECT
public:
    InvitedList(SpherePanelModel &model, QWidget *parent = nullptr);

    InvitedRowDelegate *rowDelegate() const { return m_delegate; }
    IconButton *moreButton() const { return m_more; }
    QMenu *menu() const { return m_menu; }
    // The menu of the row at `index`, popped up at `at` (global).
    void openMenu(const QModelIndex &index, const QPoint &at);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void hover(const QModelIndex &index);

    SpherePanelModel &m_model;
    InvitedRowDelegate *m_delegate;
    IconButton *m_more;
    QPointer<QMenu> m_menu;
};

// The options button: the workspace's menu pops up at once on a click or a key.
class OptionsButton : public QToolButton
{
    Q_OBJECT
public:
    explicit OptionsButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_keyboardFocus = false; // the ring shows for the keyboard's focus only
};

class SpherePanel : public QWidget
{
    Q_OBJECT
public:
    // Without `parts.left` the panel sends the sidebar home and counts the change on `state`.
    SpherePanel(ChatState &state, SpherePanelModel::Parts parts, QWidget *parent = nullptr);
    ~SpherePanel() override;

    // What tests and screens reach.
    SpherePanelModel &model() const { return *m_model; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *countLabel() const { return m_count; }
    OptionsButton *optionsButton() const { return m_options; }
    QMenu *optionsMenu() const { return m_menu; }
    PanelRow *knowledgeRow() const { return m_knowledge; }
    PanelRow *inviteRow() const { return m_invite; }
    SectionHeader *membersHeader() const { return m_membersHeader; }
    SectionHeader *invitedHeader() const { return m_invitedHeader; }
    QWidget *membersBody() const { return m_membersBody; }
    RowBones *bones() const { return m_bones; }
    RowsView *memberList() const { return m_memberList; }
    QLabel *justYouLabel() const { return m_justYou; }
    QLabel *problemLabel() const { return m_problem; }
    InvitedList *invitedList() const { return m_invitedList; }
    QScrollArea *scrollArea() const { return m_scroll; }
    MemberRowDelegate *memberDelegate() const { return m_memberDelegate; }
    QMessageBox *leaveBox() const;
    InviteSheet *inviteSheet() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void refresh();
    void fitTitle();
    void buildMenu();
    void syncSent();
    void fold(QWidget *body, bool open);
    void openStep(bool knowledge);
    void showLeaveBox();
    void showInviteSheet();

    ChatState &m_state;
    SpherePanelModel *m_model;
    SphereMemberListModel *m_members;
    SphereInvitationListModel *m_invitations;
    QWidget *m_drag;
    QLabel *m_title;
    QString m_name; // the title's whole text
    OptionsButton *m_options;
    QMenu *m_menu;
    QLabel *m_count;
    QScrollArea *m_scroll;
    PanelRow *m_knowledge;
    PanelRow *m_invite;
    SectionHeader *m_membersHeader;
    QWidget *m_membersBody;
    RowBones *m_bones;
    RowsView *m_memberList;
    MemberRowDelegate *m_memberDelegate;
    QLabel *m_justYou;
    QLabel *m_problem;
    QWidget *m_invitedSection;
    SectionHeader *m_invitedHeader;
    QWidget *m_invitedBody;
    InvitedList *m_invitedList;
    QPointer<QMessageBox> m_leaveBox;
    QPointer<InviteSheet> m_sheet;
    bool m_shownFolded = false;
    bool m_shownInvitedFolded = false;
};

} // namespace talvo
