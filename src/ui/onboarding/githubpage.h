#pragma once

// The GitHub step: the engine notice, the signed-in card, the device code to type on
// GitHub's page, or "Open GitHub", whichever the model's state says. Every part is made
// once; the code stays the same label while the code stays, so a selection in it survives.

#include "ui/onboarding/pages.h"

namespace talvo {

class EngineNotice;
class RowControl;

class GitHubPage : public StepPage
{
    Q_OBJECT
public:
    explicit GitHubPage(FirstLaunchModel &model, QWidget *parent = nullptr);

    EngineNotice *notice() const { return m_notice; }
    SetupCard *signedInCard() const { return m_signedIn; }
    SetupCard *codeCard() const { return m_codeCard; }
    QLabel *codeLabel() const { return m_code; }
    QLabel *addressLabel() const { return m_address; }
    QWidget *waitingRow() const { return m_waiting; }
    SetupCard *notConnectedCard() const { return m_notConnected; }
    RowControl *openGitHubControl() const { return m_open; }
    RowControl *pageAgainControl() const { return m_pageAgain; }

private:
    void refresh();

    EngineNotice *m_notice;
    SetupCard *m_signedIn;
    SetupCard *m_codeCard;
    RowControl *m_pageAgain;
    QLabel *m_code;
    QLabel *m_address;
    QWidget *m_waiting;
    SetupCard *m_notConnected;
    RowControl *m_open;
};

} // namespace talvo
