#pragma once

// The waiting row of a sign-in sheet: a small spinner beside "Waiting for …". When the sheet
// has nobody left to ask, the spinner goes and a sentence says why.

#include <QWidget>

class QLabel;

namespace talvo {

class SignInWaiting : public QWidget
{
    Q_OBJECT
public:
    // `waiting` is the line beside the spinner ("Waiting for GitHub").
    SignInWaiting(const QString &waiting, QWidget *parent = nullptr);

    // Stops the spinner and shows `sentence` instead of the waiting line.
    void stop(const QString &sentence);
    bool isSpinning() const;
    // The sentence shown once stopped; empty while waiting.
    QString text() const;

private:
    QWidget *m_waiting; // the spinner and its line
    QLabel *m_stopped;
};

} // namespace talvo
