#pragma once

// A decision, permission request or watch notice where it stands in the thread: its kind,
// its title and what it says, and once answered the answer. It takes the keyboard focus,
// so that the waiting bar's jump lands on it. Answering in place is the inline cards'.

#include "core/models/threadbuilder.h"

#include <QWidget>

class QLabel;

namespace talvo {

class ThreadCard : public QWidget
{
    Q_OBJECT
public:
    explicit ThreadCard(const ThreadItem &item, QWidget *parent = nullptr);

    void setItem(const ThreadItem &item);
    QString kind() const;
    QString title() const;
    QString answer() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    ThreadItem m_item;
    QLabel *m_kind;
    QLabel *m_title;
    QLabel *m_text;
};

} // namespace talvo
