#pragma once

// The line above a composer that answers a waiting decision: what it answers, a spinner
// while the answer is on its way, and the button that stops answering it.

#include "ui/design/animationclock.h"

#include <QWidget>

class QLabel;

namespace talvo {

class ChipButton;

class ReplySpinner : public QWidget
{
    Q_OBJECT
public:
    explicit ReplySpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ClockSubscription m_clock;
};

class ReplyLine : public QWidget
{
    Q_OBJECT
public:
    explicit ReplyLine(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSending(bool sending);
    QLabel *title() const { return m_title; }
    ReplySpinner *spinner() const { return m_spinner; }
    ChipButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void cancelRequested();

private:
    QLabel *m_lead;
    QLabel *m_title;
    ReplySpinner *m_spinner;
    ChipButton *m_cancel;
};

} // namespace talvo
