/*
 * Shows the engine's message above a button that asks the engine to try again. It keeps no copy of
 * the engine's state: both signals lead to refresh(), which reads the message and the retrying
 * flag afresh. The page that holds the notice decides when it is visible, and the engine must
 * outlive it, since it is held by reference.
 */
#include "ui/onboarding/enginenotice.h"
#include "ui/onboarding/pages.h"
#include "ui/settings/setbuttonstyle.h"

#include "core/app/firstlaunchengine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

EngineNotice::EngineNotice(FirstLaunchEngine &engine, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_message(PageText::body(QString(), this))
    , m_tryAgain(new QPushButton(tr("Try Again"), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_message);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    SetButtonStyle::apply(m_tryAgain);
    m_tryAgain->setAutoDefault(false);
    m_tryAgain->setFocusPolicy(Qt::StrongFocus);
    buttons->addWidget(m_tryAgain);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(m_tryAgain, &QPushButton::clicked, &m_engine, &FirstLaunchEngine::tryAgain);
    connect(&m_engine, &FirstLaunchEngine::messageChanged, this, &EngineNotice::refresh);
    connect(&m_engine, &FirstLaunchEngine::retryingChanged, this, &EngineNotice::refresh);
    refresh();
}

void EngineNotice::refresh()
{
    m_message->setText(m_engine.message());
    m_message->setAccessibleName(m_engine.message());
    // Disabled while a retry runs, so another click can't call tryAgain() until the engine reports
    // that it has ended.
    m_tryAgain->setEnabled(!m_engine.retrying());
}

} // namespace talvo
