#include "ui/window/chatwindow.h"

#include "core/feed/alertplace.h"
#include "ui/character/talvocharacter.h"
#include "ui/design/appearance.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/splashmark.h"
#include "ui/design/talvomark.h"
#include "ui/settings/spotlit.h"
#include "ui/uiversion.h"
#include "ui/window/homeview.h"
#include "ui/window/standinpage.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace talvo {

namespace {

QString settingsTitle(std::optional<SettingsPage> page)
{
    switch (page.value_or(SettingsPage::general)) {
    case SettingsPage::general:
        return ChatWindow::tr("General");
    case SettingsPage::runner:
        return ChatWindow::tr("Runner");
    case SettingsPage::sphere:
        return ChatWindow::tr("Workspace");
    case SettingsPage::remote:
        return ChatWindow::tr("Remote access");
    case SettingsPage::about:
        return ChatWindow::tr("About");
    }
    return {};
}

} // namespace

ChatWindow::ChatWindow(FeedView feed, EngineDownLine *line, QObject *parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_line(line)
    , m_isActive([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; })
    , m_makeCharacter([] { return std::make_unique<TalvoCharacter>(QStringLiteral("embed&size=1.23")); })
{
}

ChatWindow::~ChatWindow()
{
    delete m_splash;
    delete m_window;
}

TalvoCharacter &ChatWindow::character()
{
    if (!m_character)
        m_character = m_makeCharacter();
    return *m_character;
}

void ChatWindow::makeWindow()
{
    auto *window = new QWidget;
    window->setWindowTitle(QString::fromLatin1(ui::applicationDisplayName));
    window->setWindowIcon(talvoIcon());
    window->setMinimumSize(560, 420);
    window->resize(960, 680);
    window->setAutoFillBackground(true);
    QPalette colours = window->palette();
    colours.setColor(QPalette::Window, Palette::window);
    window->setPalette(colours);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!m_menuActions.isEmpty()) {
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(Metrics::windowBarInsets);
        bar->addStretch(1);
        auto *button = new QToolButton;
        button->setText(QStringLiteral("\u22EF"));
        button->setToolTip(tr("Menu"));
        button->setAutoRaise(true);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; padding: %3px %4px; "
                                             "border-radius: %5px; } QToolButton:hover { background: %2; } "
                                             "QToolButton::menu-indicator { image: none; }")
                                  .arg(styleSheetColour(Palette::textSecondary), styleSheetColour(Palette::raised))
                                  .arg(Metrics::hairGap)
                                  .arg(Metrics::gap)
                                  .arg(Metrics::smallRadius));
        auto *menu = new QMenu(button);
        menu->addActions(m_menuActions);
        button->setMenu(menu);
        bar->addWidget(button);
        layout->addLayout(bar);
        m_menuButton = button;
    }
    m_pages = new QStackedWidget;
    m_home = new HomeView(m_feed, &character(), m_line);
    m_conversation = new StandInPage(tr("Conversation"));
    m_job = new StandInPage(tr("Task"));
    m_settings = new StandInPage(tr("Settings"));
    for (QWidget *page : {static_cast<QWidget *>(m_home), static_cast<QWidget *>(m_conversation),
                          static_cast<QWidget *>(m_job), static_cast<QWidget *>(m_settings)})
        m_pages->addWidget(page);
    layout->addWidget(m_pages);
    m_window = window;
    connect(&m_state, &ChatState::changed, m_pages, [this] { showPlace(); });
    connect(&m_state, &ChatState::spotlightChanged, m_pages, [this] {
        const std::optional<ChatState::Step> last = m_state.last();
        if (last && last->kind == ChatState::Step::Kind::settings && m_state.spotlight())
            if (QScrollArea *area = m_settingsViews.value(last->page.value_or(SettingsPage::general)))
                scrollToSpotlight(*area, *m_state.spotlight());
    });
    showPlace();
    Q_EMIT windowMade(window);
}

void ChatWindow::showPlace()
{
    const std::optional<ChatState::Step> last = m_state.last();
    if (!last) {
        m_pages->setCurrentWidget(m_home);
        return;
    }
    switch (last->kind) {
    case ChatState::Step::Kind::job:
        m_job->setDetail(tr("Task %1").arg(last->id));
        m_pages->setCurrentWidget(m_job);
        break;
    case ChatState::Step::Kind::conversation:
        m_conversation->setDetail(last->id.isEmpty() ? tr("The latest conversation")
                                                     : tr("Conversation %1").arg(last->id));
        m_pages->setCurrentWidget(m_conversation);
        break;
    case ChatState::Step::Kind::settings:
        if (QScrollArea *area = settingsArea(last->page.value_or(SettingsPage::general))) {
            m_pages->setCurrentWidget(area);
            if (m_state.spotlight())
                scrollToSpotlight(*area, *m_state.spotlight());
            break;
        }
        m_settings->setDetail(settingsTitle(last->page));
        m_pages->setCurrentWidget(m_settings);
        break;
    }
}

void ChatWindow::open(const std::optional<QString> &job, bool home)
{
    if (job)
        m_state.showJob(*job);
    else
        m_state.showConversation();
    if (home)
        m_state.goHome();
    Q_EMIT opened(job.has_value());
    showWindow();
}

void ChatWindow::openSettings(std::optional<SettingsPage> page, std::optional<SettingsSpotlight> spotlight)
{
    if (page)
        m_state.openSettings(*page, spotlight);
    else
        m_state.showSettings(page);
    showWindow();
}

QScrollArea *ChatWindow::settingsArea(SettingsPage page)
{
    if (QScrollArea *area = m_settingsViews.value(page))
        return area;
    const auto maker = m_settingsMakers.constFind(page);
    if (maker == m_settingsMakers.cend())
        return nullptr;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(Metrics::settingsPageInsets);
    column->setSpacing(0);
    column->addWidget(maker.value()(m_state));
    column->addStretch(1);
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    m_pages->addWidget(area);
    m_settingsViews.insert(page, area);
    return area;
}

QWidget *ChatWindow::settingsView(SettingsPage page) const
{
    QScrollArea *area = m_settingsViews.value(page);
    return area ? area->widget() : nullptr;
}

QCoro::Task<> ChatWindow::openConversation(QString id)
{
    m_state.showConversation(id);
    co_return;
}

bool ChatWindow::isOpen() const { return m_window && m_window->isVisible(); }

bool ChatWindow::isSeen() const { return m_isActive() && isOpen() && !m_window->isMinimized(); }

bool ChatWindow::isShowing(const AlertPlace &place) const
{
    if (!isSeen())
        return false;
    const std::optional<ChatState::Step> last = m_state.last();
    switch (place.kind) {
    case AlertPlace::Kind::job:
        return last && last->kind == ChatState::Step::Kind::job && last->id == place.id;
    case AlertPlace::Kind::conversation:
        return last && last->kind == ChatState::Step::Kind::conversation && last->id == place.id;
    case AlertPlace::Kind::window:
        return true;
    }
    return false;
}

bool ChatWindow::isShowingConversation() const
{
    const std::optional<ChatState::Step> last = m_state.last();
    return isSeen() && last && last->kind == ChatState::Step::Kind::conversation;
}

bool ChatWindow::isShowingHomeOrConversation() const
{
    const std::optional<ChatState::Step> last = m_state.last();
    return isSeen() && (!last || last->kind == ChatState::Step::Kind::conversation);
}

bool ChatWindow::isShowingSettings(SettingsPage page) const
{
    const std::optional<ChatState::Step> last = m_state.last();
    return isOpen() && !m_window->isMinimized() && last && last->kind == ChatState::Step::Kind::settings
        && last->page.value_or(SettingsPage::general) == page;
}

void ChatWindow::showWindow()
{
    if (m_window) {
        m_window->setWindowOpacity(1);
        if (m_splash)
            dismissSplash(false, true);
        m_window->show();
        bringForward();
        return;
    }
    makeWindow();
    if (character().isReady()) {
        m_window->show();
        bringForward();
        return;
    }
    // Unseen until the splash ends; compositors without opacity (Wayland) show it at once.
    m_window->setWindowOpacity(0);
    m_window->show();
    m_window->raise();
    showSplash();
}

void ChatWindow::showSplash()
{
    auto *panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setWindowTitle(QString::fromLatin1(ui::applicationDisplayName));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<ChatWindow> owner(this);
    TalvoCharacter &shown = character();
    auto *card =
        new SplashMark([character = QPointer<TalvoCharacter>(&shown)] { return character && character->isReady(); },
                       [owner](bool reduceMotion) {
                           if (owner)
                               owner->dismissSplash(true, reduceMotion);
                       });
    layout->addWidget(card);
    connect(&shown, &TalvoCharacter::readyChanged, card, [card, &shown] { card->readyChanged(shown.isReady()); });
    panel->adjustSize();
    if (const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = panel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel->move(frame.topLeft());
    }
    panel->show();
    m_splash = panel;
}

void ChatWindow::dismissSplash(bool reveal, bool reduceMotion)
{
    QWidget *panel = m_splash;
    if (!panel)
        return;
    m_splash.clear();
    panel->hide();
    panel->deleteLater();
    if (!reveal || !m_window)
        return;
    if (reduceMotion) {
        m_window->setWindowOpacity(1);
    } else {
        auto *fade = new QPropertyAnimation(m_window, "windowOpacity", m_window);
        fade->setDuration(fadeInMs);
        fade->setStartValue(m_window->windowOpacity());
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    bringForward();
}

void ChatWindow::bringForward()
{
    m_window->raise();
    m_window->activateWindow();
}

} // namespace talvo
