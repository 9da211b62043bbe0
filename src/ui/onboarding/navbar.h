#pragma once

// The row under every first-launch page: a dot per step with the current one bright, then
// "Back" (not on the first step), "Skip" and the main button.

#include "core/app/firstlaunchstep.h"

#include <QWidget>

class QPushButton;

namespace talvo {

class FirstLaunchModel;
class TextButton;

class StepDots : public QWidget
{
    Q_OBJECT
public:
    static constexpr int dot = 6;
    static constexpr int gap = 6;

    explicit StepDots(QWidget *parent = nullptr);

    FirstLaunchStep current() const { return m_current; }
    void setCurrent(FirstLaunchStep step);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FirstLaunchStep m_current = FirstLaunchStep::hello;
};

class NavBar : public QWidget
{
    Q_OBJECT
public:
    explicit NavBar(FirstLaunchModel &model, QWidget *parent = nullptr);

    StepDots *dots() const { return m_dots; }
    TextButton *backButton() const { return m_back; }
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *mainButton() const { return m_main; }

private:
    void refresh();

    FirstLaunchModel &m_model;
    StepDots *m_dots;
    TextButton *m_back;
    QPushButton *m_skip;
    QPushButton *m_main;
};

} // namespace talvo
