/*
 * Draws the plus button that opens a popup menu, and turns a pick in that menu into a signal or a
 * change of the tray. The menu isn't kept up to date between openings: aboutToShow runs rebuild(),
 * which empties it and fills it from the tray and the two offer flags as they stand at that
 * moment. The upper entries only emit signals, while the submenu of computers writes its choice
 * straight into the tray. The tray is held by reference, so it has to outlive the button.
 */
#include "ui/composer/attachmenu.h"

#include "core/composer/boxrules.h"
#include "core/composer/tray.h"
#include "ui/composer/boxicon.h"
#include "ui/design/focusring.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace talvo {

namespace {

// Disabled items read dimmed.
void dimDisabled(QMenu *menu)
{
    QPalette colours = menu->palette();
    colours.setColor(QPalette::Disabled, QPalette::Text, Palette::textTertiary);
    colours.setColor(QPalette::Disabled, QPalette::WindowText, Palette::textTertiary);
    menu->setPalette(colours);
}

QIcon symbolIcon(const QString &name)
{
    // 32 device pixels at a ratio of 2 make a 16 by 16 icon in painter units, so the 14 unit
    // symbol drawn from (1, 1) keeps a margin of 1 on each side.
    QPixmap pixmap(QSize(32, 32));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, QRectF(1, 1, 14, 14), name, Palette::text);
    return QIcon(pixmap);
}

} // namespace

QString menuTitle(const QString &text)
{
    // "R&D" becomes "R&&D", which the menu shows as "R&D"; a single "&" would vanish and underline
    // the D instead.
    QString doubled = text;
    return doubled.replace(u'&', QStringLiteral("&&"));
}

AttachMenu::AttachMenu(Tray &tray, QWidget *parent)
    : QToolButton(parent)
    , m_tray(tray)
    , m_menu(new QMenu(this))
{
    setAccessibleName(tr("Add attachment"));
    setToolTip(tr("Add attachment"));
    // Said after the name in place of the tooltip, which only repeats it.
    setAccessibleDescription(tr("Opens a menu: a screenshot, the clipboard, a file"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);
    dimDisabled(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &AttachMenu::rebuild);
}

QSize AttachMenu::sizeHint() const { return {BoxIcon::side, BoxIcon::side}; }

void AttachMenu::keyPressEvent(QKeyEvent *event)
{
    // Opened here because QToolButton answers Space but not Return or Enter; the event is accepted
    // so that it doesn't travel on to the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        showMenu();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void AttachMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBoxFace(painter, QRectF(rect()), QStringLiteral("plus"), Palette::textTertiary, underMouse() || isDown(),
                 isEnabled());
    if (hasFocus())
        FocusRing::paint(painter, QRectF(rect()), BoxIcon::radius);
}

void AttachMenu::rebuild()
{
    m_menu->clear();
    QAction *screenshot = m_menu->addAction(tr("Screenshot"), this, &AttachMenu::screenshotRequested);
    screenshot->setEnabled(!m_tray.capturing());
    m_menu->addAction(tr("Clipboard"), this, &AttachMenu::clipboardRequested);
    m_menu->addAction(tr("File…"), this, &AttachMenu::filesRequested);
    if (m_offersTasks)
        m_menu->addAction(tr("Attach tasks"), this, &AttachMenu::attachTasksRequested);
    if (!m_offersPlaces || m_tray.macs().isEmpty())
        return;

    QMenu *places = m_menu->addMenu(tr("Run on another computer"));
    dimDisabled(places);
    const std::optional<RunnerMac> &place = m_tray.place();
    // With no place set, this entry carries the checkmark. An empty optional equals no computer,
    // so each entry in the loop below then gets the laptop symbol.
    QAction *here = places->addAction(
        symbolIcon(place ? QStringLiteral("laptopcomputer") : QStringLiteral("checkmark")), tr("This computer"));
    connect(here, &QAction::triggered, &m_tray, [this] { m_tray.setPlace(std::nullopt); });
    for (const RunnerMac &mac : m_tray.macs()) {
        const bool chosen = place == mac;
        QAction *item =
            places->addAction(symbolIcon(chosen ? QStringLiteral("checkmark") : QStringLiteral("laptopcomputer")),
                              menuTitle(macTitle(mac.owner, mac.free, mac.verified)));
        // A computer that isn't free stays in the list, dimmed, but can't be picked.
        item->setEnabled(mac.free);
        // The computer is captured by value: the click comes long after the loop variable is gone.
        connect(item, &QAction::triggered, &m_tray, [this, mac] { m_tray.setPlace(mac); });
    }
    places->addSeparator();
    QAction *footer =
        places->addAction(tr("Your job runs there with your own accounts: your logins stay on this computer."));
    footer->setEnabled(false);
}

} // namespace talvo
