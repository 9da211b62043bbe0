#pragma once

// The line above a composer that answers a waiting decision: what it answers, a spinner
// while the answer is on its way, and the button that stops answering it.

#include <QWidget>

class QLabel;

namespace talvo {

class ChipButton;
class SpinnerView;

class ReplyLine : public QWidget
{
    Q_OBJECT
public:
    explicit ReplyLine(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSending(bool sending);
    QLabel *title() const { return m_title; }
    SpinnerView *spinner() const { return m_spinner; }
    ChipButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void cancelRequested();

private:
    QLabel *m_lead;
    QLabel *m_title;
    SpinnerView *m_spinner;
    ChipButton *m_cancel;
};

} // namespace talvo
