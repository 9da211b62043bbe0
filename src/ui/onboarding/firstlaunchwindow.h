#pragma once

// The first-launch window: the current step's page above the navigation bar, in a fixed,
// dark window. It owns its model; showing it the first time starts the model's tasks and
// closing it ends them. Escape skips, Return goes on.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace talvo {

class AccountSignInFlow;
class AccountSignInSheet;
class AgentsPage;
class GitHubPage;
class FirstLaunchModel;
class HelloPage;
class NavBar;
class TalkKey;
class TalkPage;
struct Account;

class FirstLaunchWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize fixedSize{640, 580};
    // Makes the sign-in of an account for its sheet.
    using MakeSignIn = std::function<AccountSignInFlow *(const Account &)>;

    // Without `makeSignIn` no account sign-in sheet opens.
    FirstLaunchWindow(std::unique_ptr<FirstLaunchModel> model, TalkKey *talkKey, MakeSignIn makeSignIn = {},
                      QWidget *parent = nullptr);
    ~FirstLaunchWindow() override;

    FirstLaunchModel &model() const { return *m_model; }
    NavBar *navBar() const { return m_nav; }
    QStackedLayout *pages() const { return m_pages; }
    HelloPage *helloPage() const { return m_hello; }
    TalkPage *talkPage() const { return m_talk; }
    AgentsPage *agentsPage() const { return m_agents; }
    GitHubPage *gitHubPage() const { return m_gitHub; }
    AccountSignInSheet *signInSheet() const;

Q_SIGNALS:
    // Once, when the window closes, however it closes.
    void closing();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showStep();
    void followSigningIn();

    std::unique_ptr<FirstLaunchModel> m_model;
    MakeSignIn m_makeSignIn;
    QStackedLayout *m_pages;
    HelloPage *m_hello;
    TalkPage *m_talk;
    AgentsPage *m_agents;
    GitHubPage *m_gitHub;
    NavBar *m_nav;
    QPointer<AccountSignInSheet> m_sheet;
    bool m_closed = false;
};

} // namespace talvo
