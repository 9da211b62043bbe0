#include "ui/shell/talvotray.h"

#include "ui/design/palette.h"
#include "ui/shell/menubarlabel.h"
#include "ui/uiversion.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUrlQuery>

namespace talvo {

const QUrl TalvoTray::issueTracker(QStringLiteral("https://github.com/brindle/talvo/issues/new"));

TalvoTray::TalvoTray(Actions actions, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
{
    m_menu = new QMenu;
    m_menu->setToolTipsVisible(true);
    // The status and version lines read as the menu's secondary text.
    QPalette colours = m_menu->palette();
    colours.setColor(QPalette::Disabled, QPalette::Text, Palette::textSecondary);
    colours.setColor(QPalette::Disabled, QPalette::WindowText, Palette::textSecondary);
    colours.setColor(QPalette::Disabled, QPalette::ButtonText, Palette::textSecondary);
    m_menu->setPalette(colours);
    m_statusText = tr("All quiet.");
    QAction *status = m_menu->addAction(m_statusText);
    status->setEnabled(false);
    m_statusLines.append(status);
    m_menu->addSeparator();
    m_open = add(tr("Open Talvo"), m_actions.open, QKeySequence(Qt::CTRL | Qt::Key_O));
    add(tr("Show Talvo Your Screen\u2026"), m_actions.showScreen);
    m_stopAll =
        add(tr("Stop All Agents"), m_actions.stopAll, QKeySequence(Qt::META | Qt::ALT | Qt::CTRL | Qt::Key_Period));
    m_settings = add(tr("Settings\u2026"), m_actions.settings, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    add(tr("Show First Launch\u2026"), m_actions.showFirstLaunch);
    m_menu->addSeparator();
    m_version = m_menu->addAction(QString::fromLatin1(ui::applicationDisplayName));
    m_version->setEnabled(false);
    m_update = add(QString(), m_actions.restartForUpdate);
    m_update->setVisible(false);
    m_checkForUpdates = add(tr("Check for Updates\u2026"), m_actions.checkForUpdates);
    add(tr("Report a Problem\u2026"), m_actions.reportProblem);
    m_menu->addSeparator();
    m_quit = add(tr("Quit Talvo"), m_actions.quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    setCounts(0, 0);
}

TalvoTray::~TalvoTray()
{
    delete m_icon;
    delete m_menu;
}

QAction *TalvoTray::add(const QString &title, std::function<void()> action, const QKeySequence &shortcut)
{
    QAction *item = m_menu->addAction(title);
    if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
    connect(item, &QAction::triggered, this, [action = std::move(action)] {
        if (action)
            action();
    });
    return item;
}

QList<QAction *> TalvoTray::windowActions() const { return {m_open, m_stopAll, m_settings, m_checkForUpdates, m_quit}; }

bool TalvoTray::show()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    if (!m_icon) {
        m_icon = new QSystemTrayIcon;
        m_icon->setContextMenu(m_menu);
        // A click on the icon itself opens the window; the menu stays on the other button.
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && m_actions.open)
                m_actions.open();
        });
    }
    m_icon->setIcon(MenuBarLabel::trayIcon(m_count));
    m_icon->setToolTip(m_toolTip);
    m_icon->show();
    return true;
}

void TalvoTray::setStatus(const QString &status)
{
    m_statusText = status;
    fitStatus();
}

QStringList TalvoTray::statusLines() const
{
    QStringList lines;
    for (const QAction *line : m_statusLines) {
        if (line->isVisible())
            lines.append(line->text());
    }
    return lines;
}

void TalvoTray::fitStatus()
{
    // The menu keeps one width, so that its lines stay in place as the status changes: room
    // for a busy day's counts and what needs the user, or the other lines' when they are
    // wider. A longer status goes on over more lines, each within that width; a menu line
    // does not wrap by itself.
    QAction *first = m_statusLines.constFirst();
    for (QAction *line : m_statusLines)
        line->setVisible(line == first);
    m_menu->setMinimumWidth(0);
    first->setText(tr("12 agents are working, 3 waiting. 2 jobs are ready to publish, 1 job needs you."));
    const int room = m_menu->sizeHint().width();
    m_menu->setMinimumWidth(room);
    // What a line takes beside its words, measured on a line wider than any other.
    const QFontMetrics metrics(m_menu->font());
    const QString wide = first->text().repeated(2);
    first->setText(wide);
    const int words = room - (m_menu->sizeHint().width() - metrics.horizontalAdvance(wide));

    QStringList lines;
    for (const QString &word : m_statusText.split(u' ', Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.constLast() + u' ' + word) <= words)
            lines.last() += u' ' + word;
        else
            lines.append(word); // a word wider than the room has a line of its own
    }
    if (lines.isEmpty())
        lines.append(QString());
    while (m_statusLines.size() < lines.size()) {
        auto *line = new QAction(m_menu);
        line->setEnabled(false);
        // The status lines open the menu: the next one goes before the separator under them.
        m_menu->insertAction(m_menu->actions().at(m_statusLines.size()), line);
        m_statusLines.append(line);
    }
    for (qsizetype at = 0; at < m_statusLines.size(); ++at) {
        m_statusLines[at]->setVisible(at < lines.size());
        m_statusLines[at]->setText(lines.value(at));
    }
}

void TalvoTray::setCounts(int working, int needsYou)
{
    const int count = std::max(0, working) + std::max(0, needsYou);
    QString toolTip = MenuBarLabel::accessibilityText(working, needsYou);
    const bool iconChanged = count != m_count;
    m_count = count;
    m_toolTip = std::move(toolTip);
    if (!m_icon)
        return;
    if (iconChanged)
        m_icon->setIcon(MenuBarLabel::trayIcon(m_count));
    m_icon->setToolTip(m_toolTip);
}

void TalvoTray::setUpdateOffer(const std::optional<QString> &title, bool waiting)
{
    m_update->setVisible(title.has_value());
    m_update->setText(title.value_or(QString()));
    m_update->setEnabled(!waiting);
    fitStatus();
}

void TalvoTray::setVersion(const QString &version)
{
    m_version->setText(tr("%1 %2", "the application's name and version")
                           .arg(QString::fromLatin1(ui::applicationDisplayName), version));
    fitStatus();
}

QUrl TalvoTray::problemReport(const QString &version, const QString &system)
{
    QUrl report = issueTracker;
    QUrlQuery query;
    const QString body = tr("What happened, and what you expected:") + QStringLiteral("\n\n\n---\n")
        + QString::fromLatin1(ui::applicationDisplayName) + u' ' + version + QStringLiteral("\nLinux ") + system;
    query.addQueryItem(QStringLiteral("title"), tr("Problem with Talvo"));
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(body)));
    report.setQuery(query);
    return report;
}

} // namespace talvo
