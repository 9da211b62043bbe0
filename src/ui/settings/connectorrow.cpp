/*
 * Draws a connector's row and turns clicks and keys on it into the chosen signal. The constructor
 * builds the widgets once; from then on setItem stores a new item and present() derives texts,
 * visibility, focus policy and the button's action from m_item. The inline button and the context
 * menu both end in chosen, carrying the action to whoever owns the row. A menu may stay open while
 * the item changes, so present() also compares the new menu buttons with those the menu was built
 * from.
 */
#include "ui/settings/connectorrow.h"

#include "ui/design/agentmark.h"
#include "ui/design/focusinview.h"
#include "ui/design/fonts.h"
#include "ui/design/lineinview.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"
#include "ui/settings/setabout.h"
#include "ui/settings/setbuttonstyle.h"
#include "ui/settings/setvalue.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace talvo {

namespace {

constexpr int iconSize = 24;
constexpr int iconGap = 12;
constexpr int linesGap = 3;

// A brand's mark of our own, drawn as a symbol in the faint text colour, for the brands that
// have no image.
QString brandSymbol(const QString &brand)
{
    // A brand outside the table gives an empty string, so the caller asks hasSymbol before it
    // draws the result.
    static const QHash<QString, QString> symbols{
        {QStringLiteral("gmail"), QStringLiteral("envelope")}, {QStringLiteral("meet"), QStringLiteral("video")},
        {QStringLiteral("zoom"), QStringLiteral("video")},     {QStringLiteral("brindle"), QStringLiteral("hammer")},
        {QStringLiteral("plexum"), QStringLiteral("book")},
    };
    return symbols.value(brand);
}

// The agent whose mark stands for a brand that runs jobs.
QString brandAgent(const QString &brand)
{
    // An empty result means that the brand has no agent; paintEvent takes that as the sign to try
    // the symbol next.
    if (brand == u"openai")
        return QStringLiteral("codex");
    return brand == u"claude" || brand == u"cursor" ? brand : QString();
}

// The brand's image or mark, else the symbol; a letter in a rounded box where the application
// has none of them.
class ConnectorIcon : public QWidget
{
public:
    explicit ConnectorIcon(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(iconSize, iconSize);
        setAccessibleName(QString());
    }

    void setConnector(const Connector &connector)
    {
        // The name counts too, because its first letter is what gets painted when nothing else is
        // found.
        if (connector.brand == m_brand && connector.symbol == m_symbol && connector.name == m_name)
            return;
        m_brand = connector.brand;
        m_symbol = connector.symbol;
        m_name = connector.name;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // The cases run from the most specific to the plainest and each returns, so exactly one is
        // painted: image, agent's mark, brand symbol, own symbol, letter.
        if (m_brand && hasImage(QStringLiteral("Brands/") + *m_brand)) {
            paintImage(painter, box, QStringLiteral("Brands/") + *m_brand);
            return;
        }
        if (m_brand && !brandAgent(*m_brand).isEmpty()) {
            // A logo drawn larger than its box (the scale it is given) still fits the row's.
            const QString agent = brandAgent(*m_brand);
            // Dividing by the scale caps the drawn size at 18 of the 24 pixels. A scale of 1 gives
            // min(14, 18) = 14; a scale of 1.5 gives min(14, 12) = 12, which is drawn as 12 × 1.5
            // = 18. An agent without a logo counts as scale 1.
            const qreal scale = agentLogo(agent) ? agentLogo(agent)->scale : 1.0;
            QRectF mark(0, 0, std::min(14.0, 18.0 / scale), std::min(14.0, 18.0 / scale));
            mark.moveCenter(box.center());
            paintAgentMark(painter, mark, agent, Palette::textTertiary);
            return;
        }
        if (m_brand && hasSymbol(brandSymbol(*m_brand))) {
            // The inset of 4 on each side leaves a 16 pixel symbol in the 24 pixel box.
            paintSymbol(painter, box.adjusted(4, 4, -4, -4), brandSymbol(*m_brand), Palette::textTertiary);
            return;
        }
        // The connector's own symbol is tried only when it has no brand. A brand that matched none
        // of the cases above goes straight to the letter, even if a symbol is set.
        if (!m_brand && hasSymbol(m_symbol)) {
            paintSymbol(painter, box.adjusted(5, 5, -5, -5), m_symbol, Palette::textTertiary);
            return;
        }
        painter.setPen(QPen(Palette::white20, 1));
        painter.setBrush(Palette::white05);
        // The half pixel inset puts the one pixel outline on whole pixels instead of across two.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.setPen(Palette::textSecondary);
        painter.setFont(systemFont(12, QFont::DemiBold));
        // left(1) of an empty name is empty, which leaves the box without a letter.
        painter.drawText(box, Qt::AlignCenter, m_name.left(1).toUpper());
    }

private:
    std::optional<QString> m_brand;
    QString m_symbol;
    QString m_name;
};

// "Connected" after a check mark, read as one element.
class ConnectedMark : public QWidget
{
public:
    // The class has no Q_OBJECT and so no translation context of its own; the word is looked up in
    // ConnectorRow's.
    explicit ConnectedMark(QWidget *parent)
        : QWidget(parent)
        , m_text(ConnectorRow::tr("Connected"))
    {
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // The size has to follow paintEvent: 12 pixels of check mark, the gap, then the text in
        // the same font. The row fixes this widget to its size hint, so a change in one place only
        // would cut the text off.
        const QFontMetrics metrics(systemFont(14));
        return {12 + Metrics::setValueGap + metrics.horizontalAdvance(m_text), qMax(metrics.height(), 12)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal middle = height() / 2.0;
        paintSymbol(painter, QRectF(0, middle - 6, 12, 12), QStringLiteral("checkmark"), Palette::textTertiary);
        painter.setPen(Palette::textSecondary);
        painter.setFont(systemFont(14));
        painter.drawText(QRect(12 + Metrics::setValueGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                         m_text);
    }

private:
    QString m_text;
};

SetAbout *line(const QColor &color, QWidget *parent)
{
    // Lines start hidden and keep no space in the layout until present() has words for them.
    auto *made = new SetAbout(QString(), color, parent);
    made->hide();
    return made;
}

void showConnectorLine(QLabel *label, const std::optional<QString> &text)
{
    // Visibility follows whether there is a value, not whether it has words: an empty string that
    // is present still shows as a line.
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

} // namespace

ConnectorRow::ConnectorRow(const Item &item, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
{
    setMinimumHeight(Metrics::setRowHeight);
    scrollsAsOneRow(*this);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(linesGap);
    m_name = new SetText(this);
    makeSetText(m_name, fontFor(FontRole::reading), Palette::text);
    m_name->setWordWrap(true);
    lines->addWidget(m_name);
    m_about = line(Palette::textTertiary, this);
    lines->addWidget(m_about);
    m_how = line(Palette::orange, this);
    lines->addWidget(m_how);
    m_steps = line(Palette::textTertiary, this);
    lines->addWidget(m_steps);
    m_problem = line(Palette::errorText, this);
    scrollsIntoViewWhenShown(*m_problem);
    lines->addWidget(m_problem);

    m_icon = new ConnectorIcon(this);
    auto *label = new QHBoxLayout;
    label->setSpacing(iconGap);
    label->addWidget(m_icon, 0, Qt::AlignVCenter);
    label->addLayout(lines, 1);

    m_connected = new ConnectedMark(this);
    m_soon = new SetValue(tr("Coming soon"), false, this);
    m_button = new QPushButton(this);
    SetButtonStyle::apply(m_button);
    m_button->setAutoDefault(false);
    // While the button has the focus, key presses go to it and not to the row, so the row watches
    // them here for the menu keys.
    m_button->installEventFilter(this);
    m_unconfirmed = new SetValue(tr("Not confirmed"), false, this);
    // Connected once for the row's life. The action is read at the moment of the click, so
    // present() can swap m_buttonAction without touching the connection.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_buttonAction)
            Q_EMIT chosen(*m_buttonAction);
    });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(Metrics::setRowInsets);
    layout->setSpacing(Metrics::setRowGap);
    layout->addLayout(label, 1);
    // The four controls share the right end of the row; present() shows at most one of them, and
    // hidden ones take no room.
    for (QWidget *control : std::initializer_list<QWidget *>{m_connected, m_soon, m_button, m_unconfirmed}) {
        control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
    // Comes last, because it writes to all the widgets made above.
    present();
}

void ConnectorRow::setItem(const Item &item)
{
    // Pages may hand over the same item on every refresh; an equal one leaves the widgets and an
    // open menu untouched.
    if (item == m_item)
        return;
    m_item = item;
    present();
}

// isHidden() asks about the button itself, not about its parents, so the button is still returned
// while the whole row is filtered out or the page is not on screen.
QPushButton *ConnectorRow::inlineButton() const { return m_button->isHidden() ? nullptr : m_button; }

void ConnectorRow::present()
{
    const Connector &connector = m_item.connector;
    using State = Connector::State;
    static_cast<ConnectorIcon *>(m_icon)->setConnector(connector);
    m_name->setText(connector.name);
    showConnectorLine(m_about, connector.about);
    // The repair line belongs to the broken state alone; in the other states its text is cleared
    // and hidden.
    showConnectorLine(m_how, connector.state == State::broken ? std::optional<QString>(connector.how) : std::nullopt);
    // A way that is no button has nothing to click, so its text is shown as a line instead. A
    // connected row needs no way in and shows none.
    const bool steps = connector.state != State::connected && connector.way && !connector.way->isButton();
    showConnectorLine(m_steps, steps ? std::optional<QString>(connector.way->text) : std::nullopt);
    showConnectorLine(m_problem, m_item.problem);
    // The paragraph makes the tooltip rich text, with pre-wrap keeping the detail's line breaks.
    // Escaping the detail first makes a character such as < appear as written rather than start a
    // tag.
    setToolTip(QStringLiteral("<p style='white-space:pre-wrap'>") + connector.detail().toHtmlEscaped()
               + QStringLiteral("</p>"));
    // Read as the words, not as the tooltip's markup.
    setAccessibleDescription(connector.detail());

    const std::optional<Connector::Way> button = connector.inlineButton();
    m_buttonAction = button ? std::optional<Connector::Action>(button->action) : std::nullopt;
    const bool connected = connector.state == State::connected;
    // The four conditions exclude each other in order: connected, soon, button, unconfirmed. A
    // connector that is not connected, is marked soon and also has a button shows "Coming soon"
    // alone. One that fits none of them leaves the right end empty.
    m_connected->setVisible(connected);
    m_soon->setVisible(!connected && connector.soon);
    m_button->setVisible(!connected && !connector.soon && button);
    m_unconfirmed->setVisible(!connected && !connector.soon && !button && connector.state == State::unconfirmed);
    if (button) {
        m_button->setText(button->text);
        QString spoken = button->text;
        // The ellipsis is dropped and the connector's name added, so that buttons with the same
        // text can be told apart by ear: "Connect…" on a row named Zoom is read as "Connect Zoom".
        spoken.remove(u'…');
        m_button->setAccessibleName(spoken.trimmed() + u' ' + connector.name);
    }
    // Menu items are disabled by the same flag, so no second action can be started from this row
    // while one runs.
    m_button->setEnabled(!m_item.busy);
    // Without a button of its own, the row itself takes Tab so that its menu is in reach.
    const bool ownFocus = m_button->isHidden() && !connector.menuButtons().isEmpty();
    // Has to come after the button's setVisible above, since isHidden() reads the result. A row
    // with neither a button nor a menu is left out of the Tab order.
    setFocusPolicy(ownFocus ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(connector.name);
    // A menu can be open while the item changes. If it still offers the same buttons, its items
    // only follow the busy flag.
    if (m_menu && m_menu->isVisible()) {
        if (connector.menuButtons() != m_menuButtons)
            m_menu->close(); // its items were those of the row before
        else
            for (QAction *item : m_menu->actions())
                item->setEnabled(!m_item.busy);
    }
}

void ConnectorRow::openMenu(const QPoint &at)
{
    // Returning here keeps the open menu, its position and its highlighted item.
    if (m_menu && m_menu->isVisible())
        return; // already open: the Menu key may also come as a context click
    if (m_menu)
        m_menu->deleteLater(); // closed, on its way out
    const QList<Connector::Way> buttons = m_item.connector.menuButtons();
    if (buttons.isEmpty())
        return;
    auto *menu = new QMenu(this);
    // The menu deletes itself once closed, and m_menu, a QPointer, then turns null by itself.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Connector::Way &button : buttons) {
        QAction *item = menu->addAction(button.text);
        item->setEnabled(!m_item.busy);
        // The action is copied into the connection, so the item keeps the one it was built with
        // whatever m_item holds by the time it is chosen.
        connect(item, &QAction::triggered, this, [this, action = button.action] { Q_EMIT chosen(action); });
    }
    m_menu = menu;
    // Kept so that present() can tell whether a later item still offers what this menu shows.
    m_menuButtons = buttons;
    // popup() returns at once, unlike exec(), so the row goes on taking new items while the menu
    // is up.
    menu->popup(at);
}

void ConnectorRow::contextMenuEvent(QContextMenuEvent *event)
{
    // A context event from the keyboard has no pointer position to use, so the menu opens at the
    // row's middle: at (200, 30) in a row of 400 by 60.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : mapToGlobal(QPoint(width() / 2, height() / 2));
    openMenu(at);
    event->accept();
}

bool ConnectorRow::opensMenu(const QKeyEvent *event)
{
    // The modifiers must be Shift exactly: Ctrl+Shift+F10 does not count. The Menu key counts with
    // any modifiers.
    return event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
}

bool ConnectorRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button && event->type() == QEvent::KeyPress && opensMenu(static_cast<QKeyEvent *>(event))) {
        // Opens at the button's lower left corner, where a drop-down would appear.
        openMenu(m_button->mapToGlobal(QPoint(0, m_button->height())));
        // Returning true keeps the key from the button as well; other events go on to it as usual.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ConnectorRow::keyPressEvent(QKeyEvent *event)
{
    if (opensMenu(event)) {
        openMenu(mapToGlobal(QPoint(width() / 2, height() / 2)));
        // The event stays accepted, so the parent does not see the key. Other keys go to QWidget,
        // which passes them up.
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConnectorRow::focusInEvent(QFocusEvent *event)
{
    // The ring takes note of the reason before the repaint, because paintEvent asks it whether the
    // focus came from the keyboard.
    m_ring.focusIn(event->reason());
    QWidget::focusInEvent(event);
    update();
}

void ConnectorRow::focusOutEvent(QFocusEvent *event)
{
    m_ring.focusOut(event->reason());
    QWidget::focusOutEvent(event);
    update();
}

void ConnectorRow::takeKeys()
{
    // isVisibleTo() picks the button if it would show along with the row. A disabled button is
    // still the one picked, so the next check gives up rather than focus the row in its place.
    QWidget *keys = m_button->isVisibleTo(this) ? static_cast<QWidget *>(m_button) : this;
    if (keys->isVisible() && keys->isEnabled() && (keys->focusPolicy() & Qt::TabFocus))
        keys->setFocus(Qt::OtherFocusReason);
}

void ConnectorRow::paintEvent(QPaintEvent *)
{
    // The row paints nothing of its own except the ring, which is inset by 2 pixels to stay within
    // its bounds.
    if (!showsFocusRing())
        return;
    QPainter painter(this);
    FocusRing::paint(painter, QRectF(rect()).adjusted(2, 2, -2, -2), Metrics::setControlRadius);
}

} // namespace talvo
