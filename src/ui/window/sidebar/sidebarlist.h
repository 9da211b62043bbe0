#pragma once

// The sidebar's home list: a list view over SidebarModel whose rows are painted by
// SidebarDelegate, no widget per row. A row's hover fill eases in and out (its fraction kept by
// row id); working dots and loading bars pulse on the shared clock while such a row is on
// screen. A task's ellipsis, a right click, the menu key or Shift+F10 open its TaskMenu; its
// rename is an editor of the view (RenameField), which keeps its text and focus through the
// feed's events. Return opens a row, Space folds a head.

#include "core/feed/feedview.h"
#include "core/models/sidebarmodel.h"
#include "ui/design/taskmenu.h"
#include "ui/design/widgetrows.h"
#include "ui/window/windowactions.h"

#include <QElapsedTimer>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace talvo {

class ChatState;
class RenameField;
class SidebarListView;

class SidebarDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit SidebarDelegate(SidebarListView &view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // The ellipsis of a task row at `rect`, and the name part of a head.
    static QRect ellipsisRect(const QRect &rect);
    static QRect titleRect(const QRect &rect);
    static QRect headNameRect(const QRect &rect, const QString &label);
    // What the last paint drew that moves with the clock (a working mark, a skeleton's bar), in
    // the viewport's coordinates.
    const QRegion &motion() const { return m_motion; }
    void resetMotion() const { m_motion = QRegion(); }

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    SidebarListView &m_view;
    mutable QRegion m_motion;
};

class SidebarListView : public RowsListView
{
    Q_OBJECT
public:
    struct Acts
    {
        std::function<void()> newTask;
    };

    SidebarListView(SidebarModel &model, FeedView feed, ChatState &state, WindowActions actions, Acts acts,
                    QWidget *parent = nullptr);

    SidebarModel &sidebarModel() const { return m_model; }
    ChatState &state() const { return m_state; }
    // The row under the pointer and how far its fill has come in.
    const QString &hovered() const { return m_hovered; }
    // Whether the paint under way repaints any of `rect` (viewport coordinates). The list asks
    // its rows to paint everything within the bounds of what it repaints.
    bool exposes(const QRect &rect) const { return !m_exposed || m_exposed->intersects(rect); }
    qreal hoverFraction(const QString &id) const { return m_fractions.value(id); }
    RenameField *renameField() const;
    // The menu of the task in `row`, made and shown at `at` (global); none for another row.
    TaskMenu *openTaskMenu(int row, const QPoint &at);
    TaskMenu *taskMenu() const { return m_menu; }
    // What a click or Return on the row does.
    void activate(int row, std::optional<QPoint> at = std::nullopt);
    // The editor reports: the rename ends, and a changed name is sent.
    void renamed(const QString &jobID, const std::optional<QString> &text);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void setHovered(const QString &id);
    void stepHover();
    void followRenaming();
    // The clock runs while something it moves is on screen.
    void followMotion();

    SidebarModel &m_model;
    FeedView m_feed;
    ChatState &m_state;
    WindowActions m_actions;
    Acts m_acts;
    SidebarDelegate *m_delegate;
    QString m_hovered;
    QHash<QString, qreal> m_fractions;
    QElapsedTimer m_hoverClock;
    bool m_hoverMoving = false;
    bool m_clockFollowed = false;
    // Where the clock moves something on screen: a tick repaints only these pixels.
    QRegion m_motion;
    std::optional<QRegion> m_exposed;
    QPointer<TaskMenu> m_menu;
    QPointer<QWidget> m_editor;
    QString m_editing; // the row id of the open editor
};

} // namespace talvo
