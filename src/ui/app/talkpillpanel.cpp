/*
 * Wraps the pill's widget in a fixed-size window and carries out the host interface's calls on it;
 * showing also picks a screen and a position first.
 */
#include "ui/app/talkpillpanel.h"

#include "ui/app/talkpill.h"
#include "ui/design/announcer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace talvo {

TalkPillPanel::TalkPillPanel(IslandModel &model, QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
    , m_pill(new TalkPill(model, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(panelSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pill);
}

// On an area at (0, 30) that is 1920 wide, x is (1920 - 460) / 2 = 730 and y is 34.
QPoint TalkPillPanel::placement(const QRect &available)
{
    return {available.x() + (available.width() - panelSize.width()) / 2, available.top() + 4};
}

// QWidget::show() isn't virtual, so a call through a QWidget pointer skips this placement.
void TalkPillPanel::show()
{
    // Placed again on every show, on the screen the pointer is on. Wayland compositors
    // place windows themselves and ignore this.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, the panel keeps its last position.
    if (screen)
        move(placement(screen->availableGeometry()));
    QWidget::show();
    raise();
}

void TalkPillPanel::hide() { QWidget::hide(); }

bool TalkPillPanel::isVisible() const { return QWidget::isVisible(); }

// Unqualified, the name would find this method and recurse.
void TalkPillPanel::announce(const QString &text) { talvo::announce(text); }

} // namespace talvo
