#pragma once

// The panel from which tasks are attached to the message: a search field over the matching
// tasks. Up and Down move the highlight round, Return or a click takes a task, Escape closes.

#include "core/models/taskpickermodel.h"

#include <QFrame>
#include <QStyledItemDelegate>
#include <QTimer>

class QLabel;
class QLineEdit;
class QListView;

namespace talvo {

class TaskPickerDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 36;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class TaskPicker : public QFrame
{
    Q_OBJECT
public:
    static constexpr int tallestList = 240;

    // `tasks` offered, `attached` the ids already attached.
    TaskPicker(const QList<Job> &tasks, const QList<QString> &attached, QWidget *parent = nullptr);

    TaskPickerModel &model() { return m_model; }
    QLineEdit *search() const { return m_search; }
    QListView *list() const { return m_list; }
    // Opens under `anchor`'s rectangle (global), `width` wide, with the search focused.
    void popUp(const QRect &anchor, int width);

Q_SIGNALS:
    void picked(const talvo::Job &job);
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow(const TaskPickerModel::Outcome &outcome);
    void fitList();

    TaskPickerModel m_model;
    QLineEdit *m_search;
    QListView *m_list;
    QLabel *m_empty;
    QTimer m_fitting;
};

} // namespace talvo
