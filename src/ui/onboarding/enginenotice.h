#pragma once

// What the agents and GitHub steps show while Talvo's engine is not live: why, and "Try
// Again". It only shows the engine model's sentence, worked out when an input changed.

#include <QWidget>

class QLabel;
class QPushButton;

namespace talvo {

class FirstLaunchEngine;

class EngineNotice : public QWidget
{
    Q_OBJECT
public:
    explicit EngineNotice(FirstLaunchEngine &engine, QWidget *parent = nullptr);

    QLabel *messageLabel() const { return m_message; }
    QPushButton *tryAgainButton() const { return m_tryAgain; }

private:
    void refresh();

    FirstLaunchEngine &m_engine;
    QLabel *m_message;
    QPushButton *m_tryAgain;
};

} // namespace talvo
