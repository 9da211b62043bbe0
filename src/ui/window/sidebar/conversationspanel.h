#pragma once

// The sidebar's conversations: "New conversation", the list's last failure, then the pinned
// and the recent conversations (ConversationListModel, rows painted by a delegate), each
// opening its conversation, showing its age and offering ConversationMenu. The sidebar's search
// text narrows the list by title at once; 250 ms after the last change the runner is asked,
// and its answer shows instead. A newer text cancels the older search, whose answer is dropped.

#include "core/feed/feedview.h"
#include "core/platform/cancellation.h"
#include "ui/window/windowactions.h"

#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;

namespace talvo {

class ChatState;
class ConversationListModel;
class PanelRow;
class RenameField;
class RowBones;

// Pin or Unpin, Rename, and "Delete conversation" for one conversation, made when shown.
class ConversationMenu : public QMenu
{
    Q_OBJECT
public:
    ConversationMenu(RunnerConversation conversation, WindowActions actions, std::function<void()> onRename,
                     std::function<void()> onDelete, QWidget *parent = nullptr);
    void build();

private:
    RunnerConversation m_conversation;
    WindowActions m_actions;
    std::function<void()> m_onRename;
    std::function<void()> m_onDelete;
};

class ConversationsPanel;

class ConversationDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ConversationDelegate(ConversationsPanel &panel, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    static QRect ellipsisRect(const QRect &rect);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    ConversationsPanel &m_panel;
};

class ConversationsPanel : public QWidget
{
    Q_OBJECT
public:
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds, CancellationToken)>;
    static constexpr std::chrono::milliseconds searchWait{250};

    ConversationsPanel(FeedView feed, ChatState &state, WindowActions actions, QWidget *parent = nullptr);
    ~ConversationsPanel() override;

    // The sidebar's search text as typed.
    void setSearch(const QString &search);
    void setSleep(Sleep sleep) { m_sleep = std::move(sleep); }

    ConversationListModel &model() const { return *m_model; }
    QListView *list() const { return m_list; }
    QLabel *emptyText() const { return m_empty; }
    RowBones *bones() const { return m_bones; }
    PanelRow *newConversation() const { return m_new; }
    ConversationMenu *menu() const { return m_menu; }
    const QString &hovered() const { return m_hovered; }
    // How far the row of `id` has eased into its hover look: 0 … 1.
    qreal hoverProgress(const QString &id) const;
    // Whether the conversation is the one the conversation page shows.
    bool isOpen(const QString &id) const;
    const std::optional<QString> &renaming() const { return m_renaming; }
    RenameField *renameField() const;

    // What the row's title click, its ellipsis and Rename do.
    void openConversation(int row);
    ConversationMenu *openMenu(int row, const QPoint &at);
    // Opens the rename field on the row of `id`; an empty id closes it.
    void startRename(const QString &id);
    // The field reports: the rename ends, and a typed name goes to the list.
    void renamed(const QString &id, const std::optional<QString> &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search();
    void refreshEmpty();
    void setHovered(const QString &id);

    FeedView m_feed;
    ChatState &m_state;
    WindowActions m_actions;
    ConversationListModel *m_model;
    PanelRow *m_new;
    QLabel *m_problem;
    QListView *m_list;
    QLabel *m_empty;
    RowBones *m_bones;
    Sleep m_sleep;
    QString m_search;
    std::optional<CancellationToken> m_searching;
    QString m_hovered;
    QString m_leaving; // the row the pointer left, easing out
    qreal m_rise = 1;
    qreal m_fall = 0;
    qreal m_fallFrom = 0;
    QVariantAnimation m_ease;
    std::optional<QString> m_renaming;
    QPointer<QWidget> m_editor;
    QPointer<ConversationMenu> m_menu;
};

} // namespace talvo
