#include "ui/window/chatwindow.h"

#include "ui/character/talvocharacter.h"
#include "ui/design/palette.h"
#include "ui/design/splashmark.h"
#include "ui/design/talvomark.h"
#include "ui/uiversion.h"
#include "ui/window/homeview.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace talvo {

ChatWindow::ChatWindow(RunnerFeed &feed, QObject *parent)
    : QObject(parent), m_feed(feed),
      m_makeCharacter([] { return std::make_unique<TalvoCharacter>(QStringLiteral("embed&size=1.23")); })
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
    m_home = new HomeView(m_feed, &character());
    layout->addWidget(m_home);
    m_window = window;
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
    auto *card = new SplashMark([character = QPointer<TalvoCharacter>(&shown)] { return character && character->isReady(); },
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
