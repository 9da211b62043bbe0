#pragma once

// The sheet in which an admin invites people to the workspace: by e-mail, one single-use link
// per address mailed from the user's mail application, and by the reusable team link.

#include "ui/pages/workspace/sheetparts.h"

#include <QStyledItemDelegate>

#include <memory>

class QLabel;
class QListView;
class QPushButton;

namespace talvo {

class EmailTags;
class InviteSheetModel;
class SetCode;
class SetSwitch;

// A row of the made links: the address, and a "Copy link" button, "Copied" once copied.
class MadeLinkDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 36;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class InviteSheet : public WorkspaceSheet
{
    Q_OBJECT
public:
    InviteSheet(std::shared_ptr<InviteSheetModel> model, std::function<void()> close, QWidget *parent = nullptr);

    InviteSheetModel &model() const { return *m_model; }
    EmailTags *tags() const { return m_tags; }
    CapsuleButton *sendButton() const { return m_send; }
    QListView *madeList() const { return m_made; }
    QLabel *problemLabel() const { return m_problem; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    std::shared_ptr<InviteSheetModel> m_model;
    QLabel *m_onlyAdmin;
    QWidget *m_adminPart;
    EmailTags *m_tags;
    QWidget *m_domainRow;
    QLabel *m_domainLabel;
    SetSwitch *m_domainSwitch;
    SetCode *m_link;
    QLabel *m_noLink;
    QPushButton *m_linkButton;
    QLabel *m_problem;
    QWidget *m_madePart;
    QListView *m_made;
    CapsuleButton *m_send;
};

} // namespace talvo
