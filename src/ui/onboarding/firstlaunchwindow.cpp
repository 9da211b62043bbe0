#include "ui/onboarding/firstlaunchwindow.h"
#include "ui/design/cappedscroll.h"
#include "ui/design/palette.h"
#include "ui/design/talvomark.h"
#include "ui/onboarding/agentspage.h"
#include "ui/onboarding/githubpage.h"
#include "ui/onboarding/navbar.h"
#include "ui/onboarding/pages.h"
#include "ui/settings/accountsigninsheet.h"

#include "core/app/firstlaunchmodel.h"

#include <QCloseEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace talvo {

FirstLaunchWindow::FirstLaunchWindow(std::unique_ptr<FirstLaunchModel> model, TalkKey *talkKey, MakeSignIn makeSignIn,
                                     QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_model(std::move(model))
    , m_makeSignIn(std::move(makeSignIn))
    // Plain layers: a stacked widget would be read as a "layered pane" around each step.
    , m_pages(new QStackedLayout(new QWidget(this)))
{
    setWindowTitle(tr("Welcome to Talvo"));
    setWindowIcon(talvoIcon());
    setAccessibleName(tr("Welcome to Talvo"));
    setFixedSize(fixedSize);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::window);
    colours.setColor(QPalette::WindowText, Palette::text);
    setPalette(colours);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(36, 24, 36, 24);
    column->setSpacing(0);

    // Made in step order, so Tab walks a page's controls before the bar's.
    QWidget *steps = m_pages->parentWidget();
    m_hello = new HelloPage(*m_model, steps);
    m_talk = new TalkPage(*m_model, talkKey, steps);
    m_pages->addWidget(m_hello);
    m_pages->addWidget(m_talk);
    m_agents = new AgentsPage(*m_model, steps);
    m_gitHub = new GitHubPage(*m_model, steps);
    // With the engine notice and a long hint these two can outgrow the fixed window: they scroll.
    for (QWidget *page : {static_cast<QWidget *>(m_agents), static_cast<QWidget *>(m_gitHub)}) {
        auto *scroll = new CappedScroll(page, QWIDGETSIZE_MAX, steps);
        scroll->setAccessibleName(page->accessibleName());
        m_pages->addWidget(scroll);
    }
    column->addWidget(steps, 1);
    m_nav = new NavBar(*m_model, this);
    column->addWidget(m_nav);

    auto *skip = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    skip->setContext(Qt::WindowShortcut);
    connect(skip, &QShortcut::activated, this, [this] { m_model->advance(); });
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *main = new QShortcut(QKeySequence(key), this);
        main->setContext(Qt::WindowShortcut);
        connect(main, &QShortcut::activated, this, [this] { m_model->advance(); });
    }

    connect(m_model.get(), &FirstLaunchModel::stepChanged, this, &FirstLaunchWindow::showStep);
    connect(m_model.get(), &FirstLaunchModel::signingInChanged, this, &FirstLaunchWindow::followSigningIn);
    showStep();
}

FirstLaunchWindow::~FirstLaunchWindow()
{
    // The pages read the model while they go.
    delete m_pages->parentWidget();
    delete m_nav;
}

AccountSignInSheet *FirstLaunchWindow::signInSheet() const { return m_sheet; }

void FirstLaunchWindow::showStep()
{
    m_pages->setCurrentIndex(static_cast<int>(m_model->step()));
    // The step takes the keys, so that a screen reader says it by its title; Return, the
    // window's own, goes on from there, and Tab reaches the step's controls, then the bar's.
    QWidget *step = m_pages->currentWidget();
    if (auto *scroll = qobject_cast<QScrollArea *>(step))
        step = scroll->widget();
    if (step)
        step->setFocus(Qt::OtherFocusReason);
}

void FirstLaunchWindow::followSigningIn()
{
    const std::optional<Account> &account = m_model->signingIn();
    if (m_sheet && (!account || m_sheet->account().id != account->id)) {
        // The sheet shown belongs to an account no longer signing in here: its sign-in is dropped.
        m_sheet->reject();
        m_sheet = nullptr;
    }
    if (!account || m_sheet || !m_makeSignIn)
        return;
    const QString id = account->id;
    auto *sheet = new AccountSignInSheet(m_makeSignIn(*account), this);
    m_sheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet, id] {
        if (m_sheet == sheet)
            m_sheet = nullptr;
        // Only this account's sheet ends its own sign-in.
        const std::optional<Account> &shown = m_model->signingIn();
        if (shown && shown->id == id)
            m_model->setSigningIn(std::nullopt);
    });
    sheet->open();
}

void FirstLaunchWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->start();
}

void FirstLaunchWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (m_closed)
        return;
    m_closed = true;
    m_model->stop();
    Q_EMIT closing();
}

} // namespace talvo
